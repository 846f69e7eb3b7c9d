#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/module.hpp"

namespace orvalis {

struct AppFacts {
  std::string name;            // the product name
  std::string version;         // the application's version
  std::string shell_version;   // the version of the shell runtime itself
  std::string identifier;      // the application identifier
  // How the running copy was installed: "appimage" when started from one,
  // else the package type the build recorded, else nullopt.
  std::optional<std::string> bundle_type;
};

// "app": what the application is, and the page's application-event listeners.
std::unique_ptr<Module> make_app_module(AppFacts facts);

// "appimage" when APPIMAGE is set, else the build's recorded package type
// (empty for none).
std::optional<std::string> detect_bundle_type(const std::optional<std::string>& appimage,
                                              std::string_view recorded_package_type);

}  // namespace orvalis
