#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvalis {

inline constexpr char kZ85Alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Z85 encoding (ZeroMQ RFC 32): every 4 bytes, read big-endian, become 5
// base-85 digits, most significant first. The input length must be a
// multiple of 4; otherwise there is no encoding.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace orvalis
