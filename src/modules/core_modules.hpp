#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/event_sink.hpp"
#include "bridge/module.hpp"
#include "src/modules/window_host.hpp"

namespace orvalis {

inline constexpr std::string_view kChannelModuleName = "__SHELL_CHANNEL__";

struct ShellContext;

// What the core modules need from the shell. The references outlive the
// modules.
struct CoreModuleServices {
  WindowHost& windows;
  EventSink& events;
  const ShellContext& context;
  std::optional<std::string> appimage;  // APPIMAGE, when the shell runs from one
  // The "event" module is the bridge's (it owns the listener registry); it
  // takes its place in the order here.
  std::unique_ptr<Module> event_module;
};

// The shell's built-in modules 1-8 in registration order: path, event,
// window, webview, app, resources, image, menu.
std::vector<std::unique_ptr<Module>> make_core_modules(CoreModuleServices services);

// Module 9, registered after the shared state is in place: hands queued
// channel data to pages.
std::unique_ptr<Module> make_channel_module();

}  // namespace orvalis
