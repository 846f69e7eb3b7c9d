/*
 * Builds a window's start address from its configured URL, and reduces an address to the origin
 * text used for comparison and headers.
 */
#include "content/start_address.hpp"

#include "config/internal_origin.hpp"
#include "support/uri_parts.hpp"

namespace orvalis {

std::string resolve_start_url(const StartUrl& url) {
  if (url.kind != StartUrl::Kind::AppPath) return url.value;
  if (url.value == "index.html") return std::string(kInternalOrigin);
  // Both "/a.html" and "a.html" end up with a single slash after the origin.
  if (url.value.starts_with('/')) return std::string(kInternalOrigin) + url.value;
  return std::string(kInternalOrigin) + "/" + url.value;
}

std::string window_origin_of(std::string_view start_url) {
  const auto parts = UriParts::parse(start_url);
  if (!parts || parts->scheme == "data") return "null";
  return parts->origin().value_or("null");
}

}  // namespace orvalis
