#pragma once

#include <memory>

#include "bridge/bridge.hpp"
#include "bridge/module.hpp"

namespace orvalis {

// Application commands of the benchmark build only (tramonte-orvalis-bench-bridge):
// a sink, and replies of a requested size as raw bytes, as JSON and through a
// page channel. The shipped program has no application commands.
std::unique_ptr<Module> make_bench_commands(Bridge& bridge);

}  // namespace orvalis
