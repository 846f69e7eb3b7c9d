#pragma once

#include <memory>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/module.hpp"
#include "modules/window_host.hpp"
#include "src/environment_record.hpp"

namespace orvalis {

struct ShellContext;

// What the core modules need from the shell. The references outlive the
// modules.
struct CoreModuleServices {
  Bridge& bridge;  // supplies the "event" module; events reach pages through it
  WindowHost& windows;
  const ShellContext& context;
  // The shell's record; it is filled in after the modules are made, so they
  // read it when called, never while being built.
  const EnvironmentRecord& environment;
};

// The shell's own command modules in registration order (the module table of
// bridge/command_catalog): the bridge supplies "event"; the others are built here.
std::vector<std::unique_ptr<Module>> make_core_modules(CoreModuleServices services);

}  // namespace orvalis
