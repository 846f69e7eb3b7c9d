#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/image_resource.hpp"
#include "modules/resource_table.hpp"

namespace orvalis {

// The kinds of menu object a page makes with `new`, by their names there.
enum class MenuKind { Menu, Submenu, MenuItem, Check, Icon, Predefined };
std::optional<MenuKind> menu_kind_from_name(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);

// The built-in items: what they do is the shell's, not the page's.
enum class PredefinedItem {
  Separator,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Maximize,
  Fullscreen,
  CloseWindow
};
std::optional<PredefinedItem> predefined_from_name(std::string_view name);
std::string_view predefined_name(PredefinedItem item);
std::string_view predefined_default_text(PredefinedItem item);

// One menu object: a menu (the top of a menu bar or popup), a submenu, or an
// item. Plain data; the toolkit menus are built from it when shown.
class MenuEntry final : public Resource {
 public:
  MenuEntry(MenuKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}

  std::string_view kind() const override;
  MenuKind menu_kind() const { return kind_; }
  const std::string& id() const { return id_; }
  bool has_items() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }
  bool has_text() const { return kind_ != MenuKind::Menu && !is_separator(); }
  bool is_separator() const { return kind_ == MenuKind::Predefined && predefined == PredefinedItem::Separator; }

  std::string text;
  bool enabled = true;
  bool checked = false;                       // Check items
  std::optional<std::string> accelerator;     // as the page wrote it, already validated
  std::shared_ptr<const ImageResource> icon;  // Icon items
  PredefinedItem predefined = PredefinedItem::Separator;
  std::vector<std::shared_ptr<MenuEntry>> items;  // Menu and Submenu

  // Whether `other` is this entry or sits anywhere below it.
  bool contains(const MenuEntry* other) const;
  // The first entry below this one (depth first) with that id.
  std::shared_ptr<MenuEntry> find(std::string_view id) const;
  // Inserts at `position` (0..size); fails for an item that is not allowed
  // here (a top-level menu, or one that would contain itself).
  Result<void> insert(std::size_t position, std::shared_ptr<MenuEntry> item);

 private:
  MenuKind kind_;
  std::string id_;
};

}  // namespace orvalis
