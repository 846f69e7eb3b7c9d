#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orvalis {

// One command module's vocabulary: the commands its default set allows, in
// the set's stored order, then the commands no default set names.
struct ModuleCommands {
  std::string_view name;  // as written in command keys: "window"
  std::span<const std::string_view> granted;
  std::span<const std::string_view> others;
};

// The nine command modules, in the order the "core" default set lists them.
// Everything else the permission policy holds is derived from this table.
std::span<const ModuleCommands> command_catalog();

// The modules the shell itself carries, in registration order (also the
// order of their initialisation and page scripts): names from the catalog
// above; the shell has no tray module.
std::span<const std::string_view> shell_module_order();

// The bridge's own module that hands channel data to pages; registered after
// the shell's modules, with its one command.
inline constexpr std::string_view kChannelModuleName = "__SHELL_CHANNEL__";
inline constexpr std::string_view kChannelFetchName = "fetch";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__SHELL_CHANNEL__|fetch";
static_assert(kChannelFetchCommand.substr(7, kChannelModuleName.size()) == kChannelModuleName &&
              kChannelFetchCommand.substr(8 + kChannelModuleName.size()) == kChannelFetchName);

// "core:" + module name.
std::string module_key(std::string_view module_name);

// "plugin:" + module name + "|" + command name.
std::string command_key(std::string_view module_name, std::string_view command);

// "allow-"/"deny-" + the command name with each "_" turned into "-".
std::string allow_permission_id(std::string_view command);
std::string deny_permission_id(std::string_view command);

}  // namespace orvalis
