/*
 * Follows the lifetime of signal handlers on a GCancellable through weak pointers to what their
 * closures capture. One handler is tied to a scope and the other to the object, and a single
 * cancellation between the two endings shows which is still connected.
 */
#include "support/signal_connection.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>

#include "support/gobject_ptr.hpp"

namespace orvalis {
namespace {

// What a handler holds lives exactly as long as its connection: until the
// SignalConnection dies, or for connect_for_life until the object does.
TEST(SignalConnection, AHandlerAndWhatItHoldsGoWithItsConnectionOrItsObject) {
  auto cancellable = adopt(g_cancellable_new());
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> scoped_watch = held;
  int scoped_calls = 0;
  {
    auto connection = connect<void(GCancellable*)>(cancellable.get(), "cancelled",
                                                   [held, &scoped_calls](GCancellable*) { ++scoped_calls; });
    // Leaves the handler's captured copy as the only owner, so the watch now tells whether the
    // closure still exists.
    held.reset();
    EXPECT_FALSE(scoped_watch.expired());
  }
  EXPECT_TRUE(scoped_watch.expired()) << "disconnected with its SignalConnection";

  auto for_life = std::make_shared<int>(0);
  std::weak_ptr<int> life_watch = for_life;
  connect_for_life<void(GCancellable*)>(cancellable.get(), "cancelled",
                                        [for_life = std::move(for_life)](GCancellable*) { ++*for_life; });
  // Emits "cancelled" once: the scoped count stays 0, the other goes from 0 to 1.
  g_cancellable_cancel(cancellable.get());
  ASSERT_FALSE(life_watch.expired());
  EXPECT_EQ(*life_watch.lock(), 1);
  EXPECT_EQ(scoped_calls, 0);
  cancellable.reset();
  EXPECT_TRUE(life_watch.expired()) << "released with its object";
}

}  // namespace
}  // namespace orvalis
