// Script messages, the text a page posts to the "ipc" message handler.
//
// Property: a message is taken exactly when it is a JSON object (nested no
// deeper than the bridge's limit) whose cmd and __SHELL_INVOKE_KEY__ are
// texts, whose callback and error are unsigned 32-bit numbers, and whose
// options, when present, is an object with a text-to-text headers map and a
// boolean customProtocolIpcBlocked. The call then holds exactly those
// members (payload null when absent) and the claimed origin exactly when
// __SHELL_DOCUMENT_ORIGIN__ is text; otherwise the error text is non-empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/json_input.hpp"
#include "bridge/transport_b.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;
using nlohmann::json;

namespace {

bool is_u32(const json& value) { return value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFull; }

bool absent_or_null(const json& object, const char* name) {
  return !object.contains(name) || object.at(name).is_null();
}

// The members' rules, written from the message format.
bool acceptable(const json& message) {
  if (!message.is_object()) return false;
  if (!message.contains("cmd") || !message["cmd"].is_string()) return false;
  if (!message.contains("callback") || !is_u32(message["callback"])) return false;
  if (!message.contains("error") || !is_u32(message["error"])) return false;
  if (!message.contains("__SHELL_INVOKE_KEY__") || !message["__SHELL_INVOKE_KEY__"].is_string()) return false;
  if (absent_or_null(message, "options")) return true;
  const json& options = message["options"];
  if (!options.is_object()) return false;
  if (!absent_or_null(options, "headers")) {
    if (!options["headers"].is_object()) return false;
    for (const auto& [name, value] : options["headers"].items())
      if (!value.is_string()) return false;
  }
  return absent_or_null(options, "customProtocolIpcBlocked") || options["customProtocolIpcBlocked"].is_boolean();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_script_message(text);
  const auto value = parse_json_input(text);
  const bool expected = value && acceptable(*value);
  require(parsed.has_value() == expected, "a message is taken exactly when its members follow the format");
  if (!parsed) {
    require(!parsed.error().empty(), "a refused message says why");
    return 0;
  }
  const json& message = *value;
  const BridgeCall& call = parsed->call;
  require(call.command == message["cmd"].get<std::string>(), "the command is cmd");
  require(call.key == message["__SHELL_INVOKE_KEY__"].get<std::string>(), "the key is __SHELL_INVOKE_KEY__");
  require(call.callback_id == message["callback"].get<std::uint64_t>(), "the callback id is callback");
  require(call.error_id == message["error"].get<std::uint64_t>(), "the error id is error");
  const json payload = message.contains("payload") ? message["payload"] : json(nullptr);
  const json body = call.read_body ? std::get<json>(*call.read_body()) : std::get<json>(call.body);
  require(body == payload, "the body is the payload, null when absent");
  const json claimed =
      message.contains("__SHELL_DOCUMENT_ORIGIN__") ? message["__SHELL_DOCUMENT_ORIGIN__"] : json();
  require(claimed.is_string() ? call.document_origin == claimed.get<std::string>() : !call.document_origin,
          "the claimed origin is __SHELL_DOCUMENT_ORIGIN__ when it is text, else none");

  HeaderList headers;
  bool blocked = false;
  if (!absent_or_null(message, "options")) {
    const json& options = message["options"];
    if (!absent_or_null(options, "headers"))
      for (const auto& [name, item] : options["headers"].items())
        headers.emplace_back(name, item.get<std::string>());
    if (!absent_or_null(options, "customProtocolIpcBlocked"))
      blocked = options["customProtocolIpcBlocked"].get<bool>();
  }
  require(call.headers == headers, "the headers are options.headers");
  require(parsed->custom_protocol_blocked == blocked, "the blocked flag is options.customProtocolIpcBlocked");
  return 0;
}
