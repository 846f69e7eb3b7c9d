#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/module.hpp"
#include "src/modules/window_host.hpp"

namespace orvalis {

struct ShellContext;

// What the core modules need from the shell. The references outlive the
// modules.
struct CoreModuleServices {
  Bridge& bridge;  // supplies the "event" module; events reach pages through it
  WindowHost& windows;
  const ShellContext& context;
  std::optional<std::string> appimage;  // APPIMAGE, when the shell runs from one
};

// The shell's own command modules in registration order (the module table of
// bridge/command_catalog): the bridge supplies "event"; the others are built here.
std::vector<std::unique_ptr<Module>> make_core_modules(CoreModuleServices services);

}  // namespace orvalis
