#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/module.hpp"
#include "modules/window_host.hpp"

namespace orvalis {

// Application commands of the end-to-end build only (never the shipped one):
//   "__e2e_echo"        replies with its payload (bytes as bytes);
//   "__e2e_received"    replies {kind: "raw"|"json", contentType, value}: how
//                       the payload arrived (contentType is the request's
//                       Content-Type header, null without one; a raw value
//                       as an array of numbers);
//   "__e2e_echo_later"  {delay_ms, value}: replies with value from another
//                       thread after the delay;
//   "__e2e_channel"     {channel: "__CHANNEL__:<id>", messages: [values]}:
//                       sends each value on the page's channel, replies null;
//   "__e2e_mark"        counts the call; "__e2e_marks" replies with the count
//                       (a remote page's marks are refused, so never counted).
//   "__e2e_bridge_key"  replies with the bridge key, so a test can post
//                       messages the page-side bridge would never build (a
//                       local page's call only: it has every right anyway).
//   "__e2e_zoom_level"  the engine's zoom level of the calling web view (only
//                       when `windows` is given; it gives the shell once built).
//   "__e2e_window_keys" {findBar: {open, status}, focus: "view"|"find"|"other",
//                       loading} of the calling window: what the operator's
//                       keys did there (only when `windows` is given).
// Every other application command is declined, as in the shipped build.
std::unique_ptr<Module> make_e2e_commands(Bridge& bridge, std::string bridge_key,
                                          std::function<WindowHost*()> windows = {});

}  // namespace orvalis
