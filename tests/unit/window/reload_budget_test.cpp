/*
 * Tests how ReloadBudget limits grants over a sliding window, passing made-up time points to
 * take() so that nothing has to sleep.
 */
#include <gtest/gtest.h>

#include "window/reload_budget.hpp"

namespace orvalis {
namespace {

using namespace std::chrono_literals;

const auto t0 = ReloadBudget::Clock::time_point{} + 1000s;

TEST(ReloadBudget, GrantsTheLimitWithinTheWindowThenRefuses) {
  ReloadBudget budget(3, 120s);
  EXPECT_TRUE(budget.take(t0));
  EXPECT_TRUE(budget.take(t0 + 1s));
  EXPECT_TRUE(budget.take(t0 + 2s));
  EXPECT_FALSE(budget.take(t0 + 3s));
  // A refusal is not counted: the window still ends 120 s after the first grant.
  EXPECT_FALSE(budget.take(t0 + 119s));
  // The grant of t0 has just left the window while those of 1 s and 2 s still count, so one place
  // is free and the next call is refused.
  EXPECT_TRUE(budget.take(t0 + 120s));
  EXPECT_FALSE(budget.take(t0 + 120s));
  EXPECT_TRUE(budget.take(t0 + 121s));
}

TEST(ReloadBudget, CrashesFarApartAreAlwaysReloaded) {
  ReloadBudget budget(3, 120s);
  // At 50 s steps two earlier grants at most are younger than 120 s: at 150 s, those of 50 s and
  // 100 s.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(budget.take(t0 + i * 50s)) << "crash " << i;
}

TEST(ReloadBudget, ABudgetOfNoneNeverReloads) {
  ReloadBudget budget(0, 120s);
  EXPECT_FALSE(budget.take(t0));
  EXPECT_FALSE(budget.take(t0 + 1000s));
}

}  // namespace
}  // namespace orvalis
