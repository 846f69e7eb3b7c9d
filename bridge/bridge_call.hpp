#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/http_message.hpp"

namespace orvalis {

using RawBytes = std::vector<std::uint8_t>;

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

}  // namespace orvalis
