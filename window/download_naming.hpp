#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvalis {

// Reduces a server-suggested name to a safe base name: the part after the
// last '/', without NUL and control characters, never "." or "..", at most
// 255 bytes (cut on a UTF-8 boundary, keeping the extension); "download"
// when nothing is left.
std::string safe_download_name(std::string_view suggested);

// The first path in `directory` that does not exist yet: "name.ext", then
// "name (1).ext", "name (2).ext"… An existing file is never chosen, so a
// download never overwrites (or lets the engine delete) a user's file.
std::string unique_download_path(std::string_view directory, std::string_view safe_name,
                                 const std::function<bool(const std::string&)>& exists);

}  // namespace orvalis
