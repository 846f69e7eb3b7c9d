#pragma once

#include <string>
#include <string_view>

namespace orvalis {

// Reduces a server-suggested name to a safe base name: the part after the
// last '/', without NUL and control characters, never "." or "..", at most
// 255 bytes (cut on a UTF-8 boundary, keeping the extension); "download"
// when nothing is left.
std::string safe_download_name(std::string_view suggested);

// The n-th choice for a download of `safe_name` when the earlier ones are
// taken: the name itself for 0, then "name (1).ext", "name (2).ext"…, the
// stem cut so that the whole still fits in 255 bytes.
std::string numbered_download_name(std::string_view safe_name, unsigned n);

}  // namespace orvalis
