#include "support/uri_parts.hpp"

#include <glib.h>

#include "support/gerror.hpp"
#include "support/glib_ptr.hpp"

namespace orvalis {

std::optional<UriParts> UriParts::parse(std::string_view text) {
  const std::string owned(text);
  GErrorSlot error;
  const GUriPtr uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, error.out()));
  if (!uri) return std::nullopt;
  UriParts parts;
  parts.scheme = g_uri_get_scheme(uri.get());
  if (const char* host = g_uri_get_host(uri.get())) parts.host = host;
  parts.port = g_uri_get_port(uri.get());
  return parts;
}

std::optional<std::string> UriParts::origin() const {
  if (!host || host->empty()) return std::nullopt;
  std::string result = scheme + "://";
  // GUri hands IPv6 literals back without their brackets.
  if (host->find(':') != std::string::npos) {
    result += "[" + *host + "]";
  } else {
    result += *host;
  }
  // A scheme's default port is no part of its origin.
  const bool default_port = (port == 80 && (scheme == "http" || scheme == "ws")) ||
                            (port == 443 && (scheme == "https" || scheme == "wss"));
  if (port != -1 && !default_port) result += ":" + std::to_string(port);
  return result;
}

}  // namespace orvalis
