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

// Parses one JSON value from a page. Errors are the parser's own message, or
// the nesting limit's.
std::expected<nlohmann::json, std::string> parse_json_input(std::string_view text);

// Serialises without throwing on invalid UTF-8 (replaced by U+FFFD); for
// values the shell made itself, such as error texts from system names.
std::string dump_lossy(const nlohmann::json& value);

}  // namespace orvalis
