#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "support/signal_connection.hpp"

namespace orvalis {

// When the web process behind `view` dies (crashed, or killed for its
// memory), the engine keeps showing the dead page's last frame and nothing
// brings it back. This reloads the page that was shown and says so on
// standard error, a bounded number of times (ReloadBudget); past that it
// leaves the view as the engine left it and says that too. `label` names
// the web view in those lines.
SignalConnection connect_web_process_watch(WebKitWebView* view, std::string label);

}  // namespace orvalis
