// The key table: which key and modifiers ask for what, whatever the lock
// keys and the layout.
#include <gtest/gtest.h>

#include <optional>

#include "window/find_bar.hpp"
#include "window/shell_keys.hpp"

namespace orvalis {
namespace {

struct KeyCase {
  const char* what;
  guint keyval;
  unsigned state;
  std::optional<guint> latin;
  std::optional<ShellKey> expected;
};

constexpr unsigned kCtrl = GDK_CONTROL_MASK, kShift = GDK_SHIFT_MASK, kAlt = GDK_MOD1_MASK;
constexpr unsigned kCaps = GDK_LOCK_MASK, kNum = GDK_MOD2_MASK;

TEST(ShellKeys, TableMatchesKeyvalsAndOnlyTheModifiersThatCount) {
  const KeyCase cases[] = {
      {"F5", GDK_KEY_F5, 0, {}, ShellKey::Reload},
      {"Ctrl+R", GDK_KEY_r, kCtrl, {}, ShellKey::Reload},
      {"Ctrl+R with Caps Lock", GDK_KEY_R, kCtrl | kCaps, {}, ShellKey::Reload},
      {"Ctrl+R with Num Lock", GDK_KEY_r, kCtrl | kNum, {}, ShellKey::Reload},
      {"Shift+F5", GDK_KEY_F5, kShift, {}, ShellKey::ReloadBypassingCache},
      {"Ctrl+Shift+R", GDK_KEY_R, kCtrl | kShift, {}, ShellKey::ReloadBypassingCache},
      {"Ctrl+Shift+R with Caps Lock", GDK_KEY_r, kCtrl | kShift | kCaps, {}, ShellKey::ReloadBypassingCache},
      {"Alt+Left", GDK_KEY_Left, kAlt, {}, ShellKey::Back},
      {"Alt+Left on the keypad", GDK_KEY_KP_Left, kAlt | kNum, {}, ShellKey::Back},
      {"Alt+Right", GDK_KEY_Right, kAlt, {}, ShellKey::Forward},
      {"Escape", GDK_KEY_Escape, 0, {}, ShellKey::Stop},
      {"Escape with Num Lock", GDK_KEY_Escape, kNum, {}, ShellKey::Stop},
      {"Ctrl+P", GDK_KEY_p, kCtrl, {}, ShellKey::Print},
      {"Ctrl+F", GDK_KEY_f, kCtrl, {}, ShellKey::Find},
      {"Ctrl+F with Caps Lock", GDK_KEY_F, kCtrl | kCaps, {}, ShellKey::Find},
      // A Cyrillic layout: the key of R gives ka, of F gives a; the first group's letter counts.
      {"Ctrl+R on a Cyrillic layout", GDK_KEY_Cyrillic_ka, kCtrl, GDK_KEY_r, ShellKey::Reload},
      {"Ctrl+F on a Cyrillic layout", GDK_KEY_Cyrillic_a, kCtrl, GDK_KEY_f, ShellKey::Find},
      // A Latin layout's own letter wins over the key's place: on AZERTY the
      // key in Q's place types A, and Ctrl+A is not Ctrl+Q.
      {"Ctrl+A on AZERTY", GDK_KEY_a, kCtrl, GDK_KEY_q, std::nullopt},
      {"Ctrl+ka with a non-letter in the first group", GDK_KEY_Cyrillic_ka, kCtrl, GDK_KEY_1, std::nullopt},
      // Other modifiers make other keys.
      {"plain R", GDK_KEY_r, 0, {}, std::nullopt},
      {"Alt+R", GDK_KEY_r, kAlt, {}, std::nullopt},
      {"Ctrl+Alt+R", GDK_KEY_r, kCtrl | kAlt, {}, std::nullopt},
      {"Ctrl+F5", GDK_KEY_F5, kCtrl, {}, std::nullopt},
      {"Left", GDK_KEY_Left, 0, {}, std::nullopt},
      {"Ctrl+Left", GDK_KEY_Left, kCtrl, {}, std::nullopt},
      {"Shift+Escape", GDK_KEY_Escape, kShift, {}, std::nullopt},
      {"Ctrl+Shift+P", GDK_KEY_P, kCtrl | kShift, {}, std::nullopt},
      // The zoom keys stay the page's.
      {"Ctrl+=", GDK_KEY_equal, kCtrl, {}, std::nullopt},
      {"Ctrl+-", GDK_KEY_minus, kCtrl, {}, std::nullopt},
      {"Ctrl+0", GDK_KEY_0, kCtrl, {}, std::nullopt},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(shell_key_for(c.keyval, GdkModifierType(c.state), c.latin), c.expected) << c.what;
}

TEST(FindBar, CountTextSaysHowManyInSpanish) {
  EXPECT_EQ(find_count_text(0, 1000), "Sin coincidencias");
  EXPECT_EQ(find_count_text(1, 1000), "1 coincidencia");
  EXPECT_EQ(find_count_text(2, 1000), "2 coincidencias");
  EXPECT_EQ(find_count_text(1000, 1000), "1000 coincidencias");
  EXPECT_EQ(find_count_text(G_MAXUINT, 1000), "Más de 1000 coincidencias");
}

}  // namespace
}  // namespace orvalis
