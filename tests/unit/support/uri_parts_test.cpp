/*
 * Checks how an address is reduced to its origin and how two addresses are compared by it. The
 * first table maps URLs to a serialised origin, or to nothing where the origin is opaque; the
 * second test compares pairs, where a missing origin never matches.
 */
#include "support/uri_parts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace orvalis {
namespace {

// The origin as a page's own `location.origin` serialises it: scheme and host
// lower-cased, a special scheme's default port dropped, an opaque origin for
// a URL without a host.
TEST(OriginOf, SerialisesAsPagesSeeIt) {
  // A port is dropped only when it is the default of its own scheme: 443 goes from https and wss
  // but stays on http, and 80 goes from http and ws but stays on wss. User information and path
  // are left out as well.
  struct Case {
    std::string_view url;
    std::optional<std::string_view> origin;
  } const cases[] = {
      {"shell://localhost", "shell://localhost"},
      {"shell://localhost/error.html?x#y", "shell://localhost"},
      {"SHELL://LOCALHOST/", "shell://localhost"},
      {"shell://localhost:8080/", "shell://localhost:8080"},
      {"https://Pagos.Vorlan.EXAMPLE/cobros", "https://pagos.vorlan.example"},
      {"https://pagos.vorlan.example:443/", "https://pagos.vorlan.example"},
      {"https://pagos.vorlan.example:8443/", "https://pagos.vorlan.example:8443"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"http://pagos.vorlan.example:443/", "http://pagos.vorlan.example:443"},
      {"ws://127.0.0.1:80/s", "ws://127.0.0.1"},
      {"wss://pagos.vorlan.example:443/s", "wss://pagos.vorlan.example"},
      {"wss://pagos.vorlan.example:80/s", "wss://pagos.vorlan.example:80"},
      {"ftp://files.example:21/a", "ftp://files.example"},
      {"shell://localhost:80/", "shell://localhost:80"},  // no default port outside the special schemes
      {"https://user:pw@example.test:8443/p", "https://example.test:8443"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"file:///etc/hostname", std::nullopt},
      {"about:blank", std::nullopt},
      {"blob:shell://localhost/5b1c", std::nullopt},
      {"data:text/html,hola", std::nullopt},
      {"null", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto origin = origin_of(c.url);
    // Converts the result to the table's type for the comparison. The view points into origin,
    // which lives until the end of this turn of the loop.
    EXPECT_EQ(origin ? std::optional<std::string_view>(*origin) : std::nullopt, c.origin) << c.url;
  }
}

// Two equal strings are not enough: about:blank has no origin, so it does not even match itself.
// The https pair matches because letter case and the default port 443 vanish on serialising.
TEST(SameOrigin, OpaqueOriginsEqualNothing) {
  EXPECT_TRUE(same_origin("shell://localhost", "shell://localhost/error.html"));
  EXPECT_TRUE(same_origin("https://pagos.vorlan.example", "https://PAGOS.vorlan.example:443/x"));
  EXPECT_FALSE(same_origin("https://pagos.vorlan.example", "http://pagos.vorlan.example/"));
  EXPECT_FALSE(same_origin("shell://localhost", "shell://localhost:1/"));
  EXPECT_FALSE(same_origin("shell://localhost", "blob:shell://localhost/5b1c"));
  EXPECT_FALSE(same_origin("about:blank", "about:blank"));
  EXPECT_FALSE(same_origin("", ""));
}

}  // namespace
}  // namespace orvalis
