#include "bridge/call_origin.hpp"

#include <glib.h>

#include "support/glib_ptr.hpp"

#include <memory>
#include <optional>

namespace orvalis {
namespace {

struct UriParts {
  std::string scheme;
  std::optional<std::string> host;
  int port = -1;
};

// Scheme (lower-cased by the parser), host as written, port or -1.
std::optional<UriParts> parse_uri(std::string_view text) {
  const std::string owned(text);
  // The error's text is not needed: an unparsable URL is simply remote.
  GError* error = nullptr;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, &error),
                                                    &g_uri_unref);
  GErrorPtr discarded(error);
  if (!uri) return std::nullopt;
  UriParts parts;
  parts.scheme = g_uri_get_scheme(uri.get());
  if (const char* host = g_uri_get_host(uri.get())) parts.host = host;
  parts.port = g_uri_get_port(uri.get());
  return parts;
}

const UriParts& base_uri() {
  static const UriParts base = *parse_uri(kBaseUrl);
  return base;
}

}  // namespace

CallOrigin classify_origin(std::string_view page_url) {
  const auto parts = parse_uri(page_url);
  if (!parts) return RemoteOrigin{std::string(page_url)};

  if (parts->scheme == kInternalScheme && parts->host == kInternalHost) return LocalOrigin{};

  const UriParts& base = base_uri();
  if (parts->scheme == base.scheme && parts->host == base.host && parts->port == base.port) {
    return LocalOrigin{};
  }

  if (parts->scheme == kInternalScheme || parts->scheme == kBridgeScheme) return LocalOrigin{};

  return RemoteOrigin{std::string(page_url)};
}

}  // namespace orvalis
