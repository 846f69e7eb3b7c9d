#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvalis {

using RawBytes = std::vector<std::uint8_t>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A call's payload: a JSON value, or raw bytes ("application/octet-stream").
using CallBody = std::variant<nlohmann::json, RawBytes>;

// One bridge call as either transport parsed it.
struct BridgeCall {
  std::string command;  // the whole command key, e.g. "plugin:window|inner_size"
  std::uint32_t callback_id = 0;
  std::uint32_t error_id = 0;
  std::string page_url;  // transport A: the engine-set Origin; B: the sending document's address
  CallBody body;
  HeaderList headers;  // A: every request header; B: options.headers
  std::string key;
};

// The first header of that name, compared case-insensitively (ASCII).
const std::string* find_header(const HeaderList& headers, std::string_view name);

}  // namespace orvalis
