#pragma once

#include <optional>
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

// The command modules the shell itself carries (it has no tray module), in
// registration order, which is also the order of their initialisation. Each
// module is built for its value and takes its name from the catalog, so the
// names are written only there.
enum class ShellModule { kPath, kEvent, kWindow, kWebview, kApp, kResources, kImage, kMenu };
std::span<const ShellModule> shell_modules();
// Its name in command keys ("window").
std::string_view module_name(ShellModule module);
// The shell's module of that name, if it has one.
std::optional<ShellModule> shell_module_named(std::string_view name);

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
