#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "support/signal_connection.hpp"

namespace orvalis {

// What the view can do instead of a reload.
struct WebProcessRecovery {
  // Whether reloading the document shown is safe: it came from a plain GET
  // (a reload would send a form again) and is not the shell's own page.
  std::function<bool()> may_reload;
  // Shows the shell's page in place of the document; the argument is the
  // reason, in the product's language.
  std::function<void(std::string reason)> show_instead;
  // Shows the shell's page once the reloads are used up (the page keeps
  // dying); same argument.
  std::function<void(std::string reason)> give_up;
};

// When the web process behind `view` dies (crashed, or killed for its
// memory), the engine keeps showing the dead page's last frame and nothing
// brings it back. This reloads the page that was shown and says so on
// standard error, a bounded number of times (ReloadBudget); past that the
// shell's page takes its place, without retrying, and it says that too. A
// page that may not be reloaded is replaced by the shell's page at once.
// `label` names the web view in those lines.
SignalConnection connect_web_process_watch(WebKitWebView* view, std::string label, WebProcessRecovery recovery);

}  // namespace orvalis
