/*
 * Builds one GTK window with its web view, find bar and key handling, and reports size, position,
 * scale, focus and closing through the bridge. create checks the label and runs build, which fixes
 * size, hints and theme first, then connects the signals and adds the web view last. A close runs
 * from request_close to destroy and on to the "destroy" signal, whose handler releases the parts
 * and tells the shell. The destroyed_ flag is shared by these steps and the destructor, so the GTK
 * window is destroyed once, whichever side starts.
 */
#include "window/shell_window.hpp"

#include <cmath>
#include <cstring>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "support/gerror.hpp"
#include "support/main_thread.hpp"
#include "window/desktop/portal_client.hpp"
#include "window/find_bar.hpp"
#include "window/shell_keys.hpp"
#include "window/window_geometry.hpp"

namespace orvalis {

bool is_valid_window_label(std::string_view label) {
  // The loop below would accept an empty label, so it is refused here.
  if (label.empty()) return false;
  for (char c : label) {
    // Plain byte ranges do not depend on the locale, and they refuse every byte of a non-ASCII
    // UTF-8 letter: "main-1" passes, "é" does not.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {

std::optional<MonitorInfo> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some displays, Wayland ones among them, may name no primary monitor; the placement is then
  // computed without one.
  if (!monitor) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  return MonitorInfo{r.x, r.y, r.width, r.height, gdk_monitor_get_scale_factor(monitor)};
}

void set_background_css(GtkWidget* window, const Color& color) {
  auto provider = adopt(gtk_css_provider_new());
  // The alpha is written with g_ascii_dtostr: "%g" would follow the locale
  // that gtk_init sets ("0,5").
  char alpha[G_ASCII_DTOSTR_BUF_SIZE];
  // The double divisor keeps the fraction: alpha 128 gives about 0.502, where an integer division
  // would give 0.
  g_ascii_dtostr(alpha, sizeof alpha, color.alpha / 255.0);
  char css[160];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%s); }", color.red, color.green,
                color.blue, alpha);
  GErrorSlot error;  // the rule is made here and always parses
  gtk_css_provider_load_from_data(provider.get(), css, -1, error.out());
  // The style context takes its own reference, so the provider outlives this function. It applies
  // to this one widget, not to other windows.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Expects packed 8-bit RGBA: icon.rgba must hold width * height * 4 bytes.
void set_icon(GtkWindow* window, const WindowIcon& icon) {
  // The toolkit gets a buffer of its own, with the stride it computes for the format.
  auto pixbuf = adopt(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height)));
  // Without memory for the buffer the window simply keeps no icon.
  if (!pixbuf) return;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const std::size_t row_bytes = std::size_t{icon.width} * 4;
  // Source and target rows start at different rules: for a 16 pixel wide icon, row 2 is read from
  // byte 128 but written at 2 * stride.
  for (std::uint32_t row = 0; row < icon.height; ++row)
    std::memcpy(pixels + std::size_t(row) * stride, icon.rgba.data() + row * row_bytes, row_bytes);
  gtk_window_set_icon(window, pixbuf.get());
}

#ifdef GDK_WINDOWING_WAYLAND
void install_wayland_title_bar(GtkWindow* window, const WindowDefinition& def, std::vector<SignalConnection>& out) {
  GtkWidget* event_box = gtk_event_box_new();
  gtk_event_box_set_above_child(GTK_EVENT_BOX(event_box), TRUE);
  gtk_widget_set_can_focus(event_box, FALSE);
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), def.title.c_str());
  auto layout_for = [](bool resizable) {
    return resizable ? "menu:minimize,maximize,close" : "menu:minimize,close";
  };
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header), layout_for(def.resizable));
  gtk_container_add(GTK_CONTAINER(event_box), header);
  gtk_widget_show_all(event_box);
  // GTK wants a custom title bar set before the window is shown, so build calls this function
  // early.
  gtk_window_set_titlebar(window, event_box);
  // Keeps the buttons in step with later changes: a window that stops being resizable loses its
  // maximize button. The raw header pointer is valid because the window holds the title bar.
  out.push_back(connect<void(GObject*, GParamSpec*)>(
      window, "notify::resizable", [header, layout_for](GObject* object, GParamSpec*) {
        gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header),
                                             layout_for(gtk_window_get_resizable(GTK_WINDOW(object))));
      }));
}
#endif

}  // namespace

// GtkSettings is shared by the windows of the process, so the last call decides for them all. Any
// value but 1 turns the dark preference off.
void ShellWindow::apply_color_scheme(std::uint32_t scheme) {
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", scheme == 1 ? TRUE : FALSE, nullptr);
}

// label_ is read from setup_, as the parameter has been moved from by then; this relies on setup_
// being declared before label_.
ShellWindow::ShellWindow(WindowSetup setup) : setup_(std::move(setup)), label_(setup_.definition.label) {}

ShellWindow::~ShellWindow() {
  // The handlers capture this, so they go before the widget is destroyed below; that path is meant
  // to raise no event and no on_destroyed call.
  connections_.clear();
  // keys_ was given a pointer to the find bar, so it goes first.
  keys_.reset();
  find_bar_.reset();
  if (!destroyed_ && window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

Result<std::unique_ptr<ShellWindow>> ShellWindow::create(WindowSetup setup) {
  if (!is_valid_window_label(setup.definition.label))
    return fail("Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
  auto window = std::unique_ptr<ShellWindow>(new ShellWindow(std::move(setup)));
  // On failure the unique_ptr runs the destructor, which also destroys a GTK window that build had
  // already made.
  if (auto built = window->build(); !built) return std::unexpected(built.error());
  return window;
}

Result<void> ShellWindow::build() {
  const WindowDefinition& def = setup_.definition;
  const WindowPlacement placement = compute_placement(def, primary_monitor());

  GtkWidget* widget = gtk_application_window_new(setup_.app);
  if (!widget) return fail("failed to create window");
  window_ = GTK_WINDOW(widget);
  gtk_window_set_accept_focus(window_, def.focusable);

#ifdef GDK_WINDOWING_WAYLAND
  // The macro only tells that the backend was compiled in; the display in use is known at run
  // time.
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) install_wayland_title_bar(window_, def, connections_);
#endif

  gtk_window_set_default_size(window_, 1, 1);
  // Before the first show, this size takes precedence over the 1x1 default.
  gtk_window_resize(window_, placement.width, placement.height);
  gtk_window_set_resizable(window_, def.resizable);
  gtk_window_set_deletable(window_, def.closable);
  if (def.maximized) {
    // The closure owns a reference, so the window object still exists when it runs, even if the
    // window was closed meanwhile.
    defer([window = ref(window_)] { gtk_window_maximize(window.get()); }, G_PRIORITY_HIGH_IDLE);
  }

  GdkGeometry hints{};
  int mask = 0;
  // One given bound is enough to set the hint, and the other is left open. A min_width of 400
  // alone gives a minimum of 400x0; the zero maximum fields are ignored because their mask bit is
  // not set.
  if (placement.min_width || placement.min_height) {
    hints.min_width = placement.min_width.value_or(0);
    hints.min_height = placement.min_height.value_or(0);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (placement.max_width || placement.max_height) {
    hints.max_width = placement.max_width.value_or(G_MAXINT);
    hints.max_height = placement.max_height.value_or(G_MAXINT);
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window_, nullptr, &hints, GdkWindowHints(mask));
  if (placement.position) gtk_window_move(window_, placement.position->x, placement.position->y);

  // Transparency stays off: the default (opaque) visual, no app-paintable window.
  if (def.background_color) set_background_css(widget, *def.background_color);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_widget_show(box_);
  gtk_window_set_title(window_, def.title.c_str());

  if (def.fullscreen) gtk_window_fullscreen(window_);
  gtk_window_set_decorated(window_, def.decorations);
  gtk_window_set_keep_above(window_, def.always_on_top);
  gtk_window_set_keep_below(window_, def.always_on_bottom);
  if (def.visible_on_all_workspaces) gtk_window_stick(window_);
  gtk_window_set_skip_taskbar_hint(window_, def.skip_taskbar);

  // A theme in the definition wins over the desktop's; with neither a theme nor a portal answer,
  // the GTK setting is left as it is.
  if (!def.theme && setup_.portal) {
    if (auto scheme = setup_.portal->read_color_scheme()) apply_color_scheme(*scheme);
  } else if (def.theme) {
    apply_color_scheme(*def.theme == Theme::Dark ? 1 : 2);
  }

  if (def.visible) gtk_widget_show(widget);
  connect_events();
  if (setup_.icon) set_icon(window_, *setup_.icon);

  // These two overwrite whatever the caller put in web, and must be set before the view is created
  // from it.
  setup_.web.bridge = setup_.bridge;
  setup_.web.window_label = label_;
  auto view = WebView::create(setup_.web, def, box_);
  if (!view) return fail("failed to create webview: " + view.error().message);
  web_view_ = std::move(*view);
  // The find bar needs the view, and the keys need both, so teardown runs in the reverse order.
  find_bar_ = std::make_unique<FindBar>(GTK_BOX(box_), web_view_->view());
  keys_ = std::make_unique<ShellKeys>(window_, web_view_->view(), find_bar_.get());
  return {};
}

void ShellWindow::emit(std::string_view event, const nlohmann::json& payload) {
  // Without a bridge the event is dropped silently.
  if (setup_.bridge) setup_.bridge->emit(label_, event, payload);
}

void ShellWindow::connect_events() {
  connections_.push_back(
      connect<gboolean(GtkWidget*, GdkEvent*)>(window_, "delete-event", [this](GtkWidget*, GdkEvent*) {
        request_close();
        return TRUE;  // the close sequence decides; GTK must not destroy on its own
      }));
  connections_.push_back(connect<void(GtkWidget*)>(window_, "destroy", [this](GtkWidget*) {
    if (destroyed_) return;
    // Set before the teardown, so a request_close or destroy call made during it does nothing. GTK
    // may also emit "destroy" more than once.
    destroyed_ = true;
    keys_.reset();
    find_bar_.reset();
    web_view_.reset();
    emit("shell://destroyed", nullptr);
    // Kept last: the callback may end this object's life, so no member may be used after it.
    if (setup_.on_destroyed) setup_.on_destroyed(label_);
  }));
  connections_.push_back(
      connect<gboolean(GtkWidget*, GdkEvent*)>(window_, "configure-event", [this](GtkWidget*, GdkEvent*) {
        // GTK measures in logical pixels and the events carry device pixels: 800x600 at scale 2 is
        // sent as 1600x1200.
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        int w = 0, h = 0, x = 0, y = 0;
        gtk_window_get_size(window_, &w, &h);
        gtk_window_get_position(window_, &x, &y);
        // One configure event covers moves and resizes, so each is compared with its last value.
        // The initial -1 makes the first size always count as new.
        if (w != last_width_ || h != last_height_) {
          last_width_ = w;
          last_height_ = h;
          emit("shell://resize", {{"width", w * scale}, {"height", h * scale}});
        }
        // Any coordinate, 0 and negatives included, can be real, so a flag rather than a special
        // value marks the first position.
        if (!has_position_ || x != last_x_ || y != last_y_) {
          has_position_ = true;
          last_x_ = x;
          last_y_ = y;
          emit("shell://move", {{"x", x * scale}, {"y", y * scale}});
        }
        // FALSE lets GTK's own configure handling run.
        return FALSE;
      }));
  // Maximising and the like need no handler of their own: the size changes
  // they cause arrive as configure events.
  connections_.push_back(connect<void(GObject*,
                                      GParamSpec*)>(window_, "notify::scale-factor", [this](GObject*, GParamSpec*) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    if (scale == last_scale_) return;
    last_scale_ = scale;
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    // The size is sent along because the configure handler compares logical sizes: 800x600 going
    // from scale 1 to 2 doubles in device pixels without a resize event.
    emit("shell://scale-change", {{"scaleFactor", scale}, {"size", {{"width", w * scale}, {"height", h * scale}}}});
  }));
  // Records the starting scale, so a notification that brings no real change is not reported.
  last_scale_ = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  connections_.push_back(
      connect<gboolean(GtkWidget*, GdkEvent*)>(window_, "focus-in-event", [this](GtkWidget*, GdkEvent*) {
        emit("shell://focus", nullptr);
        return FALSE;
      }));
  connections_.push_back(
      connect<gboolean(GtkWidget*, GdkEvent*)>(window_, "focus-out-event", [this](GtkWidget*, GdkEvent*) {
        emit("shell://blur", nullptr);
        return FALSE;
      }));
}

void ShellWindow::request_close() {
  if (destroyed_) return;
  // A page that listens for the close request decides (it closes the window
  // itself when it wants to); otherwise the window goes now.
  emit("shell://close-requested", nullptr);
  // With a listener the window stays open until destroy is called; without a bridge nobody can
  // hold it, and it closes at once.
  if (setup_.bridge && setup_.bridge->has_listener(label_, "shell://close-requested")) return;
  destroy();
}

void ShellWindow::destroy() {
  // window_ is not cleared after destruction, so destroyed_ is what keeps a second call off the
  // old pointer.
  if (!destroyed_ && window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

}  // namespace orvalis
