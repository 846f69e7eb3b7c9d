/*
 * Starts the shell, runs its main loop and keeps the table of open windows. build creates the
 * long-lived parts, run enters the loop, and on_ready then opens the configured windows through
 * create_window. Once built, a window lives in windows_, where the lookups used by the command
 * modules find it. Its destruction comes back through on_window_destroyed, and when the table is
 * empty the loop is told to quit once downloads have finished.
 */
#include "src/shell.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "bridge/bridge_modules.hpp"
#include "bridge/page_scripts.hpp"
#include "config/directories.hpp"
#include "content/start_address.hpp"
#include "modules/core_modules.hpp"
#include "src/startup_failure.hpp"
#include "support/gerror.hpp"
#include "support/main_thread.hpp"

namespace orvalis {

namespace {

// An unset variable gives nullopt and an empty one an empty string. The text is copied, so later
// changes to the environment do not affect it.
std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

Shell::Shell(ShellBuilder builder, std::unique_ptr<ShellContext> context)
    : builder_(std::move(builder)), context_(std::move(context)) {}

// Windows go first, while the bridge, storage and portal they were set up with still exist. The
// portal client follows, because its callback holds a raw pointer to this shell.
Shell::~Shell() {
  windows_.clear();
  portal_.reset();
}

Result<std::unique_ptr<Shell>> Shell::build(ShellBuilder builder, std::unique_ptr<ShellContext> context, int argc,
                                            char** argv) {
  // On the heap from the start, since callbacks capture the shell's address and it must not move
  // when ownership passes to the caller.
  auto shell = std::unique_ptr<Shell>(new Shell(std::move(builder), std::move(context)));
  const AppConfig& config = shell->context_->config;

  // The loop runs on this thread, on the default main context.
  GMainContext* main_context = g_main_context_default();
  g_main_context_push_thread_default(main_context);
  // Copied before GTK starts, because gtk_init_check removes the options it recognises from argv.
  std::vector<std::string> arguments(argv, argv + argc);
  if (!gtk_init_check(&argc, &argv)) return fail("Failed to initialize gtk backend!: Failed to initialize GTK");

  // Without an application id every launch is its own primary instance.
  const char* app_id = config.app.enable_gtk_app_id ? config.identifier.c_str() : nullptr;
  shell->app_ = adopt(gtk_application_new(app_id, G_APPLICATION_DEFAULT_FLAGS));
  // The loop is the shell's own, not g_application_run: "startup" and
  // "activate" have nothing to do here, but an application without an
  // "activate" handler warns when the desktop activates it.
  shell->app_connections_.push_back(
      connect<void(GApplication*)>(shell->app_.get(), "startup", [](GApplication*) {}));
  shell->app_connections_.push_back(
      connect<void(GApplication*)>(shell->app_.get(), "activate", [](GApplication*) {}));
  GErrorSlot error;
  // Registration emits "startup" in a primary instance, so the handlers are connected before it.
  if (!g_application_register(G_APPLICATION(shell->app_.get()), nullptr, error.out()))
    return fail("Failed to initialize gtk backend!: " + error.take().message);
  shell->loop_ = GMainLoopPtr(g_main_loop_new(main_context, FALSE));

  // The colour scheme is optional: without a session bus the shell runs on.
  try {
    auto portal =
        PortalClient::connect([raw = shell.get()](std::uint32_t scheme) { raw->on_color_scheme(scheme); });
    if (portal)
      shell->portal_ = std::move(*portal);
    else
      std::fprintf(stderr, "no session bus (%s): the desktop's colour-scheme changes will not be followed\n",
                   portal.error().message.c_str());
  } catch (const std::system_error& e) {
    // Unlike a missing session bus, which only costs a notice, a thread that cannot be started
    // ends the process.
    startup_failure(std::string("failed to spawn thread: ") + e.what());
  }

  shell->downloads_ = std::make_unique<DownloadRegistry>(
      DownloadRegistry::Options{app_cache_dir(current_directory_env(), config.identifier),
                                shell->context_->package_info.name, config.identifier});
  // Built on the download registry, so it is created after it and, by member order, destroyed
  // before it.
  shell->storage_contexts_ = std::make_unique<StorageContexts>(*shell->downloads_);
  // The bridge owns the key, the policy and the modules from here on.
  shell->bridge_ = std::make_unique<Bridge>(std::move(shell->builder_.bridge_key),
                                            std::move(shell->context_->permissions), STDERR_FILENO);
  Bridge& bridge = *shell->bridge_;
  auto started = [](Result<void> ok) -> Result<void> {
    if (!ok) return fail("error al iniciar Tramonte Orvalis: " + ok.error().message);
    return {};
  };
  for (auto& module : make_core_modules(CoreModuleServices{bridge, *shell, *shell->context_, shell->environment_}))
    if (auto ok = started(bridge.register_module(std::move(module))); !ok) return std::unexpected(ok.error());
  shell->environment_ = EnvironmentRecord{std::move(arguments), env_value("APPIMAGE"), env_value("APPDIR")};
  if (auto ok = started(bridge.register_module(make_channel_module(bridge))); !ok)
    return std::unexpected(ok.error());
  // Calling an empty std::function throws, so without a handler the bridge is left as it is.
  if (shell->builder_.application_commands)
    bridge.set_application_commands(shell->builder_.application_commands(bridge));
  if (auto ok = started(bridge.init_modules()); !ok) return std::unexpected(ok.error());

  return shell;
}

void Shell::run() {
  defer([this] { on_ready(); });
  g_main_loop_run(loop_.get());

  // Exit notification: release what is still held, then leave with the
  // loop's code. Library threads (engine, bus listener) are not joined.
  windows_.clear();
  // _exit skips the stdio flush along with destructors and atexit handlers, so buffered output
  // would be lost without these calls.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exit_code_);
}

void Shell::on_ready() {
  for (const auto& def : context_->config.app.windows) {
    // A definition with create off stays available through find_definition but opens no window
    // here.
    if (!def.create) continue;
    if (auto created = create_window(def); !created)
      startup_failure("Failed to setup app: " + created.error().message);
  }
  context_->assets->set_up();
}

// The window enters the table only after every step has succeeded, so a failure leaves the table
// unchanged and the label free for another attempt.
Result<void> Shell::create_window(const WindowDefinition& definition) {
  if (windows_.contains(definition.label))
    return fail("a window with label `" + definition.label + "` already exists");

  // A copy, so the default data directory can be filled in without changing the caller's
  // definition.
  WindowDefinition def = definition;
  if (!def.data_directory) def.data_directory = app_data_dir(current_directory_env(), context_->config.identifier);

  const std::string start_url = resolve_start_url(def.url);
  auto internal_origin =
      std::make_unique<InternalOriginHandler>(window_origin_of(start_url), *context_->assets, context_->config);

  WindowSetup setup;
  setup.app = app_.get();
  setup.definition = def;
  if (context_->default_window_icon) {
    const IconImage& icon = *context_->default_window_icon;
    setup.icon = WindowIcon{icon.rgba, icon.width, icon.height};
  }
  // Null when there was no session bus at start-up.
  setup.portal = portal_.get();
  setup.bridge = bridge_.get();
  setup.on_destroyed = [this](const std::string& label) { on_window_destroyed(label); };

  WebViewSetup& web = setup.web;
  web.label = def.label;
  const SemVer& version = context_->package_info.version;
  auto storage = storage_contexts_->for_directory(
      def.data_directory, AutomationInfo{env_value("SHELL_WEBVIEW_AUTOMATION") == "true",
                                         context_->package_info.name, version.major, version.minor, version.patch});
  if (!storage) return std::unexpected(storage.error());
  web.storage = *storage;
  web.start_url = start_url;
  web.page_scripts =
      render_page_scripts(builder_.bridge_init_script,
                          PageScriptOptions{def.label, def.label, context_->config.app.security.freeze_prototype,
                                            def.zoom_hotkeys_enabled});
  // The raw pointer stays valid when the unique_ptr moves into the window entry below, as the
  // handler itself does not move. WindowEntry declares the handler before the window, so the
  // window is destroyed first and cannot outlive what answers its requests.
  web.internal_origin = [handler = internal_origin.get()](const HttpRequest& request) {
    return handler->respond(request);
  };

  auto window = ShellWindow::create(std::move(setup));
  if (!window) return std::unexpected(window.error());
  windows_[def.label] = WindowEntry{std::move(internal_origin), std::move(*window)};
  // Sent after the table entry exists, so find_window already knows the label when the events go
  // out.
  bridge_->emit(def.label, "shell://window-created", {{"label", def.label}});
  bridge_->emit(def.label, "shell://webview-created", {{"label", def.label}});
  return {};
}

void Shell::on_window_destroyed(const std::string& label) {
  // Out of the table at once, so no module finds a destroyed window; freed
  // only once the toolkit's destroy emission (which runs in it) is over.
  auto entry = std::make_shared<decltype(windows_)::node_type>(windows_.extract(label));
  // A label that is not in the table gives an empty node, so a repeated notification does nothing.
  if (entry->empty()) return;
  defer([this, entry] {
    *entry = {};
    // Looked at after the deferral, not at removal, so a window created in between keeps the shell
    // running.
    if (windows_.empty()) {
      // The last window is gone, so the shell exits; downloads still running
      // finish first, so closing the window never loses one.
      exit_code_ = 0;
      downloads_->when_downloads_finish([this] { g_main_loop_quit(loop_.get()); });
    }
  });
}

// Only scheme 1 is reported as dark; 0, 2 and other values are reported as light. The toolkit
// setting is applied once, then each open window gets its own event.
void Shell::on_color_scheme(std::uint32_t scheme) {
  ShellWindow::apply_color_scheme(scheme);
  for (const auto& [label, entry] : windows_)
    bridge_->emit(label, "shell://theme-changed", scheme == 1 ? "dark" : "light");
}

// Labels come out in the map's sorted order, not in order of creation.
std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, entry] : windows_) labels.push_back(label);
  return labels;
}

// The table keeps ownership: the pointer must not be held past the window's destruction. An
// unknown label gives nullptr.
ShellWindow* Shell::find_window(std::string_view label) const {
  auto it = windows_.find(std::string(label));
  return it == windows_.end() ? nullptr : it->second.window.get();
}

// Searches the configuration, not the open windows, so a result does not mean that the window
// exists.
const WindowDefinition* Shell::find_definition(std::string_view label) const {
  for (const auto& def : context_->config.app.windows)
    if (def.label == label) return &def;
  return nullptr;
}

}  // namespace orvalis
