#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/module.hpp"

namespace orvalis {

// The start-up description the entry point hands to the shell. This program
// adds nothing of its own (no hooks, menu, tray icon, extra schemes, modules
// or event listeners): the bridge key, the rendered bridge initialisation
// script, and the application's command handler, which is empty here (every
// application command is declined) and only the end-to-end build fills.
struct ShellBuilder {
  std::string bridge_key;
  std::string bridge_init_script;
  std::function<std::unique_ptr<Module>(Bridge&)> application_commands;
};

}  // namespace orvalis
