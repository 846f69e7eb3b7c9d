/*
 * Reduces URLs to origins for comparison: GLib parses the text, the parts become a normalised
 * origin string, and two URLs match when those strings are equal. A URL that does not parse and
 * one without a host both end as nullopt.
 */
#include "support/uri_parts.hpp"

#include <glib.h>

#include "support/gerror.hpp"
#include "support/glib_ptr.hpp"

namespace orvalis {
namespace {

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

}  // namespace

std::optional<UriParts> UriParts::parse(std::string_view text) {
  // g_uri_parse needs a terminated string, which a string_view does not promise.
  const std::string owned(text);
  GErrorSlot error;
  const GUriPtr uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, error.out()));
  if (!uri) return std::nullopt;
  UriParts parts;
  parts.scheme = g_uri_get_scheme(uri.get());
  if (const char* host = g_uri_get_host(uri.get())) {
    // Host names compare without regard to ASCII case; the engine's origins
    // are lower-cased.
    GCharPtr lower(g_ascii_strdown(host, -1));
    parts.host = lower.get();
  }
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
  // Port 443 is dropped for https but kept for http, so naming the default port or leaving it out
  // gives the same origin.
  if (port != -1 && port != default_port(scheme)) result += ":" + std::to_string(port);
  return result;
}

std::optional<std::string> origin_of(std::string_view url) {
  const auto parts = UriParts::parse(url);
  return parts ? parts->origin() : std::nullopt;
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto first = origin_of(a);
  // Testing `first` keeps two opaque origins, both nullopt, from comparing equal.
  return first && first == origin_of(b);
}

}  // namespace orvalis
