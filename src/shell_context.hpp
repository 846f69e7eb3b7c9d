#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/permission_policy.hpp"
#include "config/app_config.hpp"
#include "content/asset_provider.hpp"
#include "content/default_window_icon.hpp"
#include "src/semver.hpp"

namespace orvalis {

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// Everything fixed at build time, handed to the shell once and kept
// unchanged until the process ends.
struct ShellContext {
  AppConfig config;
  std::unique_ptr<AssetProvider> assets;
  std::optional<IconImage> default_window_icon;  // pixels borrowed from static data
  PackageInfo package_info;
  PermissionPolicy permissions;
};

// Builds the record from the compiled-in constants.
Result<ShellContext> assemble_context();

// Runs assemble_context on a thread with an 8 MiB stack while the caller
// waits. Failing to start the thread, or to assemble, is fatal.
std::unique_ptr<ShellContext> assemble_context_on_thread();

}  // namespace orvalis
