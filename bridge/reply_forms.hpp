#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/reply.hpp"

namespace orvalis {

// Raw channel data shorter than this goes inline as an ArrayBuffer literal.
inline constexpr std::size_t kInlineRawLimit = 1024;
// JSON channel data of at most this many bytes goes inline.
inline constexpr std::size_t kInlineJsonMax = 8191;
// JSON text longer than this (an object or array) is written as JSON.parse('…').
inline constexpr std::size_t kJsonParseFormAbove = 10240;
// A JSON.parse form reaching this length is not written (no engine string holds it).
inline constexpr std::size_t kScriptStringLimit = (std::size_t{1} << 30) - 2;

// Data held for a page to fetch over the channel-fetch command: JSON text or bytes.
using ChannelData = std::variant<OkJson, OkRaw>;

// "window.__SHELL_INTERNALS__.runCallback(<id>, <data>)".
std::string callback_script(std::uint32_t id, std::string_view data);

// How JSON text is written as the data of a callback form: plain, or, when
// longer than 10240 bytes and an object or array, as JSON.parse('…') with each
// backslash and single quote escaped (unless the form would reach `limit`
// characters; the limit is a parameter only so that tests can lower it).
std::string callback_data(std::string_view json_text, std::size_t limit = kScriptStringLimit);

// Bytes as a JSON array of numbers: "[1,2,3]".
std::string bytes_as_json_array(std::span<const std::uint8_t> bytes);

// "console.error(<text as a JSON string>)".
std::string console_error_script(std::string_view text);

// The event form: the listeners function called with the event and the ids
// of the listeners that hear it.
std::string event_script(std::string_view event, std::string_view payload_json,
                         std::span<const std::uint32_t> listener_ids);

// Makes the page fetch stored data `data_id` and hand it to `callback_id`;
// with `index` the fetched response is wrapped as {message, index}.
std::string fetch_script(std::uint32_t data_id, std::uint32_t callback_id, std::optional<std::uint32_t> index);

// Sending data through a channel: inline when small, else stored (through
// `store`, which returns the fresh channel-data id) and fetched by the page.
// `index` wraps each message as {message, index} (page-created channels).
std::string channel_script(ChannelData data, std::uint32_t callback_id, std::optional<std::uint32_t> index,
                           const std::function<std::uint32_t(ChannelData)>& store);

// The script a transport-B reply evaluates. `direct` is false for the
// channel fetch and for messages sent after the page's custom scheme failed.
std::string message_reply_script(BridgeReply reply, std::uint32_t callback_id, std::uint32_t error_id, bool direct,
                                 const std::function<std::uint32_t(ChannelData)>& store);

// Records a page listener in the page's listener registry.
std::string listen_script(std::string_view event, std::uint32_t event_id, std::string_view target_json,
                          std::uint32_t handler_id);
// Removes it and its callback.
std::string unlisten_script(std::string_view event, std::uint32_t event_id);

}  // namespace orvalis
