#pragma once

#include <string>

namespace orvalis {

// The start-up description the entry point hands to the shell. This program
// adds nothing of its own: no application commands, hooks, menu, tray icon,
// extra schemes, modules or event listeners; only the bridge key and the
// rendered bridge initialisation script are set.
struct ShellBuilder {
  std::string bridge_key;
  std::string bridge_init_script;
};

}  // namespace orvalis
