#pragma once

#include <memory>

#include "bridge/module.hpp"

namespace orvalis {

class Bridge;

// "event": listen, unlisten, emit and emit_to between pages and the shell.
std::unique_ptr<Module> make_event_module(Bridge& bridge);

// The channel module: its "fetch" command hands stored channel data to the
// document it was sent to.
std::unique_ptr<Module> make_channel_module(Bridge& bridge);

}  // namespace orvalis
