/*
 * Builds the shell's modules in the order the catalog lists them, giving each the services it
 * needs. The resource, image and menu modules receive the same resource table, so they work on one
 * set of entries. The path module gets a function that gathers its directories, which includes a
 * lookup of the desktop's user folders.
 */
#include "modules/core_modules.hpp"

#include <glib.h>

#include <utility>

#include "bridge/bridge_modules.hpp"
#include "bridge/command_catalog.hpp"
#include "modules/app_module.hpp"
#include "modules/menu_module.hpp"
#include "modules/path_module.hpp"
#include "modules/resources_module.hpp"
#include "modules/webview_module.hpp"
#include "modules/window_module.hpp"
#include "src/shell_context.hpp"
#include "window/downloads/download_registry.hpp"

namespace orvalis {

namespace {

// Maps a user folder to the desktop's setting for it. Downloads go through the download registry,
// so that pages and downloads get their folder from one source.
std::optional<std::string> user_directory(BaseDirectory directory) {
  if (directory == BaseDirectory::Download) return DownloadRegistry::download_directory();
  GUserDirectory which;
  switch (directory) {
    case BaseDirectory::Desktop:
      which = G_USER_DIRECTORY_DESKTOP;
      break;
    case BaseDirectory::Document:
      which = G_USER_DIRECTORY_DOCUMENTS;
      break;
    case BaseDirectory::Music:
      which = G_USER_DIRECTORY_MUSIC;
      break;
    case BaseDirectory::Picture:
      which = G_USER_DIRECTORY_PICTURES;
      break;
    case BaseDirectory::Public:
      which = G_USER_DIRECTORY_PUBLIC_SHARE;
      break;
    case BaseDirectory::Template:
      which = G_USER_DIRECTORY_TEMPLATES;
      break;
    case BaseDirectory::Video:
      which = G_USER_DIRECTORY_VIDEOS;
      break;
    default:
      // Directories that are not user folders have no answer here; returning also guarantees that
      // `which` is set whenever the lookup below is reached.
      return std::nullopt;
  }
  const char* path = g_get_user_special_dir(which);
  // GLib gives null for a folder that is not configured and owns the string otherwise, so the path
  // is copied.
  if (!path || !*path) return std::nullopt;
  return std::string(path);
}

// The build's own version and the package type a packager recorded
// (-DSHELL_PACKAGE_TYPE=deb); both come from CMake.
#ifndef SHELL_RUNTIME_VERSION
#error "SHELL_RUNTIME_VERSION must be defined by the build"
#endif
#ifndef SHELL_PACKAGE_TYPE
// Without a packager's value the recorded type is empty, which the app module treats as none.
#define SHELL_PACKAGE_TYPE ""
#endif

AppFacts app_facts(const CoreModuleServices& services) {
  const ShellContext& context = services.context;
  return AppFacts{context.package_info.name, context.package_info.version.to_string(), SHELL_RUNTIME_VERSION,
                  context.config.identifier, SHELL_PACKAGE_TYPE};
}

}  // namespace

std::vector<std::unique_ptr<Module>> make_core_modules(CoreModuleServices services) {
  // Shared ownership keeps the table alive as long as one of the modules using it, whatever order
  // they are destroyed in.
  auto resources = std::make_shared<ResourceTable>();
  Bridge& bridge = services.bridge;
  WindowHost& windows = services.windows;
  // Every module of the catalog's list is built here: a value without a
  // case fails the build.
  auto make = [&](ShellModule module) -> std::unique_ptr<Module> {
    switch (module) {
      case ShellModule::kPath:
        // The identifier is captured by value because the function outlives this call. The current
        // directory is read when the function runs, not when the module is made.
        return make_path_module([identifier = services.context.config.identifier] {
          return DirectoryContext{current_directory_env(), identifier, &user_directory};
        });
      case ShellModule::kEvent:
        return make_event_module(bridge);
      case ShellModule::kWindow:
        return make_window_module(windows);
      case ShellModule::kWebview:
        return make_webview_module(windows);
      case ShellModule::kApp:
        // The facts are copied, but the environment record is passed by reference and must outlive
        // the module.
        return make_app_module(app_facts(services), services.environment);
      case ShellModule::kResources:
        return make_resources_module(resources);
      case ShellModule::kImage:
        return make_image_module(resources);
      case ShellModule::kMenu:
        return make_menu_module(resources, windows, bridge);
    }
    // Reached only by a value outside the enumeration, for which behaviour is undefined; each
    // named case returns.
    std::unreachable();
  };
  std::vector<std::unique_ptr<Module>> modules;
  for (ShellModule module : shell_modules()) modules.push_back(make(module));
  return modules;
}

}  // namespace orvalis
