/*
 * Checks how a number is read out of nested D-Bus variants and which steps between two scheme
 * values count as a theme change. `wrapped` builds libdbus messages in memory, so no bus is
 * needed, and read_wrapped_uint32 or is_theme_change is then run over a table of cases.
 */
#include <gtest/gtest.h>

#include "window/desktop/portal_client.hpp"

namespace orvalis {
namespace {

// Builds a message whose single argument is `layers` variants around a
// uint32 (or around a string when `as_string`).
DBusMessage* wrapped(int layers, dbus_uint32_t value, bool as_string = false) {
  DBusMessage* m = dbus_message_new_signal("/x", "a.b", "C");
  // iters[0] writes to the message itself and iters[i + 1] inside variant i, so four slots allow
  // three layers at most. With no layers both loops are skipped and the value goes straight into
  // the message.
  DBusMessageIter iters[4];
  dbus_message_iter_init_append(m, &iters[0]);
  std::string signature;
  for (int i = 0; i < layers; ++i) {
    signature = "";
    for (int j = i + 1; j < layers; ++j) signature += "v";
    signature += as_string ? "s" : "u";
    dbus_message_iter_open_container(&iters[i], DBUS_TYPE_VARIANT, signature.c_str(), &iters[i + 1]);
  }
  if (as_string) {
    // libdbus takes the address of the value, which for a string is a pointer to the char pointer.
    const char* text = "1";
    dbus_message_iter_append_basic(&iters[layers], DBUS_TYPE_STRING, &text);
  } else {
    dbus_message_iter_append_basic(&iters[layers], DBUS_TYPE_UINT32, &value);
  }
  // Containers close from the innermost outwards, the reverse of how they were opened.
  for (int i = layers - 1; i >= 0; --i) dbus_message_iter_close_container(&iters[i], &iters[i + 1]);
  return m;
}

TEST(PortalValue, AcceptsOneOrTwoVariantLayersAroundTheScheme) {
  struct Case {
    int layers;
    dbus_uint32_t value;
    bool as_string;
    std::optional<std::uint32_t> expected;
  };
  // A bare number is accepted as well as a wrapped one. The string "1" gives nothing: the type
  // decides, not the text.
  const Case cases[] = {
      {0, 2, false, 2}, {1, 1, false, 1}, {2, 1, false, 1}, {2, 0, false, 0}, {1, 0, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layers);
    DBusMessage* m = wrapped(c.layers, c.value, c.as_string);
    DBusMessageIter iter;
    ASSERT_TRUE(dbus_message_iter_init(m, &iter));
    EXPECT_EQ(read_wrapped_uint32(&iter), c.expected);
    dbus_message_unref(m);
  }
}

TEST(PortalValue, OnlyDarkAgainstLightIsAThemeChange) {
  struct Case {
    std::optional<std::uint32_t> before;
    std::uint32_t after;
    bool change;
  };
  // 0 and 2 count alike and 1 stands against both: 0 -> 2 is no change, 2 -> 1 is one. With no
  // earlier value, even 2 is a change.
  const Case cases[] = {
      {0, 2, false}, {2, 0, false}, {2, 2, false}, {1, 1, false},           {0, 1, true},
      {2, 1, true},  {1, 0, true},  {1, 2, true},  {std::nullopt, 2, true}, {std::nullopt, 1, true},
  };
  for (const auto& c : cases) {
    // 99 is not among the values used here, so it marks a missing `before` in the trace.
    SCOPED_TRACE(std::to_string(c.before.value_or(99)) + " -> " + std::to_string(c.after));
    EXPECT_EQ(is_theme_change(c.before, c.after), c.change);
  }
}

}  // namespace
}  // namespace orvalis
