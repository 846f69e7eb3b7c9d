/*
 * Turns a tree of menu entries into GTK items and handles their activation. fill and build_item
 * call each other, so the recursion follows the tree down through submenus. When an item is
 * activated, its entry is reached through a weak pointer and a built-in item's window through its
 * label, since either may have gone by then. The handlers keep a pointer to the builder, so it
 * must outlive the widgets it makes.
 */
#include "modules/menu_builder.hpp"

#include <webkit2/webkit2.h>

#include <cstring>
#include <functional>

#include "modules/gdk_facts.hpp"
#include "modules/menu_accelerator.hpp"
#include "support/gobject_ptr.hpp"
#include "support/main_thread.hpp"
#include "support/signal_connection.hpp"
#include "window/shell_window.hpp"

namespace orvalis {

namespace {

// Connects `handler` to the item's "activate" for the widget's whole life.
void on_activate(GtkWidget* item, std::function<void(GtkMenuItem*)> handler) {
  connect_for_life<void(GtkMenuItem*)>(item, "activate", std::move(handler));
}

GObjectPtr<GdkPixbuf> icon_pixbuf(const ImageResource& image) {
  auto pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width()),
                                     static_cast<int>(image.height())));
  if (!pixbuf) return {};
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  // The source rows are packed but the pixbuf's may be padded, so each row starts at the pixbuf's
  // own stride. An image 10 pixels wide copies 40 bytes per row.
  const std::size_t row = std::size_t(image.width()) * 4;
  for (std::uint32_t y = 0; y < image.height(); ++y)
    std::memcpy(pixels + std::size_t(stride) * y, image.rgba().data() + row * y, row);
  // Menu icons are drawn at the toolkit's small icon size.
  constexpr int kIconSize = 16;
  if (image.width() == kIconSize && image.height() == kIconSize) return pixbuf;
  // Scaling makes a new pixbuf; the full-size one is released on return.
  return adopt(gdk_pixbuf_scale_simple(pixbuf.get(), kIconSize, kIconSize, GDK_INTERP_BILINEAR));
}

// The item's label: an accel label that shows the entry's shortcut.
GtkWidget* labelled_item(const MenuEntry& entry, GtkWidget* item) {
  GtkWidget* label = gtk_accel_label_new(entry.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  // The label shows the shortcut registered on the widget it watches, so it has to be told which
  // item that is.
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  // An icon entry without an icon gets the plain label below. If the pixbuf cannot be made, the
  // box holds the label alone.
  if (entry.menu_kind() == MenuKind::Icon && entry.icon) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    auto pixbuf = icon_pixbuf(*entry.icon);
    if (pixbuf) gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(pixbuf.get()));
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
  } else {
    gtk_container_add(GTK_CONTAINER(item), label);
  }
  return label;
}

void add_accelerator(const MenuEntry& entry, GtkWidget* item, GtkWidget* label, GtkAccelGroup* accel) {
  if (!entry.accelerator) return;
  auto parsed = parse_accelerator(*entry.accelerator);
  if (!parsed) return;  // validated when it was set
  guint key = 0;
  GdkModifierType mods{};
  // "CmdOrCtrl+Shift+Q" arrives here as "<Control><Shift>q". GTK leaves the key at 0 when it
  // cannot read the text, and the item then goes without a shortcut.
  gtk_accelerator_parse(parsed->toolkit_text().c_str(), &key, &mods);
  if (key == 0) return;
  // With a group the keys really activate the item, and its label picks them up. Without one the
  // shortcut is only written on the label and the keyboard does nothing.
  if (accel)
    gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
  else
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
}

}  // namespace

void MenuBuilder::fill(GtkMenuShell* shell, const MenuEntry& menu, const std::string& window_label,
                       GtkAccelGroup* accel) const {
  for (const auto& item : menu.items) gtk_menu_shell_append(shell, build_item(item, window_label, accel));
}

GtkWidget* MenuBuilder::build_item(const std::shared_ptr<MenuEntry>& entry, const std::string& window_label,
                                   GtkAccelGroup* accel) const {
  if (entry->is_separator()) return gtk_separator_menu_item_new();
  GtkWidget* item = entry->menu_kind() == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  GtkWidget* label = labelled_item(*entry, item);
  gtk_widget_set_sensitive(item, entry->enabled);
  // The tick is set before the handler is connected below. Setting it to a new state makes GTK
  // emit "activate", so in the other order each build would report checked items as if the user
  // had chosen them.
  if (entry->menu_kind() == MenuKind::Check)
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry->checked);

  // A submenu returns before the handler is connected, so opening it raises no menu event and an
  // accelerator on its entry has no effect.
  if (entry->menu_kind() == MenuKind::Submenu) {
    GtkWidget* submenu = gtk_menu_new();
    if (accel) gtk_menu_set_accel_group(GTK_MENU(submenu), accel);
    fill(GTK_MENU_SHELL(submenu), *entry, window_label, accel);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    return item;
  }
  add_accelerator(*entry, item, label, accel);

  // The handler holds the entry weakly so that a widget does not keep it alive, and copies the
  // label because the caller's string may not last.
  std::weak_ptr<MenuEntry> weak = entry;
  on_activate(item, [this, weak, window_label](GtkMenuItem* menu_item) {
    auto entry = weak.lock();
    if (!entry) return;
    if (entry->menu_kind() == MenuKind::Predefined) return run_predefined(entry->predefined, window_label);
    // GTK has already flipped the item when this runs, so the new state is stored in the entry.
    // That happens before the event goes out, and a later rebuild then shows the right tick.
    if (entry->menu_kind() == MenuKind::Check)
      entry->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(menu_item));
    events_.emit(window_label, kMenuEvent, {{"id", entry->id()}});
  });
  return item;
}

void MenuBuilder::run_predefined(PredefinedItem item, const std::string& window_label) const {
  ShellWindow* window = windows_.find_window(window_label);
  if (!window) return;
  GtkWindow* gtk = window->gtk_window();
  // A window without a web view leaves this null, and the editing commands then do nothing.
  WebKitWebView* view = window->web_view() ? window->web_view()->view() : nullptr;
  auto edit = [view](const char* command) {
    if (view) webkit_web_view_execute_editing_command(view, command);
  };
  GdkWindow* gdk = gtk ? gtk_widget_get_window(GTK_WIDGET(gtk)) : nullptr;
  // A window that is not realized has no GdkWindow. Its state then reads as 0, so the two toggles
  // below maximize or go fullscreen rather than undo it.
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  switch (item) {
    case PredefinedItem::Separator:
      break;
    case PredefinedItem::Undo:
      edit(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case PredefinedItem::Redo:
      edit(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case PredefinedItem::Cut:
      edit(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case PredefinedItem::Copy:
      edit(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case PredefinedItem::Paste:
      edit(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case PredefinedItem::SelectAll:
      edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case PredefinedItem::Minimize:
      gtk_window_iconify(gtk);
      break;
    case PredefinedItem::Maximize:
      if (state & GDK_WINDOW_STATE_MAXIMIZED)
        gtk_window_unmaximize(gtk);
      else
        gtk_window_maximize(gtk);
      break;
    case PredefinedItem::Fullscreen:
      if (state & GDK_WINDOW_STATE_FULLSCREEN)
        gtk_window_unfullscreen(gtk);
      else
        gtk_window_fullscreen(gtk);
      break;
    case PredefinedItem::CloseWindow:
      // Not inside the item's own signal: the close may destroy the window.
      defer([&windows = windows_, window_label] {
        // The window is looked up again by label, as it may have closed between the click and this
        // deferred call.
        if (ShellWindow* w = windows.find_window(window_label)) w->request_close();
      });
      break;
  }
}

}  // namespace orvalis
