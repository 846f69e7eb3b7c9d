#pragma once

#include <string>
#include <string_view>

#include "config/window_definition.hpp"

namespace orvalis {

// The address a window starts at: the application path "index.html" is the
// internal origin itself, any other application path is joined to it, and
// absolute or custom-scheme URLs are used unchanged.
std::string resolve_start_url(const StartUrl& url);

// A start address reduced to scheme "://" host [":" port], the form of the
// Access-Control-Allow-Origin answer; "null" for a data address, an address
// without a host, or one that does not parse.
std::string window_origin_of(std::string_view start_url);

}  // namespace orvalis
