#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace orvalis {

// Nesting deeper than this is refused: later steps (serialising a reply,
// walking a payload) recurse once per level.
inline constexpr int kMaxJsonDepth = 512;

// Spare bytes after a text that let the parser read it in place: a caller
// whose buffer has this much capacity beyond the text passes that capacity
// and saves a copy of the text.
inline constexpr std::size_t kJsonReadPadding = 64;

// Parses one JSON value from a page. Accepts every text JSON.stringify
// writes: an escaped lone surrogate ("\ud800", half of a cut emoji) arrives
// as U+FFFD. Errors are the parser's own message, or the nesting limit's.
// `capacity`: the bytes readable from text.data(), when the caller knows it.
std::expected<nlohmann::json, std::string> parse_json_input(std::string_view text, std::size_t capacity = 0);

// The JSON text of a value, as nlohmann's dump() writes it (same escapes,
// same order), without its byte-by-byte string loop; throws dump()'s
// type_error for a string that is not UTF-8.
std::string write_json(const nlohmann::json& value);

// Serialises without throwing on invalid UTF-8 (replaced by U+FFFD); for
// values the shell made itself, such as error texts from system names.
std::string dump_lossy(const nlohmann::json& value);

}  // namespace orvalis
