/*
 * Exercises a one-shot timer on the default main context: arming, replacing, cancelling, and being
 * re-armed or destroyed by its own task. Tasks only run while a test turns the context, so each
 * test arms first, then turns it and looks at what ran.
 */
#include "support/timeout_source.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace orvalis {
namespace {

using namespace std::chrono_literals;

// Turns the default main context until `done` or about a second has gone.
template <typename Done>
void run_until(Done done) {
  const auto end = std::chrono::steady_clock::now() + 1s;
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(TimeoutSource, RunsItsTaskOnceAndOnlyTheLastArmed) {
  TimeoutSource source;
  std::string ran;
  source.arm(0ms, [&] { ran += "first"; });
  source.arm(0ms, [&] { ran += "second"; });
  EXPECT_TRUE(source.armed());
  run_until([&] { return !ran.empty(); });
  // Gives the replaced task a chance to run as well, if it were still queued; otherwise the check
  // below could pass too early.
  run_pending();
  EXPECT_EQ(ran, "second");
  EXPECT_FALSE(source.armed());
}

TEST(TimeoutSource, CancelledOrDestroyedNeverRuns) {
  bool ran = false;
  TimeoutSource cancelled;
  cancelled.arm(0ms, [&] { ran = true; });
  cancelled.cancel();
  EXPECT_FALSE(cancelled.armed());
  {
    TimeoutSource gone;
    gone.arm(0ms, [&] { ran = true; });
  }
  run_pending();
  EXPECT_FALSE(ran);
}

// A repeating check re-arms from inside its own task; an owner may also be
// destroyed there.
TEST(TimeoutSource, ItsTaskMayArmItAgainOrDestroyIt) {
  TimeoutSource source;
  int runs = 0;
  // A named std::function lets the task refer to itself. Runs 1 and 2 arm it again and run 3 does
  // not, which ends the chain.
  std::function<void()> again = [&] {
    if (++runs < 3) source.arm(0ms, again);
  };
  source.arm(0ms, again);
  run_until([&] { return runs == 3; });
  EXPECT_EQ(runs, 3);

  auto owned = std::make_unique<TimeoutSource>();
  bool ran = false;
  owned->arm(0ms, [&] {
    // Set before the reset, so that no capture is used once the source that holds the task is
    // gone.
    ran = true;
    owned.reset();
  });
  run_until([&] { return ran; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(owned, nullptr);
}

}  // namespace
}  // namespace orvalis
