#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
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
  // Transport A: the engine-set Origin. Empty for transport B, whose messages
  // carry no sender: the bridge takes the sending document's address.
  std::string page_url;
  // Transport B: the origin the page-side bridge read when its document
  // started (none when the message has no such text). It can only make a
  // call remote: the page URL still classifies it.
  std::optional<std::string> document_origin;
  CallBody body;
  // Set by a transport that reads the body only once the call is known to
  // need it (`body` is empty until then): the body, or the text of why it
  // cannot be had. The bridge calls it at most once, before the reply sink
  // is used.
  std::function<std::expected<CallBody, std::string>()> read_body;
  HeaderList headers;  // A: every request header; B: options.headers
  std::string key;
};

}  // namespace orvalis
