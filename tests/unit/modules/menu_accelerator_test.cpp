/*
 * Runs parse_accelerator over a table of menu shortcuts and checks either the toolkit text it
 * yields or the exact error message it gives. Each row takes one of two branches, chosen by
 * whether its expected toolkit text is null. In the toolkit text, modifiers stand in angle
 * brackets before the key.
 */
#include "modules/menu_accelerator.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(MenuAccelerator, ParsesToTheToolkitSyntax) {
  struct Case {
    const char* text;
    const char* toolkit;  // null: refused with `error`
    const char* error;
  };
  // A trailing `+` leaves no key, as in `Ctrl+`, while `Ctrl++` is refused for an empty part, so
  // the plus key has to be spelled `Plus`.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+Q", "<Control><Shift>q", nullptr},
      {"ctrl+s", "<Control>s", nullptr},
      {"Alt+F4", "<Alt>F4", nullptr},
      {"F11", "F11", nullptr},
      {"Super+Enter", "<Super>Return", nullptr},
      {"Ctrl+Plus", "<Control>plus", nullptr},
      {"Ctrl+=", "<Control>equal", nullptr},
      {"Shift+PageDown", "<Shift>Page_Down", nullptr},
      {"", nullptr, "invalid accelerator ``: no key after the modifiers"},
      {"Ctrl+", nullptr, "invalid accelerator `Ctrl+`: no key after the modifiers"},
      {"Ctrl++", nullptr, "invalid accelerator `Ctrl++`: an empty part"},
      {"Hyper+A", nullptr, "invalid accelerator `Hyper+A`: unknown modifier `Hyper`"},
      {"Ctrl+Control+A", nullptr, "invalid accelerator `Ctrl+Control+A`: modifier `Control` given twice"},
      {"Ctrl+F25", nullptr, "invalid accelerator `Ctrl+F25`: unknown key `F25`"},
      {"Ctrl+Banana", nullptr, "invalid accelerator `Ctrl+Banana`: unknown key `Banana`"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    if (c.toolkit) {
      // ASSERT, not EXPECT, because the next line dereferences the result.
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
      EXPECT_EQ(parsed->toolkit_text(), c.toolkit) << c.text;
    } else {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace orvalis
