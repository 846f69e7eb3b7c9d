/*
 * Reads typed values out of a call's JSON payload and turns each mismatch into an error that names
 * the field. Construction accepts a map or null and gives an object to search. The readers share
 * one lookup that treats null as absent, so several required readers are just the optional one
 * plus a "missing field" error. Integer readers share one range check, which makes their later
 * narrowing casts lossless.
 */
#include "modules/arguments.hpp"

#include <limits>
#include <utility>

namespace orvalis {

namespace {

std::string in_field(std::string message, std::string_view field) {
  message += " (field `";
  message += field;
  message += "`)";
  return message;
}

// Names the type that was found, not the value, so page data such as a long string is not echoed
// in the message.
std::unexpected<Error> wrong_type(const nlohmann::json& value, std::string_view expected, std::string_view field) {
  return fail(in_field("invalid type: " + json_type_name(value) + ", expected " + std::string(expected), field));
}

std::unexpected<Error> missing(std::string_view field) {
  return fail("missing field `" + std::string(field) + "`");
}

// An integer in [0, max], or the error for the value as found.
Result<std::uint64_t> unsigned_in_range(const nlohmann::json& value, std::uint64_t max, std::string_view expected,
                                        std::string_view field) {
  // The JSON library keeps parsed non-negative integers as unsigned and negative ones as signed,
  // so the two are read separately. With a maximum of 255, 300 gives "invalid value: integer
  // `300`, expected u8".
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > max)
      return fail(
          in_field("invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expected), field));
    return n;
  }
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    // The sign is tested before the cast; otherwise -1 would turn into the largest 64-bit value
    // and the message would depend on the maximum alone.
    if (n < 0 || static_cast<std::uint64_t>(n) > max)
      return fail(
          in_field("invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expected), field));
    return static_cast<std::uint64_t>(n);
  }
  // Floating-point numbers end here too, so 3.0 is a wrong type and not the integer 3.
  return wrong_type(value, expected, field);
}

}  // namespace

std::string json_type_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::string:
      return "string";
    // Both integer storage kinds share a name, since the difference means nothing to the page.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer";
    case nlohmann::json::value_t::number_float:
      return "floating point";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "value";
}

// Copies the JSON, leaving the payload as it was. Raw bytes are refused before std::get, which
// would throw on them.
Result<Arguments> Arguments::from(const CallBody& payload) {
  if (std::holds_alternative<RawBytes>(payload))
    return fail("invalid type: byte array, expected a map of arguments");
  const auto& json = std::get<nlohmann::json>(payload);
  if (json.is_null()) return Arguments(nlohmann::json::object());
  if (!json.is_object()) return fail("invalid type: " + json_type_name(json) + ", expected a map of arguments");
  return Arguments(json);
}

Result<Arguments> Arguments::from(CallBody&& payload) {
  auto* json = std::get_if<nlohmann::json>(&payload);
  // Only a real object is moved out. Null and the error cases go to the copying overload, so both
  // overloads answer alike.
  if (!json || json->is_null() || !json->is_object()) return from(std::as_const(payload));
  return Arguments(std::move(*json));
}

// The pointer refers into this object's own JSON and is valid only while that lives. Null for an
// absent field and for a JSON null, which is what makes the two equal for the readers built on it.
const nlohmann::json* Arguments::find(std::string_view field) const {
  auto it = object_.find(field);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

bool Arguments::has(std::string_view field) const { return find(field) != nullptr; }

Result<void> Arguments::require(std::string_view field) const {
  // Asks the object directly, because find would report a field written as null as absent.
  if (!object_.contains(field)) return missing(field);
  return {};
}

Result<std::optional<std::string>> Arguments::optional_string(std::string_view field) const {
  const auto* value = find(field);
  if (!value) return std::optional<std::string>{};
  if (!value->is_string()) return wrong_type(*value, "a string", field);
  return value->get<std::string>();
}

// The result has two layers: an error for a wrong type, then an empty optional for an absent
// field. The order of the two checks keeps the wrong-type message from being replaced by "missing
// field".
Result<std::string> Arguments::string(std::string_view field) const {
  auto value = optional_string(field);
  if (!value) return std::unexpected(value.error());
  if (!*value) return missing(field);
  return std::move(**value);
}

Result<std::optional<std::uint32_t>> Arguments::optional_u32(std::string_view field) const {
  const auto* value = find(field);
  if (!value) return std::optional<std::uint32_t>{};
  // A value of 4294967295 passes and 4294967296 is refused, so the cast below cannot lose bits.
  auto n = unsigned_in_range(*value, std::numeric_limits<std::uint32_t>::max(), "u32", field);
  if (!n) return std::unexpected(n.error());
  return static_cast<std::uint32_t>(*n);
}

Result<std::uint32_t> Arguments::u32(std::string_view field) const {
  auto value = optional_u32(field);
  if (!value) return std::unexpected(value.error());
  if (!*value) return missing(field);
  return **value;
}

Result<double> Arguments::number(std::string_view field) const {
  const auto* value = find(field);
  if (!value) return missing(field);
  // Integers count as numbers here and are converted to double; a numeric string is refused.
  if (!value->is_number()) return wrong_type(*value, "f64", field);
  return value->get<double>();
}

Result<std::optional<bool>> Arguments::optional_boolean(std::string_view field) const {
  const auto* value = find(field);
  if (!value) return std::optional<bool>{};
  if (!value->is_boolean()) return wrong_type(*value, "a boolean", field);
  return value->get<bool>();
}

Result<bool> Arguments::boolean(std::string_view field) const {
  auto value = optional_boolean(field);
  if (!value) return std::unexpected(value.error());
  if (!*value) return missing(field);
  return **value;
}

// Reads the whole array or fails at the first bad element; no partial list is returned.
Result<RawBytes> Arguments::bytes(std::string_view field) const {
  const auto* value = find(field);
  if (!value) return missing(field);
  if (!value->is_array()) return wrong_type(*value, "a sequence of u8", field);
  RawBytes out;
  out.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    // The index goes into the field name: for [1, 2, 256] in `data`, the error names `data[2]`.
    const std::string element = std::string(field) + "[" + std::to_string(i) + "]";
    auto n = unsigned_in_range((*value)[i], 255, "u8", element);
    if (!n) return std::unexpected(n.error());
    out.push_back(static_cast<std::uint8_t>(*n));
  }
  return out;
}

Result<std::vector<std::string>> Arguments::string_list(std::string_view field) const {
  const auto* value = find(field);
  if (!value) return missing(field);
  if (!value->is_array()) return wrong_type(*value, "a sequence of strings", field);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < value->size(); ++i) {
    const auto& element = (*value)[i];
    // Null gets no special treatment inside a list, so a null element is a wrong type.
    if (!element.is_string())
      return wrong_type(element, "a string", std::string(field) + "[" + std::to_string(i) + "]");
    out.push_back(element.get<std::string>());
  }
  return out;
}

// An empty array gives a present, empty list, while an absent or null field gives nullopt, so a
// caller can tell "none listed" from "not given".
Result<std::optional<std::vector<std::uint32_t>>> Arguments::optional_u32_list(std::string_view field) const {
  const auto* value = find(field);
  if (!value) return std::optional<std::vector<std::uint32_t>>{};
  if (!value->is_array()) return wrong_type(*value, "a sequence of u32", field);
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < value->size(); ++i) {
    const std::string element = std::string(field) + "[" + std::to_string(i) + "]";
    auto n = unsigned_in_range((*value)[i], std::numeric_limits<std::uint32_t>::max(), "u32", element);
    if (!n) return std::unexpected(n.error());
    out.push_back(static_cast<std::uint32_t>(*n));
  }
  return out;
}

Result<std::vector<std::uint32_t>> Arguments::u32_list(std::string_view field) const {
  auto value = optional_u32_list(field);
  if (!value) return std::unexpected(value.error());
  if (!*value) return missing(field);
  return std::move(**value);
}

Result<std::optional<Arguments>> Arguments::optional_object(std::string_view field) const {
  const auto* value = find(field);
  if (!value) return std::optional<Arguments>{};
  if (!value->is_object()) return wrong_type(*value, "a map", field);
  // The nested map is copied, so the result does not depend on this object's lifetime. Errors read
  // from it name only the inner field, without the outer one.
  return std::optional<Arguments>(Arguments(*value));
}

Result<Arguments> Arguments::object(std::string_view field) const {
  auto value = optional_object(field);
  if (!value) return std::unexpected(value.error());
  if (!*value) return missing(field);
  return std::move(**value);
}

}  // namespace orvalis
