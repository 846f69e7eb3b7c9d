#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "bridge/bridge.hpp"
#include "bridge/transport_b.hpp"

namespace orvalis {

// Transport B up to the bridge: a text message posted to the "ipc" handler
// while `document` was shown (messages carry no sender) is parsed, an
// unparsable one reported in that document's console and dropped, and the
// call handed to the bridge with a sink that answers by an evaluated script
// or a channel into the same document. Main thread.
void handle_script_message(Bridge& bridge, DocumentId document, std::string_view text);

// The same for a message already parsed (by parse_script_message).
void handle_parsed_message(Bridge& bridge, DocumentId document, std::expected<MessageCall, std::string> parsed);

}  // namespace orvalis
