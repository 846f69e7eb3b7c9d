/*
 * Feeds page URLs to classify_origin and checks whether the resulting origin is local or remote.
 * The scheme alone decides: shell and ipc URLs are local whatever their host, port or path, and
 * the other rows, down to text that is no URL, come out remote. A remote origin must also carry
 * the page URL it was made from.
 */
#include "bridge/call_decision.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace orvalis {
namespace {

struct OriginCase {
  std::string_view url;
  bool local;
};

TEST(ClassifyOrigin, LocalOnlyForTheShellsOwnSchemes) {
  const OriginCase cases[] = {
      {"shell://localhost", true},
      {"shell://localhost/", true},
      {"shell://localhost/x", true},
      {"shell://localhost/index.html?q=1#f", true},
      {"SHELL://localhost/", true},  // the parser lower-cases the scheme
      {"shell://LOCALHOST/", true},  // the host compares lower-cased
      {"shell://localhost:8080/", true},
      {"shell://otherhost/", true},  // local by its scheme alone
      {"shell:index.html", true},
      {"ipc://localhost/", true},
      {"ipc://localhost/plugin%3Awindow%7Ctitle", true},
      {"https://pagos.vorlan.example/", false},
      {"https://pagos.vorlan.example/shell://localhost", false},
      {"http://localhost", false},
      {"https://localhost/", false},
      {"http://shell.localhost/", false},
      {"shellx://localhost/", false},
      {"ipcs://localhost/", false},
      {"file:///usr/share/index.html", false},
      {"about:blank", false},
      {"null", false},
      {"garbage", false},
      {"", false},
      {"//localhost/", false},
      {"shell//localhost", false},
  };
  for (const auto& c : cases) {
    // A shell URL inside the path of an https page does not count, and "shell//localhost" has no
    // colon and so no scheme.
    const CallOrigin origin = classify_origin(c.url);
    EXPECT_EQ(is_local(origin), c.local) << c.url;
  }
}

TEST(ClassifyOrigin, RemoteCarriesThePageUrl) {
  EXPECT_EQ(classify_origin("https://pagos.vorlan.example/cobros?id=7"),
            CallOrigin(RemoteOrigin{"https://pagos.vorlan.example/cobros?id=7"}));
  // Text that does not parse is kept unchanged as the remote URL.
  EXPECT_EQ(classify_origin("not a url"), CallOrigin(RemoteOrigin{"not a url"}));
  EXPECT_EQ(classify_origin("shell://localhost/"), CallOrigin(LocalOrigin{}));
}

}  // namespace
}  // namespace orvalis
