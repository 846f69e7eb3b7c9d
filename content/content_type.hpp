#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orvalis {

// The type a body's leading bytes show: a few binary signatures (images,
// archives, fonts, media, documents, executables), then HTML by its opening
// tags. Nothing when no signature matches.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body);

// The type for a path's last "."-separated segment (the whole path without
// a "."); "text/html" for anything not in the table.
std::string_view content_type_for_path(std::string_view path);

// The served Content-Type: the sniffed type unless it is "text/plain" or the
// path ends with ".svg", else the path's type.
std::string_view choose_content_type(std::span<const std::uint8_t> body, std::string_view request_path);

}  // namespace orvalis
