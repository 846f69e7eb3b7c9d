#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/module.hpp"
#include "src/environment_record.hpp"

namespace orvalis {

struct AppFacts {
  std::string name;           // the product name
  std::string version;        // the application's version
  std::string shell_version;  // the version of the shell runtime itself
  std::string identifier;     // the application identifier
  std::string package_type;   // what a packager recorded at build time, or ""
};

// "app": what the application is, and the page's application-event listeners.
// The bundle type is read from `environment` when asked, so the record must
// outlive the module.
std::unique_ptr<Module> make_app_module(AppFacts facts, const EnvironmentRecord& environment);

// "appimage" when APPIMAGE is set, else the build's recorded package type
// (empty for none).
std::optional<std::string> detect_bundle_type(const std::optional<std::string>& appimage,
                                              std::string_view recorded_package_type);

}  // namespace orvalis
