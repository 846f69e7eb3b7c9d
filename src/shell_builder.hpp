#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/module.hpp"

namespace orvalis {

// The start-up description the entry point hands to the shell: the bridge
// key, the bridge initialisation script rendered with it, and the handler of
// application commands. The shipped shell has no application commands (an
// empty handler declines them all); the end-to-end builds fill it.
struct ShellBuilder {
  std::string bridge_key;
  std::string bridge_init_script;
  std::function<std::unique_ptr<Module>(Bridge&)> application_commands;
};

// A fresh key and the script rendered with it. Without a random source there
// is no key, and start-up ends with the failure report.
ShellBuilder make_shell_builder();

}  // namespace orvalis
