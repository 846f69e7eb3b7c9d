#include "bridge/call_origin.hpp"

#include "support/uri_parts.hpp"

namespace orvalis {

CallOrigin classify_origin(std::string_view page_url) {
  const auto parts = UriParts::parse(page_url);
  if (!parts) return RemoteOrigin{std::string(page_url)};

  // The internal origin by scheme and host name.
  if (parts->scheme == kInternalScheme && parts->host == kInternalHost) return LocalOrigin{};

  // A page that can be expressed relative to the base URL, the internal
  // origin: same scheme, host and port.
  static const UriParts base = *UriParts::parse(kInternalOrigin);
  if (*parts == base) return LocalOrigin{};

  // Any page of a scheme the shell itself answers.
  if (parts->scheme == kInternalScheme || parts->scheme == kBridgeScheme) return LocalOrigin{};

  return RemoteOrigin{std::string(page_url)};
}

}  // namespace orvalis
