#pragma once

#include <webkit2/webkit2.h>

#include <optional>

#include "config/window_definition.hpp"
#include "support/signal_connection.hpp"

namespace orvalis {

// The engine answers a failed main-frame load with its message in black on
// the view's background colour, which cannot be read on a dark window. This
// takes over the engine's error-page hook and shows the same message, in the
// same place and in the same way, in a colour that reads on `background`.
// Loads for which the engine shows no page (cancelled, turned into a
// download) are left to it. Nothing else about the failed load changes.
SignalConnection connect_load_failure_page(WebKitWebView* view, std::optional<Color> background);

}  // namespace orvalis
