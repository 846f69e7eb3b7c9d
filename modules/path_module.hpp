#pragma once

#include <memory>

#include "bridge/module.hpp"
#include "modules/path_rules.hpp"

namespace orvalis {

// "path": POSIX path operations and the well-known directories.
// `directories` reads the environment at call time.
std::unique_ptr<Module> make_path_module(std::function<DirectoryContext()> directories);

}  // namespace orvalis
