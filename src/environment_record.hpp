#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvalis {

// Recorded while the shell is built; the program's own code interprets none of it.
struct EnvironmentRecord {
  std::vector<std::string> arguments;
  std::optional<std::string> appimage;
  std::optional<std::string> appdir;
};

}  // namespace orvalis
