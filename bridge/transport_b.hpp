#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "bridge/bridge_call.hpp"

namespace orvalis {

// A script message parsed into a call. The page URL is the sending
// document's address, which the message does not carry: the receiver fills it in.
struct MessageCall {
  BridgeCall call;                       // body: the payload as JSON
  bool custom_protocol_blocked = false;  // options.customProtocolIpcBlocked
};

// Parses the text a page posted to the "ipc" message handler: a JSON object
// with cmd (text), callback and error (unsigned 32-bit), payload (any value;
// null when absent), options (optional: headers, a map of text to text;
// customProtocolIpcBlocked, a boolean), __SHELL_INVOKE_KEY__ (text) and
// __SHELL_DOCUMENT_ORIGIN__ (the sending document's origin; anything but text
// is taken as none, never an error). Other members are ignored. An error is
// the text the page's console receives.
// The envelope is read from the checked text without a tree; the payload
// becomes a value through the call's read_body (its body stays null; absent:
// no reader, the body is null). `capacity`: the bytes readable from text.data(),
// when known (see kJsonReadPadding).
std::expected<MessageCall, std::string> parse_script_message(std::string_view text, std::size_t capacity = 0);

}  // namespace orvalis
