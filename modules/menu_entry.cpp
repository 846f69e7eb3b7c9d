/*
 * Holds the names of menu kinds and built-in items, and the operations on the tree of entries.
 * Lookups scan small tables and match names exactly, case included; an unknown name gives no
 * value. Entries hold their items by shared pointer, and contains and find recurse through them,
 * so insert refuses the cycles that would make them run without end.
 */
#include "modules/menu_entry.hpp"

#include <array>
#include <utility>

namespace orvalis {

namespace {

constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKinds{{
    {MenuKind::Menu, "Menu"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::MenuItem, "MenuItem"},
    {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},
    {MenuKind::Predefined, "Predefined"},
}};

// Each built-in item keeps its value, its name and its text in one row, so the lookups in both
// directions cannot disagree.
struct Predefined {
  PredefinedItem item;
  std::string_view name;
  std::string_view text;
};

// The array size must equal the number of rows: a larger one would add blank rows that the lookups
// would treat as real entries.
constexpr std::array<Predefined, 11> kPredefined{{
    {PredefinedItem::Separator, "Separator", ""},
    {PredefinedItem::Undo, "Undo", "Deshacer"},
    {PredefinedItem::Redo, "Redo", "Rehacer"},
    {PredefinedItem::Cut, "Cut", "Cortar"},
    {PredefinedItem::Copy, "Copy", "Copiar"},
    {PredefinedItem::Paste, "Paste", "Pegar"},
    {PredefinedItem::SelectAll, "SelectAll", "Seleccionar todo"},
    {PredefinedItem::Minimize, "Minimize", "Minimizar"},
    {PredefinedItem::Maximize, "Maximize", "Maximizar"},
    {PredefinedItem::Fullscreen, "Fullscreen", "Pantalla completa"},
    {PredefinedItem::CloseWindow, "CloseWindow", "Cerrar ventana"},
}};

}  // namespace

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (const auto& [kind, text] : kKinds)
    if (text == name) return kind;
  return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [k, text] : kKinds)
    if (k == kind) return text;
  return "?";
}

std::optional<PredefinedItem> predefined_from_name(std::string_view name) {
  for (const auto& entry : kPredefined)
    if (entry.name == name) return entry.item;
  return std::nullopt;
}

std::string_view predefined_name(PredefinedItem item) {
  for (const auto& entry : kPredefined)
    if (entry.item == item) return entry.name;
  return "?";
}

std::string_view predefined_default_text(PredefinedItem item) {
  for (const auto& entry : kPredefined)
    if (entry.item == item) return entry.text;
  return "";
}

// These are the words for messages, as in "a check menu item holds no items"; menu_kind_name gives
// the exact names that menu_kind_from_name accepts.
std::string_view MenuEntry::kind() const {
  switch (kind_) {
    case MenuKind::Menu:
      return "menu";
    case MenuKind::Submenu:
      return "submenu";
    case MenuKind::MenuItem:
      return "menu item";
    case MenuKind::Check:
      return "check menu item";
    case MenuKind::Icon:
      return "icon menu item";
    case MenuKind::Predefined:
      return "predefined menu item";
  }
  return "menu object";
}

// Entries are compared by address, not by id, and an entry counts as containing itself. That lets
// insert catch both an entry put into itself and a longer loop.
bool MenuEntry::contains(const MenuEntry* other) const {
  if (other == this) return true;
  for (const auto& item : items)
    if (item->contains(other)) return true;
  return false;
}

// The search goes depth first and does not test this entry itself. If ids repeat, the first in
// display order wins: with items a (holding b) and then another b, the b inside a is returned.
std::shared_ptr<MenuEntry> MenuEntry::find(std::string_view id) const {
  for (const auto& item : items) {
    if (item->id() == id) return item;
    if (auto below = item->find(id)) return below;
  }
  return nullptr;
}

// All checks come before the change, so a failed insert leaves the items as they were. The item
// must not be null, as it is read straight away. If A holds B, putting A into B fails because A
// already contains B.
Result<void> MenuEntry::insert(std::size_t position, std::shared_ptr<MenuEntry> item) {
  if (!has_items()) return fail("a " + std::string(kind()) + " holds no items");
  if (item->menu_kind() == MenuKind::Menu) return fail("a menu cannot be an item of another; use a submenu");
  if (item->contains(this)) return fail("a submenu cannot contain itself");
  // A position equal to the size appends: with 3 items, 0 to 3 are accepted and 4 is refused.
  if (position > items.size())
    return fail("position " + std::to_string(position) + " is past the end of the menu (" +
                std::to_string(items.size()) + " items)");
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  return {};
}

}  // namespace orvalis
