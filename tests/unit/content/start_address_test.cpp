/*
 * Checks two address helpers that need no window: resolve_start_url() turns a configured start
 * address into the one to load, and window_origin_of() reduces a URL to its origin.
 */
#include "content/start_address.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

// Only AppPath values are joined to the origin. index.html collapses to the bare origin, and a
// leading slash makes no difference; the other kinds pass through unchanged.
TEST(ResolveStartUrl, JoinsAppPathsToTheInternalOrigin) {
  using Kind = StartUrl::Kind;
  struct Case {
    StartUrl url;
    std::string_view expected;
  } const cases[] = {
      {{Kind::AppPath, "index.html"}, "shell://localhost"},
      {{Kind::AppPath, "error.html"}, "shell://localhost/error.html"},
      {{Kind::AppPath, "/error.html"}, "shell://localhost/error.html"},
      {{Kind::External, "https://pagos.vorlan.example/"}, "https://pagos.vorlan.example/"},
      {{Kind::CustomScheme, "shell://localhost/x"}, "shell://localhost/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_start_url(c.url), c.expected) << c.url.value;
  EXPECT_EQ(resolve_start_url(main_window_definition().url), "shell://localhost");
}

// Port 443 is dropped for https, where it is the default, but kept for http. User and password
// never reach the origin. Addresses without a usable origin, such as data:, file: or unparsable
// text, give the string "null".
TEST(WindowOriginOf, KeepsSchemeHostAndPort) {
  struct Case {
    std::string_view url, origin;
  } const cases[] = {
      {"shell://localhost", "shell://localhost"},
      {"shell://localhost/", "shell://localhost"},
      {"shell://localhost/error.html?x#y", "shell://localhost"},
      {"https://pagos.vorlan.example/", "https://pagos.vorlan.example"},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080"},
      {"https://pagos.vorlan.example:443/", "https://pagos.vorlan.example"},
      {"http://pagos.vorlan.example:443/", "http://pagos.vorlan.example:443"},
      {"https://user:pw@example.test:8443/p", "https://example.test:8443"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"data:text/html,<p>hi</p>", "null"},
      {"file:///etc/hostname", "null"},
      {"not a url", "null"},
      {"", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(window_origin_of(c.url), c.origin) << c.url;
}

}  // namespace
}  // namespace orvalis
