#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/module.hpp"

namespace orvalis {

inline constexpr std::string_view kChannelModuleName = "__SHELL_CHANNEL__";

// The shell's built-in modules 1-8 in registration order: path, event,
// window, webview, app, resources, image, menu.
std::vector<std::unique_ptr<Module>> make_core_modules();

// Module 9, registered after the shared state is in place: hands queued
// channel data to pages.
std::unique_ptr<Module> make_channel_module();

}  // namespace orvalis
