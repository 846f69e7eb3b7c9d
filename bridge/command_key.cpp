/*
 * Splits a command key into views of the caller's string, which must outlive the result;
 * "plugin:path" without a bar gives module "path" and an empty command.
 */
#include "bridge/command_key.hpp"

namespace orvalis {

CommandKey split_command_key(std::string_view key) {
  if (!key.starts_with(kModuleCommandPrefix)) return CommandKey{};
  const std::string_view rest = key.substr(kModuleCommandPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return CommandKey{true, rest, {}};
  const std::string_view after = rest.substr(bar + 1);
  return CommandKey{true, rest.substr(0, bar), after.substr(0, after.find('|'))};
}

}  // namespace orvalis
