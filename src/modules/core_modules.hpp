#pragma once

#include <memory>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/module.hpp"

namespace orvalis {

// The shell's own command modules in registration order (the module table of
// bridge/command_catalog): the bridge supplies "event"; the others are built here.
std::vector<std::unique_ptr<Module>> make_core_modules(Bridge& bridge);

}  // namespace orvalis
