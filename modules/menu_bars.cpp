/*
 * Keeps the menus that were assigned apart from the bars on screen. Every change to an assignment
 * leads to refresh, which takes all bars down and builds them again for the windows that exist at
 * that moment. A window's own menu wins over the application menu, which comes back once the
 * window's own is removed.
 */
#include "modules/menu_bars.hpp"

#include "window/shell_window.hpp"

namespace orvalis {

MenuBars::~MenuBars() { remove_shown(); }

void MenuBars::set_window_menu(const std::string& window_label, std::shared_ptr<MenuEntry> menu,
                               DocumentId document) {
  // This replaces any earlier menu for the label. If no such window exists, refresh skips it but
  // the assignment stays for a later refresh.
  window_menus_[window_label] = Owner{std::move(menu), document};
  refresh();
}

void MenuBars::set_app_menu(std::shared_ptr<MenuEntry> menu, DocumentId document) {
  app_menu_ = Owner{std::move(menu), document};
  refresh();
}

void MenuBars::document_gone(DocumentId document) {
  bool changed =
      std::erase_if(window_menus_, [document](const auto& entry) { return entry.second.document == document; }) > 0;
  if (app_menu_ && app_menu_->document == document) {
    app_menu_.reset();
    changed = true;
  }
  if (changed) refresh();
}

void MenuBars::remove_shown() {
  for (auto& [label, shown] : shown_) {
    // The window may have gone since (its widgets with it).
    ShellWindow* window = windows_.find_window(label);
    // A newer window may be using the same label, so the toolkit window must match too before the
    // old bar is unpacked.
    const bool alive = window && window->gtk_window() == shown.window;
    if (alive) {
      if (GtkWidget* parent = gtk_widget_get_parent(shown.bar.get()))
        gtk_container_remove(GTK_CONTAINER(parent), shown.bar.get());
      gtk_window_remove_accel_group(shown.window, shown.accel.get());
    }
  }
  shown_.clear();
}

void MenuBars::refresh() {
  remove_shown();
  for (const std::string& label : windows_.window_labels()) {
    const Owner* owner = nullptr;
    if (auto it = window_menus_.find(label); it != window_menus_.end())
      owner = &it->second;
    else if (app_menu_)
      owner = &*app_menu_;
    ShellWindow* window = windows_.find_window(label);
    if (!owner || !window || !window->gtk_window()) continue;
    // The window's container box holds the web view; the bar goes above it.
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window->gtk_window()));
    if (!box || !GTK_IS_BOX(box)) continue;
    Shown shown;
    shown.window = window->gtk_window();
    shown.accel = adopt(gtk_accel_group_new());
    // The bar is held by a reference of its own, so remove_shown can still reach it whatever
    // happens to its container.
    shown.bar = ref(gtk_menu_bar_new());
    builder_.fill(GTK_MENU_SHELL(shown.bar.get()), *owner->menu, label, shown.accel.get());
    gtk_window_add_accel_group(shown.window, shown.accel.get());
    gtk_box_pack_start(GTK_BOX(box), shown.bar.get(), FALSE, FALSE, 0);
    // Packing puts the bar after the children already there, so it is then moved to position 0.
    gtk_box_reorder_child(GTK_BOX(box), shown.bar.get(), 0);
    gtk_widget_show_all(shown.bar.get());
    shown_.emplace(label, std::move(shown));
  }
}

}  // namespace orvalis
