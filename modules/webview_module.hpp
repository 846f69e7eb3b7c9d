#pragma once

#include <memory>

#include "bridge/module.hpp"
#include "modules/window_host.hpp"

namespace orvalis {

// "webview": the web views of the shell's windows, their place and size
// (physical pixels), and the developer tools where they are on.
std::unique_ptr<Module> make_webview_module(WindowHost& windows);

}  // namespace orvalis
