#include "src/shell.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "config/directories.hpp"
#include "content/start_address.hpp"
#include "src/modules/core_modules.hpp"
#include "src/startup_failure.hpp"
#include "support/main_thread.hpp"
#include "window/download_rule.hpp"

namespace orvalis {

namespace {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

Shell::Shell(ShellBuilder builder, std::unique_ptr<ShellContext> context)
    : builder_(std::move(builder)), context_(std::move(context)) {}

Shell::~Shell() {
  windows_.clear();
  portal_.reset();
  if (loop_) g_main_loop_unref(loop_);
}

Result<std::unique_ptr<Shell>> Shell::build(ShellBuilder builder, std::unique_ptr<ShellContext> context, int argc,
                                            char** argv) {
  auto shell = std::unique_ptr<Shell>(new Shell(std::move(builder), std::move(context)));
  const AppConfig& config = shell->context_->config;

  // The loop runs on this thread, on the default main context.
  GMainContext* main_context = g_main_context_default();
  g_main_context_push_thread_default(main_context);
  std::vector<std::string> arguments(argv, argv + argc);
  if (!gtk_init_check(&argc, &argv)) return fail("Failed to initialize gtk backend!: Failed to initialize GTK");

  // Without an application id every launch is its own primary instance.
  const char* app_id = config.app.enable_gtk_app_id ? config.identifier.c_str() : nullptr;
  shell->app_ = adopt(gtk_application_new(app_id, G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(shell->app_.get(), "startup", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
  g_signal_connect(shell->app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(shell->app_.get()), nullptr, &error)) {
    std::string message = error ? error->message : "registration failed";
    g_clear_error(&error);
    return fail("Failed to initialize gtk backend!: " + message);
  }
  shell->loop_ = g_main_loop_new(main_context, FALSE);

  // The colour scheme is optional: without a session bus the shell runs on.
  try {
    auto portal = PortalClient::connect([raw = shell.get()](std::uint32_t scheme) { raw->on_color_scheme(scheme); });
    if (portal)
      shell->portal_ = std::move(*portal);
    else
      std::fprintf(stderr, "no session bus (%s): the desktop's colour-scheme changes will not be followed\n",
                   portal.error().message.c_str());
  } catch (const std::system_error& e) {
    startup_failure(std::string("failed to spawn thread: ") + e.what());
  }

  shell->modules_ = make_core_modules(CoreModuleServices{*shell, *shell, *shell->context_, env_value("APPIMAGE"), nullptr});
  shell->environment_ = EnvironmentRecord{std::move(arguments), env_value("APPIMAGE"), env_value("APPDIR")};
  shell->modules_.push_back(make_channel_module());
  for (auto& module : shell->modules_) {
    if (auto ok = module->init(); !ok)
      return fail("error al iniciar Tramonte Orvalis: " + std::string(module->name()) + ": " + ok.error().message);
  }
  shell->trace_events_ = env_value("SHELL_TRACE_EVENTS") == "1";
  return shell;
}

void Shell::run() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<Shell*>(self)->on_ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_);

  // Exit notification: release what is still held, then leave with the
  // loop's code. Library threads (engine, bus listener) are not joined.
  windows_.clear();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exit_code_);
}

void Shell::on_ready() {
  setup_done_ = true;
  for (const auto& def : context_->config.app.windows) {
    if (!def.create) continue;
    if (auto created = create_window(def); !created) startup_failure("Failed to setup app: " + created.error().message);
  }
  context_->assets->set_up();
}

Result<void> Shell::create_window(const WindowDefinition& definition) {
  if (windows_.contains(definition.label))
    return fail("a window with label `" + definition.label + "` already exists");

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
  setup.portal = portal_.get();
  setup.events = this;
  setup.on_destroyed = [this](const std::string& label) { on_window_destroyed(label); };

  WebViewSetup& web = setup.web;
  web.label = def.label;
  web.data_directory = def.data_directory;
  web.automation = AutomationInfo{env_value("SHELL_WEBVIEW_AUTOMATION") == "true", context_->package_info.name,
                                  context_->package_info.version.to_string()};
  web.start_url = start_url;
  web.events = this;
  web.schemes.internal_origin = [handler = internal_origin.get()](const HttpRequest& request) {
    return handler->respond(request);
  };
  // The bridge's transport answers once the bridge is wired; until then every
  // call is refused openly rather than left hanging.
  web.schemes.bridge = [](const HttpRequest&) {
    std::string text = "the script bridge is not available in this build";
    return HttpResponse{500,
                        {{"Content-Type", "text/plain"},
                         {"Access-Control-Allow-Origin", "*"},
                         {"Access-Control-Expose-Headers", "Shell-Response"}},
                        std::vector<std::uint8_t>(text.begin(), text.end())};
  };

  auto window = ShellWindow::create(std::move(setup));
  if (!window) return std::unexpected(window.error());
  windows_[def.label] = WindowEntry{std::move(internal_origin), std::move(*window)};
  emit(def.label, "shell://window-created", {{"label", def.label}});
  emit(def.label, "shell://webview-created", {{"label", def.label}});
  return {};
}

void Shell::on_window_destroyed(const std::string& label) {
  // Dropped from the table outside the toolkit's destroy emission.
  post_to_main([this, label] {
    windows_.erase(label);
    if (windows_.empty()) {
      // Exit requested: nothing in this program vetoes it. Downloads still
      // running finish first, so closing the window never loses one.
      exit_code_ = 0;
      DownloadRule::when_downloads_finish([this] { g_main_loop_quit(loop_); });
    }
  });
}

void Shell::on_color_scheme(std::uint32_t scheme) {
  ShellWindow::apply_color_scheme(scheme);
  for (const auto& [label, entry] : windows_) emit(label, "shell://theme-changed", scheme == 1 ? "dark" : "light");
}

void Shell::emit(std::string_view window_label, std::string_view event, const nlohmann::json& payload) {
  // Page listeners are registered through the bridge's event module; until a
  // page has registered one, an event reaches nobody.
  if (trace_events_) {
    // Paths and names from the system need not be UTF-8: never let one throw.
    const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(stderr, "event %.*s %.*s %s\n", static_cast<int>(window_label.size()), window_label.data(),
                 static_cast<int>(event.size()), event.data(), text.c_str());
  }
}

bool Shell::has_listener(std::string_view, std::string_view) const { return false; }

std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, entry] : windows_) labels.push_back(label);
  return labels;
}

ShellWindow* Shell::find_window(std::string_view label) const {
  auto it = windows_.find(std::string(label));
  return it == windows_.end() ? nullptr : it->second.window.get();
}

const WindowDefinition* Shell::find_definition(std::string_view label) const {
  for (const auto& def : context_->config.app.windows)
    if (def.label == label) return &def;
  return nullptr;
}

}  // namespace orvalis
