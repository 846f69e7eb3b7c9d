#pragma once

#include <memory>

#include "bridge/bridge.hpp"
#include "bridge/module.hpp"

namespace orvalis {

// Application commands of the end-to-end build only (never the shipped one):
//   "__e2e_echo"        replies with its payload (bytes as bytes);
//   "__e2e_echo_later"  {delay_ms, value}: replies with value from another
//                       thread after the delay;
//   "__e2e_channel"     {channel: "__CHANNEL__:<id>", messages: [values]}:
//                       sends each value on the page's channel, replies null;
//   "__e2e_mark"        counts the call; "__e2e_marks" replies with the count
//                       (a remote page's marks are refused, so never counted).
// Every other application command is declined, as in the shipped build.
std::unique_ptr<Module> make_e2e_commands(Bridge& bridge);

}  // namespace orvalis
