/*
 * Makes the core modules and wires them to what they share. The resources, image and menu modules
 * get one resource table, so an id from one of them can be looked up by the others. The window
 * host is passed on by the caller and serves the window, webview and menu modules. A module with
 * nothing but a name fills in where there is no real one.
 */
#include "src/modules/core_modules.hpp"

#include <glib.h>

#include "src/modules/app_module.hpp"
#include "src/modules/menu_module.hpp"
#include "src/modules/path_module.hpp"
#include "src/modules/resources_module.hpp"
#include "src/modules/webview_module.hpp"
#include "src/modules/window_module.hpp"
#include "src/shell_context.hpp"
#include "window/download_rule.hpp"

namespace orvalis {

namespace {

// A module known by name only: every command of it is declined.
class NamedModule final : public Module {
 public:
  // Copies the name, so the view passed in need not outlive the module; name() returns a view of
  // this copy.
  explicit NamedModule(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool handle(Invocation&) override { return false; }

 private:
  std::string name_;
};

std::optional<std::string> user_directory(BaseDirectory directory) {
  // Goes through the download rule, so a lookup gives the same directory as that rule.
  if (directory == BaseDirectory::Download) return DownloadRule::download_directory();
  GUserDirectory which;
  switch (directory) {
    case BaseDirectory::Desktop: which = G_USER_DIRECTORY_DESKTOP; break;
    case BaseDirectory::Document: which = G_USER_DIRECTORY_DOCUMENTS; break;
    case BaseDirectory::Music: which = G_USER_DIRECTORY_MUSIC; break;
    case BaseDirectory::Picture: which = G_USER_DIRECTORY_PICTURES; break;
    case BaseDirectory::Public: which = G_USER_DIRECTORY_PUBLIC_SHARE; break;
    case BaseDirectory::Template: which = G_USER_DIRECTORY_TEMPLATES; break;
    case BaseDirectory::Video: which = G_USER_DIRECTORY_VIDEOS; break;
    // The others, such as Home or AppCache, are not among the desktop's user directories.
    default: return std::nullopt;
  }
  const char* path = g_get_user_special_dir(which);
  // GLib gives null for a directory that is not set, and it owns the string it returns, hence the
  // copy below.
  if (!path || !*path) return std::nullopt;
  return std::string(path);
}

// The build's own version and the package type a packager recorded
// (-DSHELL_PACKAGE_TYPE=deb); both come from CMake.
#ifndef SHELL_RUNTIME_VERSION
#error "SHELL_RUNTIME_VERSION must be defined by the build"
#endif
#ifndef SHELL_PACKAGE_TYPE
#define SHELL_PACKAGE_TYPE ""
#endif

AppFacts app_facts(const CoreModuleServices& services) {
  const ShellContext& context = services.context;
  // Filled by position: the first four fields are all strings, so swapping two would still
  // compile.
  return AppFacts{context.package_info.name, context.package_info.version.to_string(), SHELL_RUNTIME_VERSION,
                  context.config.identifier, detect_bundle_type(services.appimage, SHELL_PACKAGE_TYPE)};
}

}  // namespace

std::vector<std::unique_ptr<Module>> make_core_modules(CoreModuleServices services) {
  auto resources = std::make_shared<ResourceTable>();
  std::vector<std::unique_ptr<Module>> modules;
  // The environment is read when the path module calls this, not here. The identifier is copied
  // because services ends with this function.
  modules.push_back(make_path_module([identifier = services.context.config.identifier] {
    return DirectoryContext{current_directory_env(), identifier, &user_directory};
  }));
  // SLOT: the bridge's event module. Until the shell hands it over, a module
  // of that name declines every command.
  modules.push_back(services.event_module ? std::move(services.event_module) : std::make_unique<NamedModule>("event"));
  modules.push_back(make_window_module(services.windows));
  modules.push_back(make_webview_module(services.windows));
  modules.push_back(make_app_module(app_facts(services)));
  modules.push_back(make_resources_module(resources));
  modules.push_back(make_image_module(resources));
  modules.push_back(make_menu_module(resources, services.windows, services.events));
  return modules;
}

std::unique_ptr<Module> make_channel_module() { return std::make_unique<NamedModule>(kChannelModuleName); }

}  // namespace orvalis
