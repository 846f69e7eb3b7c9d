#pragma once

#include <memory>

#include "bridge/module.hpp"
#include "modules/window_host.hpp"

namespace orvalis {

// "window": facts about the real windows (physical pixels), the maximise
// toggle of the drag regions, and close/destroy/start_dragging for a policy
// that grants them.
std::unique_ptr<Module> make_window_module(WindowHost& windows);

}  // namespace orvalis
