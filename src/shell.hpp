#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "content/internal_origin_handler.hpp"
#include "modules/window_host.hpp"
#include "src/environment_record.hpp"
#include "src/shell_builder.hpp"
#include "src/shell_context.hpp"
#include "support/error.hpp"
#include "support/glib_ptr.hpp"
#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"
#include "window/desktop/portal_client.hpp"
#include "window/downloads/download_registry.hpp"
#include "window/shell_window.hpp"
#include "window/storage_contexts.hpp"

namespace orvalis {

// The running shell: the toolkit application and loop, the bridge (which
// holds the modules), the window table and the portal listener. The command
// modules reach its windows as a WindowHost.
class Shell final : public WindowHost {
 public:
  // Builds the shell in the fixed order (GTK, application, portal listener,
  // modules, environment record). A fault returns the failure message, ready
  // for the start-up failure report.
  static Result<std::unique_ptr<Shell>> build(ShellBuilder builder, std::unique_ptr<ShellContext> context, int argc,
                                              char** argv);
  ~Shell();

  // Runs the loop on the main thread; ends the process when the loop stops.
  [[noreturn]] void run();

  // WindowHost: the windows as the command modules see them.
  std::vector<std::string> window_labels() const override;
  ShellWindow* find_window(std::string_view label) const override;
  const WindowDefinition* find_definition(std::string_view label) const override;

 private:
  Shell(ShellBuilder builder, std::unique_ptr<ShellContext> context);
  Result<void> create_window(const WindowDefinition& def);
  void on_ready();
  void on_window_destroyed(const std::string& label);
  void on_color_scheme(std::uint32_t scheme);

  struct WindowEntry {
    std::unique_ptr<InternalOriginHandler> internal_origin;
    std::unique_ptr<ShellWindow> window;
  };

  ShellBuilder builder_;
  std::unique_ptr<ShellContext> context_;
  // Before the bridge: the modules it holds read the record.
  EnvironmentRecord environment_;
  std::unique_ptr<Bridge> bridge_;
  GObjectPtr<GtkApplication> app_;
  std::vector<SignalConnection> app_connections_;
  GMainLoopPtr loop_;
  std::unique_ptr<PortalClient> portal_;
  std::unique_ptr<DownloadRegistry> downloads_;
  // Before the windows, so every web view goes before its context.
  std::unique_ptr<StorageContexts> storage_contexts_;
  std::map<std::string, WindowEntry> windows_;
  int exit_code_ = 0;
};

}  // namespace orvalis
