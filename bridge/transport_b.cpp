/*
 * Reads a call from the JSON text of a script message. parse_script_message first gathers the
 * members it knows in an Envelope, then checks them in a fixed order and copies the command, ids,
 * headers and key into the MessageCall. The first failure returns its text and no call. The
 * payload is left in the parsed document, which read_body keeps alive and converts when it is run.
 * The key is only copied here, not compared.
 */
#include "bridge/transport_b.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "bridge/json_dom.hpp"
#include "bridge/json_input.hpp"

namespace orvalis {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

std::string missing(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string invalid(std::string_view field, std::string_view expected, element value) {
  return "invalid type for `" + std::string(field) + "`: expected " + std::string(expected) + ", found " +
         dom_type_name(value);
}

// The envelope's members, read in one pass over the object; a repeated name
// keeps its last value.
struct Envelope {
  // Elements point into the parsed document and are usable only while it lives. An empty optional
  // means the member was absent; a JSON null is a present element.
  std::optional<element> cmd, callback, error, options, payload, key, document_origin;
};

std::expected<std::string, std::string> text_field(const std::optional<element>& value, std::string_view name) {
  if (!value) return std::unexpected(missing(name));
  // A null counts as a wrong type, not as a missing field. The test must come before value_unsafe,
  // which does not check for an error.
  if (!value->is_string()) return std::unexpected(invalid(name, "a string", *value));
  return std::string(value->get_string().value_unsafe());
}

std::expected<std::uint32_t, std::string> id_field(const std::optional<element>& value, std::string_view name) {
  if (!value) return std::unexpected(missing(name));
  const element_type type = value->type();
  // simdjson reports an integer as INT64 when it fits and as UINT64 only above that range. An
  // ordinary id such as 7 therefore arrives signed, and a UINT64 always ends in the range error
  // below.
  if (type == element_type::UINT64 || (type == element_type::INT64 && value->get_int64().value_unsafe() >= 0)) {
    const std::uint64_t n = type == element_type::UINT64
                                ? value->get_uint64().value_unsafe()
                                : static_cast<std::uint64_t>(value->get_int64().value_unsafe());
    if (n <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(n);
    return std::unexpected("invalid value for `" + std::string(name) + "`: " + std::to_string(n) +
                           " is larger than an unsigned 32-bit number");
  }
  // Only negative numbers get here, so -1 is named in the message. A number with a fraction, even
  // 1.0, is a double and falls through to the type error.
  if (type == element_type::INT64) {
    return std::unexpected("invalid value for `" + std::string(name) + "`: " +
                           std::to_string(value->get_int64().value_unsafe()) + " is not an unsigned 32-bit number");
  }
  return std::unexpected(invalid(name, "an unsigned 32-bit number", *value));
}

}  // namespace

std::expected<MessageCall, std::string> parse_script_message(std::string_view text, std::size_t capacity) {
  auto dom = JsonDom::parse(text, capacity);
  if (!dom) return std::unexpected(std::move(dom.error()));
  const element root = dom->root();
  if (!root.is_object())
    return std::unexpected(std::string("invalid type: expected an object, found ") + dom_type_name(root));

  Envelope envelope;
  // Values are not checked during this pass and unknown names are skipped, so the error reported
  // depends on the order of the checks below, not on the order of the message.
  for (auto [name, value] : simdjson::dom::object(root)) {
    if (name == "cmd")
      envelope.cmd = value;
    else if (name == "callback")
      envelope.callback = value;
    else if (name == "error")
      envelope.error = value;
    else if (name == "options")
      envelope.options = value;
    else if (name == "payload")
      envelope.payload = value;
    else if (name == "__SHELL_INVOKE_KEY__")
      envelope.key = value;
    else if (name == "__SHELL_DOCUMENT_ORIGIN__")
      envelope.document_origin = value;
  }

  MessageCall out;
  BridgeCall& call = out.call;
  // With several bad fields the first in this order is reported: cmd, callback, error, options,
  // key. A message without cmd and key gives "missing field `cmd`".
  auto cmd = text_field(envelope.cmd, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  call.command = std::move(*cmd);
  auto callback = id_field(envelope.callback, "callback");
  if (!callback) return std::unexpected(callback.error());
  call.callback_id = *callback;
  auto error = id_field(envelope.error, "error");
  if (!error) return std::unexpected(error.error());
  call.error_id = *error;

  // Absent or null options leave the headers empty and custom_protocol_blocked at its default; the
  // same holds for each of the two members when it is null.
  if (envelope.options && !envelope.options->is_null()) {
    if (!envelope.options->is_object()) return std::unexpected(invalid("options", "an object", *envelope.options));
    std::optional<element> headers, blocked;
    for (auto [name, value] : simdjson::dom::object(*envelope.options)) {
      if (name == "headers")
        headers = value;
      else if (name == "customProtocolIpcBlocked")
        blocked = value;
    }
    if (headers && !headers->is_null()) {
      if (!headers->is_object())
        return std::unexpected(invalid("options.headers", "a map of text to text", *headers));
      // By name, the last of a repeated one kept.
      std::map<std::string, std::string, std::less<>> by_name;
      for (auto [name, value] : simdjson::dom::object(*headers)) {
        // One value that is not a string refuses the whole message, and the error names that
        // header.
        if (!value.is_string())
          return std::unexpected(invalid("options.headers." + std::string(name), "a string", value));
        by_name.insert_or_assign(std::string(name), std::string(value.get_string().value_unsafe()));
      }
      // The map hands the headers over sorted by name, not in message order. Names that differ
      // only in case remain separate entries.
      for (auto& [name, value] : by_name) call.headers.emplace_back(name, std::move(value));
    }
    if (blocked && !blocked->is_null()) {
      if (!blocked->is_bool())
        return std::unexpected(invalid("options.customProtocolIpcBlocked", "a boolean", *blocked));
      out.custom_protocol_blocked = blocked->get_bool().value_unsafe();
    }
  }

  auto key = text_field(envelope.key, "__SHELL_INVOKE_KEY__");
  if (!key) return std::unexpected(key.error());
  call.key = std::move(*key);
  // Anything but text claims no origin: the call cannot be local.
  if (envelope.document_origin && envelope.document_origin->is_string())
    call.document_origin = std::string(envelope.document_origin->get_string().value_unsafe());

  // The payload becomes a value only when dispatch needs it: a dropped or
  // refused message (a flood with a wrong key) never pays for its tree.
  call.body = nlohmann::json(nullptr);
  // Without a payload the null body stands and read_body is not set here; an explicit null payload
  // does set it.
  if (envelope.payload) {
    // The payload element points into the document, so the closure has to own it, and a shared
    // pointer keeps the closure copyable. dom is empty after this move, so the other fields must
    // have been read before it. The element was taken before the move, so this relies on JsonDom
    // keeping its data in place when moved.
    auto held = std::make_shared<JsonDom>(std::move(*dom));
    call.read_body = [held, payload = *envelope.payload]() -> std::expected<CallBody, std::string> {
      // The tree is built anew on each run. Malformed JSON has already been refused by the parse
      // above, so no error is returned here.
      return CallBody{to_json(payload)};
    };
  }
  return out;
}

}  // namespace orvalis
