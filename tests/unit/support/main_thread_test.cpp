/*
 * Checks when and where deferred and posted tasks run on a GLib main context. A fixture gives the
 * test thread a context of its own, the tests queue closures on it through defer or post_to_main,
 * and nothing runs until they turn the loop themselves. The last test never turns it, to see what
 * becomes of closures still queued when the context goes.
 */
#include "support/main_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvalis {
namespace {

// A loop context owned by the test thread, as the main context is by the
// shell's main thread while it runs.
class OwnedContext : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g_main_context_acquire(context_)); }
  void TearDown() override {
    g_main_context_release(context_);
    g_main_context_unref(context_);
  }
  // FALSE keeps each turn from blocking, and the loop ends at the first turn that dispatches
  // nothing, so a task queued by a running task is run here too.
  void run_pending() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
  }
  GMainContext* context_ = g_main_context_new();
};

TEST_F(OwnedContext, DeferNeverRunsInsideTheCallerAndKeepsTheOrder) {
  std::vector<int> ran;
  defer([&] { ran.push_back(1); }, G_PRIORITY_DEFAULT, context_);
  defer([&] { ran.push_back(2); }, G_PRIORITY_DEFAULT, context_);
  EXPECT_TRUE(ran.empty()) << "ran inside the caller although it owns the context";
  run_pending();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(OwnedContext, ADeferralFromADeferredTaskWaitsForThatTaskToReturn) {
  std::vector<std::string> steps;
  defer(
      [&] {
        steps.push_back("outer begins");
        defer([&] { steps.push_back("inner"); }, G_PRIORITY_DEFAULT, context_);
        steps.push_back("outer ends");
      },
      G_PRIORITY_DEFAULT, context_);
  run_pending();
  EXPECT_EQ(steps, (std::vector<std::string>{"outer begins", "outer ends", "inner"}));
}

TEST_F(OwnedContext, APostFromTheOwningThreadIsQueuedToo) {
  bool ran = false;
  post_to_main([&] { ran = true; }, context_);
  EXPECT_FALSE(ran);
  run_pending();
  EXPECT_TRUE(ran);
}

TEST_F(OwnedContext, APostFromAnotherThreadWakesTheLoopAndRunsOnItsThread) {
  const auto loop_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  bool ran = false;
  std::thread poster([&] { post_to_main([&] { ran_on = std::this_thread::get_id(), ran = true; }, context_); });
  // Blocks until a source is ready: the post must wake it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ran && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(context_, TRUE);
  // The join comes before the assertion: ASSERT_TRUE returns on failure, and destroying a joinable
  // std::thread ends the process.
  poster.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran_on, loop_thread);
}

TEST(Deferral, ATaskThatNeverRunsIsReleasedWithItsContext) {
  GMainContext* context = g_main_context_new();
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  bool ran = false;
  defer([held = std::move(held), &ran] { ran = true; }, G_PRIORITY_DEFAULT, context);
  // This closure takes its own strong reference through lock(), so the watch expires only once
  // both queued closures have been destroyed.
  post_to_main([kept = watch.lock()] {}, context);
  EXPECT_FALSE(watch.expired());
  g_main_context_unref(context);
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvalis
