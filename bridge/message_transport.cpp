/*
 * Turns one posted text into a bridge call and routes the answer back as a script evaluated in the
 * sending document. A text that fails to parse ends with a console script; one that parses goes to
 * the bridge with a sink holding the call's two reply ids. The reply may come later, so the sink
 * checks again on delivery that the document is still open.
 */
#include "bridge/message_transport.hpp"

#include <memory>
#include <utility>

#include "bridge/command_catalog.hpp"
#include "bridge/reply_forms.hpp"
#include "bridge/transport_b.hpp"

namespace orvalis {
namespace {

// Transport B's reply: an evaluated script, or a channel, into the sending
// document; dropped when that document has gone.
class MessageReplySink final : public ReplySink {
 public:
  MessageReplySink(Bridge& bridge, DocumentId document, std::uint32_t callback, std::uint32_t error, bool direct)
      : bridge_(bridge), document_(document), callback_(callback), error_(error), direct_(direct) {}

  void deliver(BridgeReply reply) override {
    if (!bridge_.is_open(document_)) return;
    auto store = [this](ChannelData data) { return bridge_.channels().store(document_, std::move(data)); };
    bridge_.evaluate_in(document_, message_reply_script(std::move(reply), callback_, error_, direct_, store));
  }

 private:
  // Held by reference, so the bridge must outlive each sink that still waits for its reply.
  Bridge& bridge_;
  DocumentId document_;
  std::uint32_t callback_, error_;
  bool direct_;
};

}  // namespace

void handle_script_message(Bridge& bridge, DocumentId document, std::string_view text) {
  handle_parsed_message(bridge, document, parse_script_message(text));
}

void handle_parsed_message(Bridge& bridge, DocumentId document, std::expected<MessageCall, std::string> parsed) {
  if (!parsed) {
    bridge.evaluate_in(document, console_error_script(parsed.error()));
    return;
  }
  BridgeCall& call = parsed->call;
  const bool direct = call.command != kChannelFetchCommand && !parsed->custom_protocol_blocked;
  // The ids are copied into the sink before the next line moves the call away; in the other order
  // they would be read from a moved-from call.
  auto sink = std::make_unique<MessageReplySink>(bridge, document, call.callback_id, call.error_id, direct);
  bridge.handle(std::move(call), document, std::move(sink));
}

}  // namespace orvalis
