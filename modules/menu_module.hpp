#pragma once

#include <memory>

#include "bridge/event_sink.hpp"
#include "bridge/module.hpp"
#include "modules/resource_table.hpp"
#include "modules/window_host.hpp"

namespace orvalis {

// "menu": menus and items as resources of the page; shown as a popup at the
// pointer or as the window's menu bar; activations raise the menu event
// (menu_builder.hpp) to the page.
std::unique_ptr<Module> make_menu_module(std::shared_ptr<ResourceTable> resources, WindowHost& windows,
                                         EventSink& events);

}  // namespace orvalis
