#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/module.hpp"
#include "modules/menu_builder.hpp"
#include "support/gobject_ptr.hpp"

namespace orvalis {

// The menus shown as menu bars: one per window (set_as_window_menu) and the
// application menu (set_as_app_menu), which windows without a menu of their
// own show. A bar belongs to the document that set it and goes with it.
class MenuBars {
 public:
  MenuBars(WindowHost& windows, const MenuBuilder& builder) : windows_(windows), builder_(builder) {}
  ~MenuBars();
  MenuBars(const MenuBars&) = delete;
  MenuBars& operator=(const MenuBars&) = delete;

  void set_window_menu(const std::string& window_label, std::shared_ptr<MenuEntry> menu, DocumentId document);
  void set_app_menu(std::shared_ptr<MenuEntry> menu, DocumentId document);
  void document_gone(DocumentId document);
  // Builds every bar again from its entries (after a change to one).
  void refresh();

 private:
  struct Owner {
    std::shared_ptr<MenuEntry> menu;
    DocumentId document = 0;
  };
  struct Shown {
    GtkWindow* window = nullptr;  // the toolkit window it was packed into
    GObjectPtr<GtkWidget> bar;
    GObjectPtr<GtkAccelGroup> accel;
  };
  void remove_shown();

  WindowHost& windows_;
  const MenuBuilder& builder_;
  std::map<std::string, Owner> window_menus_;
  std::optional<Owner> app_menu_;
  std::map<std::string, Shown> shown_;
};

}  // namespace orvalis
