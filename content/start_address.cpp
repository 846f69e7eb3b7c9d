#include "content/start_address.hpp"

#include <glib.h>

#include <memory>

#include "content/asset_resolver.hpp"

namespace orvalis {

std::string resolve_start_url(const StartUrl& url) {
  if (url.kind != StartUrl::Kind::AppPath) return url.value;
  if (url.value == "index.html") return std::string(kInternalOrigin);
  if (url.value.starts_with('/')) return std::string(kInternalOrigin) + url.value;
  return std::string(kInternalOrigin) + "/" + url.value;
}

std::string window_origin_of(std::string_view start_url) {
  const std::string text(start_url);
  GError* error = nullptr;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error),
                                                    &g_uri_unref);
  if (!uri) {
    g_clear_error(&error);
    return "null";
  }
  const std::string_view scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (scheme == "data" || host == nullptr || *host == '\0') return "null";

  std::string origin = std::string(scheme) + "://";
  const std::string_view host_text = host;
  // GUri hands IPv6 literals back without their brackets.
  if (host_text.find(':') != std::string_view::npos) {
    origin += "[" + std::string(host_text) + "]";
  } else {
    origin += host_text;
  }
  // A scheme's default port is no part of its origin.
  const int port = g_uri_get_port(uri.get());
  const bool default_port = (port == 80 && (scheme == "http" || scheme == "ws")) ||
                            (port == 443 && (scheme == "https" || scheme == "wss"));
  if (port != -1 && !default_port) origin += ":" + std::to_string(port);
  return origin;
}

}  // namespace orvalis
