#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "config/window_definition.hpp"
#include "support/error.hpp"
#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"
#include "window/web_view.hpp"

namespace orvalis {

class FindBar;
class PortalClient;
class ShellKeys;

struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What a window needs from the shell to be realised.
struct WindowSetup {
  GtkApplication* app = nullptr;
  WindowDefinition definition;
  std::optional<WindowIcon> icon;
  PortalClient* portal = nullptr;  // null without a session bus
  Bridge* bridge = nullptr;        // the shell's one bridge: calls, and the window's events
  WebViewSetup web;
  // Runs once the toolkit window is destroyed; the shell drops the window from
  // its table there.
  std::function<void(const std::string& label)> on_destroyed;
};

// Window labels may hold only alphanumerics, '-', '/', ':' and '_'.
bool is_valid_window_label(std::string_view label);

// One realised window: the GTK application window, its container box and
// its web view.
class ShellWindow {
 public:
  static Result<std::unique_ptr<ShellWindow>> create(WindowSetup setup);
  ~ShellWindow();

  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebView* web_view() const { return web_view_.get(); }
  FindBar* find_bar() const { return find_bar_.get(); }

  // The toolkit's delete request: raise close-requested and close unless a
  // page listener holds it.
  void request_close();
  // Destroys window and web view without asking (the window module's destroy).
  void destroy();

  // Applies a colour-scheme value of the settings portal (1 = prefer dark).
  static void apply_color_scheme(std::uint32_t scheme);

 private:
  explicit ShellWindow(WindowSetup setup);
  Result<void> build();
  void connect_events();
  void emit(std::string_view event, const nlohmann::json& payload);

  WindowSetup setup_;
  std::string label_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  GtkWidget* box_ = nullptr;
  std::unique_ptr<WebView> web_view_;
  std::unique_ptr<FindBar> find_bar_;
  std::unique_ptr<ShellKeys> keys_;
  std::vector<SignalConnection> connections_;
  bool destroyed_ = false;
  int last_width_ = -1, last_height_ = -1, last_x_ = 0, last_y_ = 0, last_scale_ = 0;
  bool has_position_ = false;
};

}  // namespace orvalis
