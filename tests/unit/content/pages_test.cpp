// The two local pages as served: their texts, their frame and their
// independence from the network.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "config/service_identity.hpp"
#include "content/asset_table.hpp"
#include "test_tables.hpp"

namespace orvalis {
namespace {

// value() throws when the page is absent or cannot be decoded, which fails the calling test.
// text() copies the bytes, so the result outlives the temporary table.
std::string page(std::string_view key) { return test::text(AssetTable::embedded().find(key).value()); }

bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

// The offline page is shown when there is no connection, so anything it had to fetch would be
// lacking just then; the start page is held to the same rule.
TEST(LocalPages, ShareTheDocumentFrameAndNeedNoNetwork) {
  for (std::string_view key : {"/index.html", "/error.html"}) {
    const std::string html = page(key);
    SCOPED_TRACE(key);
    // The document opens with an HTML comment, which has to close before the html element begins.
    EXPECT_TRUE(html.starts_with("<!doctype html>\n<!--"));
    EXPECT_LT(html.find("-->"), html.find("<html lang=\"es\">"));
    EXPECT_TRUE(contains(html, "<meta charset=\"utf-8\">"));
    EXPECT_TRUE(contains(
        html, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, viewport-fit=cover\">"));
    // Rules are matched as literal text, spaces included, so merely reformatting the style block
    // makes this fail.
    for (std::string_view rule :
         {"margin: 0;", "display: flex;", "align-items: center;", "justify-content: center;", "min-height: 100vh;",
          "background: linear-gradient(135deg, #7c3aed, #1e1b4b);", "color: #fff;",
          "font-family: -apple-system, system-ui, sans-serif;", "text-align: center;"}) {
      EXPECT_TRUE(contains(html, rule)) << rule;
    }
    // Matches src= and href= with optional spaces before the equals sign, url(, @import and <link,
    // in either letter case.
    const std::regex external(R"((src|href)\s*=|url\(|@import|<link)", std::regex::icase);
    EXPECT_FALSE(std::regex_search(html, external));
    // Stricter than the @import check: with no @ at all, rules such as @font-face and @media are
    // excluded too.
    EXPECT_EQ(std::count(html.begin(), html.end(), '@'), 0);
  }
}

TEST(LocalPages, StartPageShowsTheNoticeAndReplacesTheLocation) {
  const std::string html = page("/index.html");
  EXPECT_TRUE(contains(html, "<title>Tramonte Orvalis</title>"));
  EXPECT_TRUE(contains(html, "<h1 style=\"font-weight: 900; font-size: 64px; margin: 0\">O</h1>"));
  EXPECT_TRUE(contains(html, "<p>Cargando Tramonte Orvalis\xE2\x80\xA6</p>"));
  // Built from service_url(), so changing the service address without changing the page fails
  // here. location.replace also keeps the start page out of the session history.
  const std::string script = "<script>location.replace(\"" + std::string(service_url()) + "\");</script>";
  EXPECT_TRUE(contains(html, script));
  EXPECT_GT(html.find(script), html.find("</div>"));  // runs after the notice is painted
}

TEST(LocalPages, OfflinePageNamesTheServiceAndRetries) {
  const std::string html = page("/error.html");
  EXPECT_TRUE(contains(html, "<title>Sin conexi\xC3\xB3n \xE2\x80\x94 Tramonte Orvalis</title>"));
  EXPECT_TRUE(contains(html, "padding: 24px;"));
  // Style of the retry button, again compared as literal text.
  for (std::string_view rule : {"margin-top: 20px;", "padding: 14px 28px;", "border: 0;", "border-radius: 12px;",
                                "font-size: 16px;", "font-weight: 700;", "color: #1e1b4b;", "background: #fff;"}) {
    EXPECT_TRUE(contains(html, rule)) << rule;
  }
  EXPECT_TRUE(contains(html, "<h1 style=\"font-weight: 900; font-size: 56px; margin: 0 0 8px\">O</h1>"));
  EXPECT_TRUE(contains(html, "<h2 style=\"margin: 0 0 8px\">Sin conexi\xC3\xB3n</h2>"));
  // The visible sentence shows just the host, while the button below needs the full URL. The
  // escapes are the UTF-8 bytes of "á".
  EXPECT_TRUE(contains(html, "<p>No se pudo contactar a " + std::string(service_host()) +
                                 ".<br>Verific\xC3\xA1 tu internet e intent\xC3\xA1 de nuevo.</p>"));
  // Retrying loads the service address itself; reloading would only show this page again.
  EXPECT_TRUE(contains(
      html, "<button onclick=\"location.replace('" + std::string(service_url()) + "')\">Reintentar</button>"));
  // The tag is left open in the search text so that a script element with attributes is caught as
  // well.
  EXPECT_FALSE(contains(html, "<script"));  // nothing runs on load
}

}  // namespace
}  // namespace orvalis
