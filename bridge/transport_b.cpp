#include "bridge/transport_b.hpp"

#include <cstdint>

#include "bridge/json_input.hpp"

namespace orvalis {
namespace {

using nlohmann::json;

std::string missing(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string invalid(std::string_view field, std::string_view expected, const json& value) {
  return "invalid type for `" + std::string(field) + "`: expected " + std::string(expected) + ", found " +
         value.type_name();
}

std::expected<std::string, std::string> text_field(const json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end()) return std::unexpected(missing(name));
  if (!it->is_string()) return std::unexpected(invalid(name, "a string", *it));
  return it->get<std::string>();
}

std::expected<std::uint32_t, std::string> id_field(const json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end()) return std::unexpected(missing(name));
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(value);
    return std::unexpected("invalid value for `" + std::string(name) + "`: " + std::to_string(value) +
                           " is larger than an unsigned 32-bit number");
  }
  if (it->is_number_integer()) {
    return std::unexpected("invalid value for `" + std::string(name) + "`: " + it->dump() +
                           " is not an unsigned 32-bit number");
  }
  return std::unexpected(invalid(name, "an unsigned 32-bit number", *it));
}

}  // namespace

std::expected<MessageCall, std::string> parse_script_message(std::string_view text) {
  auto parsed = parse_json_input(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  json& object = *parsed;
  if (!object.is_object())
    return std::unexpected(std::string("invalid type: expected an object, found ") + object.type_name());

  MessageCall out;
  BridgeCall& call = out.call;
  auto cmd = text_field(object, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  call.command = std::move(*cmd);
  auto callback = id_field(object, "callback");
  if (!callback) return std::unexpected(callback.error());
  call.callback_id = *callback;
  auto error = id_field(object, "error");
  if (!error) return std::unexpected(error.error());
  call.error_id = *error;

  if (auto options = object.find("options"); options != object.end() && !options->is_null()) {
    if (!options->is_object()) return std::unexpected(invalid("options", "an object", *options));
    if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object())
        return std::unexpected(invalid("options.headers", "a map of text to text", *headers));
      for (auto& [name, value] : headers->items()) {
        if (!value.is_string()) return std::unexpected(invalid("options.headers." + name, "a string", value));
        call.headers.emplace_back(name, value.get<std::string>());
      }
    }
    if (auto blocked = options->find("customProtocolIpcBlocked");
        blocked != options->end() && !blocked->is_null()) {
      if (!blocked->is_boolean())
        return std::unexpected(invalid("options.customProtocolIpcBlocked", "a boolean", *blocked));
      out.custom_protocol_blocked = blocked->get<bool>();
    }
  }

  auto key = text_field(object, "__SHELL_INVOKE_KEY__");
  if (!key) return std::unexpected(key.error());
  call.key = std::move(*key);

  auto payload = object.find("payload");
  call.body = payload == object.end() ? json(nullptr) : std::move(*payload);
  return out;
}

}  // namespace orvalis
