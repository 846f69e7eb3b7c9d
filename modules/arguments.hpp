#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_call.hpp"
#include "support/error.hpp"

namespace orvalis {

// Reads a command's arguments from its payload, an object of named fields.
// A missing or mistyped field is an error that names it ("missing field
// `label`", "invalid type: string, expected u32 (field `width`)"); the
// optional readers give nullopt only for an absent or null field, never for a
// mistyped one.
class Arguments {
 public:
  // Fails unless the payload is a JSON object (null reads as an empty one).
  static Result<Arguments> from(const CallBody& payload);
  // The same, taking the payload over instead of copying it (payloads run to megabytes).
  static Result<Arguments> from(CallBody&& payload);
  explicit Arguments(nlohmann::json object) : object_(std::move(object)) {}

  Result<std::string> string(std::string_view field) const;
  Result<std::optional<std::string>> optional_string(std::string_view field) const;
  Result<std::uint32_t> u32(std::string_view field) const;
  Result<std::optional<std::uint32_t>> optional_u32(std::string_view field) const;
  Result<double> number(std::string_view field) const;
  Result<bool> boolean(std::string_view field) const;
  Result<std::optional<bool>> optional_boolean(std::string_view field) const;
  // An array of numbers 0-255.
  Result<RawBytes> bytes(std::string_view field) const;
  // An array of strings.
  Result<std::vector<std::string>> string_list(std::string_view field) const;
  // An array of u32.
  Result<std::vector<std::uint32_t>> u32_list(std::string_view field) const;
  Result<std::optional<std::vector<std::uint32_t>>> optional_u32_list(std::string_view field) const;
  // A nested object, read with the same rules.
  Result<Arguments> object(std::string_view field) const;
  Result<std::optional<Arguments>> optional_object(std::string_view field) const;

  // Whether the field is there with a value other than null.
  bool has(std::string_view field) const;
  // Fails with "missing field" unless the field is there, null included
  // (for fields whose null means "none", which must still be written).
  Result<void> require(std::string_view field) const;

 private:
  const nlohmann::json* find(std::string_view field) const;
  nlohmann::json object_;
};

// The serde-like name of a JSON value's type: "string", "boolean", "map"...
std::string json_type_name(const nlohmann::json& value);

}  // namespace orvalis
