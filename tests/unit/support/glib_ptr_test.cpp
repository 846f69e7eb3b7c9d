#include "support/glib_ptr.hpp"

#include <gtest/gtest.h>

#include "support/gerror.hpp"

namespace orvalis {
namespace {

// A floating GVariant is taken over, not referenced once more: the pointer
// then holds the only reference, and a copy adds one that it drops again.
TEST(GRefPtr, AdoptsAFloatingVariantAndSharesItOnCopy) {
  GVariantPtr held(g_variant_new_string("x"));
  ASSERT_TRUE(held);
  EXPECT_FALSE(g_variant_is_floating(held.get()));
  {
    GVariantPtr copy = held;  // NOLINT(performance-unnecessary-copy-initialization): the copy is under test
    EXPECT_EQ(copy.get(), held.get());
  }
  // A transfer-none reference taken from an existing holder.
  GVariantPtr again = GVariantPtr::ref(held.get());
  held.reset();
  EXPECT_FALSE(held);
  EXPECT_STREQ(g_variant_get_string(again.get(), nullptr), "x");
}

TEST(GRefPtr, MovesWithoutTouchingTheCount) {
  GBytesPtr bytes(g_bytes_new("abc", 3));
  GBytesPtr moved = std::move(bytes);
  EXPECT_FALSE(bytes);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  ASSERT_TRUE(moved);
  EXPECT_EQ(g_bytes_get_size(moved.get()), 3u);
}

TEST(GErrorSlot, TurnsAReportedErrorIntoAnErrorAndFreesAnUntakenOne) {
  GErrorSlot slot;
  EXPECT_EQ(g_uri_parse("not a uri", G_URI_FLAGS_NONE, slot.out()), nullptr);
  ASSERT_TRUE(slot);
  const Error error = slot.take("start address");
  EXPECT_TRUE(error.message.starts_with("start address: ")) << error.message;
  EXPECT_FALSE(slot);

  // A second out() clears the first error: GLib would otherwise warn that
  // an error was set over another, which this test makes fatal. What is
  // left in the slot is freed by its destructor.
  const GLogLevelFlags old_fatal = g_log_set_always_fatal(static_cast<GLogLevelFlags>(
      G_LOG_FLAG_RECURSION | G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
  GErrorSlot untaken;
  EXPECT_EQ(g_uri_parse("", G_URI_FLAGS_NONE, untaken.out()), nullptr);
  EXPECT_EQ(g_uri_parse("", G_URI_FLAGS_NONE, untaken.out()), nullptr);
  EXPECT_TRUE(untaken);
  g_log_set_always_fatal(old_fatal);
}

}  // namespace
}  // namespace orvalis
