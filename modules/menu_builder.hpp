#pragma once

#include <gtk/gtk.h>

#include <string>

#include "bridge/event_sink.hpp"
#include "modules/menu_entry.hpp"
#include "modules/window_host.hpp"

namespace orvalis {

// The event that an activated menu item raises to the page listeners of the
// window it was shown in; the payload is {"id": <the item's id>}.
inline constexpr std::string_view kMenuEvent = "shell://menu-event";

// Builds toolkit menus from menu entries. Items report activations to the
// page (page items) or act on the window (built-in items). Widgets hold only
// weak references to the entries: a later change to an entry shows when the
// menu is built again.
class MenuBuilder {
 public:
  MenuBuilder(WindowHost& windows, EventSink& events) : windows_(windows), events_(events) {}

  // Fills `shell` (a GtkMenu or GtkMenuBar) with the items of `menu`, for the
  // window labelled `window_label`. With an accelerator group the shortcuts
  // also work from the keyboard.
  void fill(GtkMenuShell* shell, const MenuEntry& menu, const std::string& window_label,
            GtkAccelGroup* accel) const;

 private:
  GtkWidget* build_item(const std::shared_ptr<MenuEntry>& entry, const std::string& window_label,
                        GtkAccelGroup* accel) const;
  void run_predefined(PredefinedItem item, const std::string& window_label) const;

  WindowHost& windows_;
  EventSink& events_;
};

}  // namespace orvalis
