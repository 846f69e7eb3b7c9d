#pragma once

#include <string_view>

namespace orvalis {

// A command key split into its parts. Views into the key.
struct CommandKey {
  bool is_module_command = false;  // begins with "plugin:" (case-sensitive)
  std::string_view module_name;    // after the prefix, up to the first "|"
  std::string_view command_name;   // after that "|", up to the next "|" or the end; empty without "|"
};

inline constexpr std::string_view kModuleCommandPrefix = "plugin:";

CommandKey split_command_key(std::string_view key);

}  // namespace orvalis
