#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvalis {

// What the process was started with, recorded once while the shell is built.
// The arguments are kept as given (GTK has already taken its own options);
// `appimage` tells the app module that this copy runs from a mounted image.
struct EnvironmentRecord {
  std::vector<std::string> arguments;
  std::optional<std::string> appimage;
  std::optional<std::string> appdir;
};

}  // namespace orvalis
