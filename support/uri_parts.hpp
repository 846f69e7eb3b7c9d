#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

// What the origin rules compare of an absolute URL, as GLib's GUri parses it:
// the scheme and the host lower-cased, as a URL parser gives them (an IPv6
// literal without its brackets; nullopt when the URL has no authority) and
// the port (-1 when the URL names none).
struct UriParts {
  std::string scheme;
  std::optional<std::string> host;
  int port = -1;

  static std::optional<UriParts> parse(std::string_view text);

  // The origin as pages see it: scheme "://" host [":" port], without the
  // default port of a special scheme (ftp 21, http and ws 80, https and wss
  // 443); nullopt (an opaque origin) when there is no host.
  std::optional<std::string> origin() const;

  bool operator==(const UriParts&) const = default;
};

// The origin of `url`, or nullopt for one that does not parse or is opaque.
std::optional<std::string> origin_of(std::string_view url);

// Whether both URLs have the same origin; an opaque origin equals none.
bool same_origin(std::string_view a, std::string_view b);

}  // namespace orvalis
