/*
 * Drives the stall watch with made-up time points instead of waiting, so every limit is checked
 * exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "window/downloads/download_stall_watch.hpp"

namespace orvalis {
namespace {

using namespace std::chrono_literals;

// Download 1 last progressed at t0 and stalls at t0 + 60s, the limit itself included. Download 2
// progressed again at t0 + 30s, so it follows at t0 + 90s; the restart there moves it to t0 +
// 150s.
TEST(DownloadStallWatch, ADownloadStallsAfterTheLimitWithoutProgress) {
  DownloadStallWatch watch(60s);
  const auto t0 = DownloadStallWatch::Clock::time_point{} + 1000s;
  watch.progressed(1, t0);
  watch.progressed(2, t0);
  watch.progressed(2, t0 + 30s);
  EXPECT_THAT(watch.stalled(t0 + 59s), testing::IsEmpty());
  EXPECT_THAT(watch.stalled(t0 + 60s), testing::ElementsAre(1u));
  EXPECT_THAT(watch.stalled(t0 + 90s), testing::ElementsAre(1u, 2u));
  watch.forget(1);
  EXPECT_THAT(watch.stalled(t0 + 90s), testing::ElementsAre(2u));
  // The wait starts afresh once the watch begins to matter.
  watch.restart(t0 + 90s);
  EXPECT_THAT(watch.stalled(t0 + 149s), testing::IsEmpty());
  EXPECT_THAT(watch.stalled(t0 + 150s), testing::ElementsAre(2u));
}

}  // namespace
}  // namespace orvalis
