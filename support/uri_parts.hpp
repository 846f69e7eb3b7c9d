#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

// What the origin rules compare of an absolute URL, as GLib's GUri parses it:
// the scheme lower-cased, the host as written (an IPv6 literal without its
// brackets; nullopt when the URL has no authority) and the port (-1 when the
// URL names none).
struct UriParts {
  std::string scheme;
  std::optional<std::string> host;
  int port = -1;

  static std::optional<UriParts> parse(std::string_view text);

  // scheme "://" host [":" port], without the scheme's default port;
  // nullopt when there is no host.
  std::optional<std::string> origin() const;

  bool operator==(const UriParts&) const = default;
};

}  // namespace orvalis
