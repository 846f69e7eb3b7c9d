/*
 * Apart from the list of labels, each command starts by finding the window named in the call, and
 * the handlers keep no window pointer between calls. They are built in layers: on_window does the
 * lookup and passes errors on, plain serves facts that cannot fail, and state_flag tests one bit
 * of the window state. The host is held by reference, so it must outlive the module. Closing and
 * destroying are put off until after the reply, and dragging depends on the press tracker that
 * init installs.
 */
#include "modules/window_module.hpp"

#include <gtk/gtk.h>

#include "bridge/command_catalog.hpp"
#include "config/window_definition.hpp"
#include "modules/button_press_tracker.hpp"
#include "modules/core_module.hpp"
#include "modules/gdk_facts.hpp"
#include "support/main_thread.hpp"
#include "window/shell_window.hpp"

namespace orvalis {

namespace {

// What every window command starts from: the window named by `label`.
struct Target {
  ShellWindow* shell_window;
  GtkWindow* window;
  // Without a definition, is_minimizable answers yes and is_maximizable depends on resizability
  // alone.
  const WindowDefinition* definition;  // may be null
  int scale;
};

Result<Target> target(WindowHost& host, const Arguments& args) {
  auto label = args.string("label");
  if (!label) return std::unexpected(label.error());
  ShellWindow* window = host.find_window(*label);
  if (!window || !window->gtk_window()) return fail("window `" + *label + "` not found");
  GtkWindow* gtk = window->gtk_window();
  return Target{window, gtk, host.find_definition(*label), gtk_widget_get_scale_factor(GTK_WIDGET(gtk))};
}

// The window's GDK window: facts of the toolkit window that exist only once it is shown.
Result<GdkWindow*> shown(const Target& t) {
  // GTK creates the GDK window when the widget is realised, so this is null for a window that was
  // made but not yet shown.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(t.window));
  if (!gdk) return fail("window `" + t.shell_window->label() + "` is not shown");
  return gdk;
}

// Unlike shown, treats a missing GDK window as no flags set, so is_maximized and its like give
// false there, not an error.
GdkWindowState state_of(const Target& t) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(t.window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

using WindowFact = std::function<Result<nlohmann::json>(const Target&, const Arguments&)>;

TableModule::Handler on_window(WindowHost& host, WindowFact fact) {
  return json_command(
      [&host, fact = std::move(fact)](const Arguments& args, Invocation&) -> Result<nlohmann::json> {
        auto t = target(host, args);
        if (!t) return std::unexpected(t.error());
        return fact(*t, args);
      });
}

TableModule::Handler state_flag(WindowHost& host, GdkWindowState flag) {
  return on_window(host, [flag](const Target& t, const Arguments&) -> Result<nlohmann::json> {
    // Tests one bit of a set: a window both maximised and kept above gives true for each of those
    // two flags.
    return (state_of(t) & flag) != 0;
  });
}

TableModule::Handler plain(WindowHost& host, std::function<nlohmann::json(const Target&)> fact) {
  return on_window(host, [fact = std::move(fact)](const Target& t, const Arguments&) -> Result<nlohmann::json> {
    return fact(t);
  });
}

// Serves both the question and the toggle, so the two agree. A window of fixed size is not
// maximizable, whatever its definition says.
bool maximizable(const Target& t) {
  return gtk_window_get_resizable(t.window) && (!t.definition || t.definition->maximizable);
}

class WindowModule final : public CoreModule {
 public:
  WindowModule(std::string name, Table table, std::shared_ptr<ButtonPressTracker> presses)
      : CoreModule(std::move(name), std::move(table)), presses_(std::move(presses)) {}
  Result<void> init() override {
    // The base goes first; if it fails, its error is returned and the tracker is not installed.
    if (auto ok = CoreModule::init(); !ok) return ok;
    presses_->install();
    return {};
  }

 private:
  std::shared_ptr<ButtonPressTracker> presses_;
};

}  // namespace

std::unique_ptr<Module> make_window_module(WindowHost& host) {
  // One tracker with two holders: the module installs it in init, and the start_dragging handler
  // asks it about presses. The handler keeps its own copy of the pointer, so the move at the end
  // does not empty it.
  auto presses = std::make_shared<ButtonPressTracker>();
  CoreModule::Table table;

  table["get_all_windows"] = json_command(
      [&host](const Arguments&, Invocation&) -> Result<nlohmann::json> { return host.window_labels(); });
  table["scale_factor"] = plain(host, [](const Target& t) { return t.scale; });
  table["inner_position"] = on_window(host, [](const Target& t, const Arguments&) -> Result<nlohmann::json> {
    auto gdk = shown(t);
    if (!gdk) return std::unexpected(gdk.error());
    int x = 0, y = 0;
    // The origin is the corner of the client area in root coordinates; outer_position uses the
    // frame extents, which take in the window manager's title bar and borders.
    gdk_window_get_origin(*gdk, &x, &y);
    return physical_position(x, y, t.scale);
  });
  table["outer_position"] = on_window(host, [](const Target& t, const Arguments&) -> Result<nlohmann::json> {
    auto gdk = shown(t);
    if (!gdk) return std::unexpected(gdk.error());
    GdkRectangle frame;
    gdk_window_get_frame_extents(*gdk, &frame);
    return physical_position(frame.x, frame.y, t.scale);
  });
  table["inner_size"] = plain(host, [](const Target& t) {
    int w = 0, h = 0;
    // Also works before the window is shown, so unlike outer_size this needs no GDK window.
    gtk_window_get_size(t.window, &w, &h);
    return physical_size(w, h, t.scale);
  });
  table["outer_size"] = on_window(host, [](const Target& t, const Arguments&) -> Result<nlohmann::json> {
    auto gdk = shown(t);
    if (!gdk) return std::unexpected(gdk.error());
    GdkRectangle frame;
    gdk_window_get_frame_extents(*gdk, &frame);
    return physical_size(frame.width, frame.height, t.scale);
  });
  table["is_fullscreen"] = state_flag(host, GDK_WINDOW_STATE_FULLSCREEN);
  table["is_minimized"] = state_flag(host, GDK_WINDOW_STATE_ICONIFIED);
  table["is_maximized"] = state_flag(host, GDK_WINDOW_STATE_MAXIMIZED);
  table["is_always_on_top"] = state_flag(host, GDK_WINDOW_STATE_ABOVE);
  // gboolean is an int: without bool() here and below, the page would get 1 or 0 in place of true
  // or false.
  table["is_focused"] = plain(host, [](const Target& t) { return bool(gtk_window_is_active(t.window)); });
  table["is_decorated"] = plain(host, [](const Target& t) { return bool(gtk_window_get_decorated(t.window)); });
  table["is_resizable"] = plain(host, [](const Target& t) { return bool(gtk_window_get_resizable(t.window)); });
  table["is_maximizable"] = plain(host, [](const Target& t) { return maximizable(t); });
  table["is_minimizable"] = plain(host, [](const Target& t) { return !t.definition || t.definition->minimizable; });
  table["is_closable"] = plain(host, [](const Target& t) { return bool(gtk_window_get_deletable(t.window)); });
  table["is_visible"] =
      plain(host, [](const Target& t) { return bool(gtk_widget_get_visible(GTK_WIDGET(t.window))); });
  table["is_enabled"] =
      plain(host, [](const Target& t) { return bool(gtk_widget_get_sensitive(GTK_WIDGET(t.window))); });
  table["title"] = plain(host, [](const Target& t) {
    // Null when no title was set, and a std::string must not be built from null.
    const char* title = gtk_window_get_title(t.window);
    return std::string(title ? title : "");
  });
  table["current_monitor"] = on_window(host, [](const Target& t, const Arguments&) -> Result<nlohmann::json> {
    auto gdk = shown(t);
    if (!gdk) return std::unexpected(gdk.error());
    // For a window that spans two monitors, this is the one with the larger part of it.
    return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(*gdk), *gdk));
  });
  table["primary_monitor"] = plain(host, [](const Target& t) {
    return monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(t.window))));
  });
  table["monitor_from_point"] =
      on_window(host, [](const Target& t, const Arguments& args) -> Result<nlohmann::json> {
        auto x = args.number("x");
        if (!x) return std::unexpected(x.error());
        auto y = args.number("y");
        if (!y) return std::unexpected(y.error());
        return monitor_json(monitor_at_physical_point(gtk_widget_get_display(GTK_WIDGET(t.window)), *x, *y));
      });
  table["available_monitors"] = plain(host, [](const Target& t) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(t.window));
    nlohmann::json monitors = nlohmann::json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return monitors;
  });
  table["cursor_position"] = on_window(host, [](const Target& t, const Arguments&) -> Result<nlohmann::json> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(t.window));
    int x = 0, y = 0;
    if (!pointer_position(display, x, y)) return fail("there is no pointer on this display");
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    // Uses the scale of the pointer's monitor, not the window's: with the window at scale 1 and
    // the pointer on a monitor at scale 2, it is 2.
    return physical_position(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : t.scale);
  });
  table["theme"] = plain(host, [](const Target&) {
    // Stays FALSE, and so answers "light", when there are no default settings. The preference flag
    // counts, not the theme's name.
    gboolean dark = FALSE;
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark ? "dark" : "light";
  });
  // Names of another platform's activities and scenes: none exist here.
  table["activity_name"] = plain(host, [](const Target&) { return nullptr; });
  table["scene_identifier"] = plain(host, [](const Target&) { return nullptr; });
  table["internal_toggle_maximize"] = plain(host, [](const Target& t) {
    if (!maximizable(t)) return nlohmann::json(nullptr);
    // Maximising is a request to the window manager, so the state may still be the old one just
    // after this command.
    if (state_of(t) & GDK_WINDOW_STATE_MAXIMIZED)
      gtk_window_unmaximize(t.window);
    else
      gtk_window_maximize(t.window);
    return nlohmann::json(nullptr);
  });

  // Not in the default sets; they act for a policy that grants them. The
  // reply goes first: the window (and the calling page) goes with it.
  auto later = [&host](void (ShellWindow::*action)()) {
    return plain(host, [&host, action](const Target& t) {
      // Captures the label, not the window: the window may be gone by the time this runs, and then
      // the lookup gives null and nothing happens.
      defer([&host, label = t.shell_window->label(), action] {
        if (ShellWindow* window = host.find_window(label)) (window->*action)();
      });
      return nlohmann::json(nullptr);
    });
  };
  table["close"] = later(&ShellWindow::request_close);
  table["destroy"] = later(&ShellWindow::destroy);
  table["start_dragging"] = on_window(host, [presses](const Target& t, const Arguments&) -> Result<nlohmann::json> {
    // A move drag needs the details of a button press, but a command brings no GTK event, so the
    // tracker supplies the press still held. With the button already up, the command fails.
    auto press = presses->held_press_in(t.window);
    if (!press) return fail("no mouse button is held down in window `" + t.shell_window->label() + "`");
    // Button, position and time are those of the press, not of this call. The casts cut any
    // fraction: 310.75 becomes 310.
    gtk_window_begin_move_drag(t.window, static_cast<gint>(press->button), static_cast<gint>(press->x_root),
                               static_cast<gint>(press->y_root), press->time);
    return nullptr;
  });

  return std::make_unique<WindowModule>(std::string(module_name(ShellModule::kWindow)), std::move(table),
                                        std::move(presses));
}

}  // namespace orvalis
