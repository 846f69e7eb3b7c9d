/*
 * Checks what InternalOriginHandler answers for a request: status, headers and body. The fixture
 * builds a handler over the embedded asset table, and tests that need damaged pages, extra headers
 * or another origin build their own handler beside it. Requests go straight into respond(), so no
 * window or network takes part. Page bodies are compared with the table's own bytes, which keeps
 * these tests independent of the page texts.
 */
#include "content/internal_origin_handler.hpp"

#include <gtest/gtest.h>

#include "test_tables.hpp"

namespace orvalis {
namespace {

using test::text;

// Leaves the last two members empty; a test that needs headers or a body sets them on the result.
HttpRequest request(std::string method, std::string uri) { return {std::move(method), std::move(uri), {}, {}}; }

// An absent header becomes "<missing>", so a comparison fails with readable text and an empty
// result is never dereferenced.
std::string header(const HttpResponse& response, std::string_view name) {
  auto value = find_header(response.headers, name);
  return value ? std::string(*value) : "<missing>";
}

class InternalOriginHandlerTest : public testing::Test {
 protected:
  AppConfig config = make_app_config();
  AssetTable embedded = AssetTable::embedded();
  // Must stay below config and embedded: members are initialised in declaration order, and this
  // initialiser uses both.
  InternalOriginHandler handler{"shell://localhost", embedded, config};
};

TEST_F(InternalOriginHandlerTest, ServesPagesWithOriginAndContentType) {
  struct Case {
    // key names the table entry whose bytes must come back: /error gains its .html, while the
    // unknown /x/y/z falls back to the start page.
    std::string_view uri, key;
  } const cases[] = {
      {"shell://localhost", "/index.html"},
      {"shell://localhost/", "/index.html"},
      {"shell://localhost/error", "/error.html"},
      {"shell://localhost/x/y/z", "/index.html"},
  };
  for (const auto& c : cases) {
    const HttpResponse response = handler.respond(request("GET", std::string(c.uri)));
    EXPECT_EQ(response.status, 200) << c.uri;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "shell://localhost") << c.uri;
    EXPECT_EQ(header(response, "Content-Type"), "text/html") << c.uri;
    EXPECT_EQ(response.body, embedded.find(c.key).value()) << c.uri;
    // Both expected headers were found by name above, so a count of two leaves no room for
    // another.
    EXPECT_EQ(response.headers.size(), 2u) << "no configured, length or policy headers";
  }
}

TEST_F(InternalOriginHandlerTest, EveryMethodGetsTheSameAnswer) {
  const HttpResponse get = handler.respond(request("GET", "shell://localhost/error.html"));
  // The lower-case "get" shows that the spelling of the method has no influence either.
  for (const char* method : {"POST", "HEAD", "PUT", "OPTIONS", "get"}) {
    HttpRequest other = request(method, "shell://localhost/error.html");
    other.body = test::bytes("ignored");
    // Honouring these could give an 11-byte partial body or a 304; the answer must equal the plain
    // GET instead.
    other.headers = {{"Range", "bytes=0-10"}, {"If-None-Match", "\"x\""}};
    const HttpResponse response = handler.respond(other);
    EXPECT_EQ(response.status, get.status) << method;
    EXPECT_EQ(response.headers, get.headers) << method;
    EXPECT_EQ(response.body, get.body) << method;
  }
}

TEST_F(InternalOriginHandlerTest, MissingStartPageAnswers500WithOriginHeader) {
  const auto full = test::brotli("<!doctype html><p>start page with enough text to cut</p>");
  // Losing its last three bytes makes the start page undecodable, yet the table is still built;
  // the damage only shows when the page is looked up.
  const auto broken = AssetTable::from_entries({{"/error.html", test::brotli("<p>offline</p>")},
                                                {"/index.html", {full.begin(), full.end() - 3}}})
                          .value();
  const InternalOriginHandler broken_handler("shell://localhost", broken, config);

  // With the start page gone the fallback chain has nothing left. The message names the requested
  // path without its leading slash or query, and an empty path counts as index.html.
  struct Case {
    std::string_view uri, body;
  } const cases[] = {
      {"shell://localhost", "asset not found: index.html"},
      {"shell://localhost/missing?x=1", "asset not found: missing"},
  };
  for (const auto& c : cases) {
    const HttpResponse response = broken_handler.respond(request("POST", std::string(c.uri)));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "shell://localhost");
    EXPECT_EQ(text(response.body), c.body);
  }
  // The intact entry is still served.
  EXPECT_EQ(broken_handler.respond(request("GET", "shell://localhost/error.html")).status, 200);
}

TEST_F(InternalOriginHandlerTest, AddsConfiguredHeadersFirstAndUsesItsOwnOrigin) {
  // Works on a copy, so the fixture's own config keeps its values.
  AppConfig with_headers = config;
  with_headers.app.security.headers = std::map<std::string, std::string>{{"X-Frame-Options", "DENY"}};
  const InternalOriginHandler other("https://example.test:8443", embedded, with_headers);
  const HttpResponse response = other.respond(request("GET", "shell://localhost"));
  // One configured header plus the usual two. ASSERT stops the test before headers[0] could be
  // read from an empty list.
  ASSERT_EQ(response.headers.size(), 3u);
  EXPECT_EQ(response.headers[0], (std::pair<std::string, std::string>{"X-Frame-Options", "DENY"}));
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "https://example.test:8443");
}

TEST_F(InternalOriginHandlerTest, RepairsInvalidUtf8InHtmlOnly) {
  // 0xFF never occurs in valid UTF-8, while C3 A9 is a valid "é". In the page only the bad byte
  // turns into U+FFFD (EF BF BD); raw.bin must come back byte for byte.
  const auto table = test::table_of({
      {"/index.html", "<html>caf\xC3\xA9 \xFF</html>"},
      {"/raw.bin", "\xFF\xFE"},
  });
  const InternalOriginHandler local("shell://localhost", table, config);
  EXPECT_EQ(text(local.respond(request("GET", "shell://localhost")).body), "<html>caf\xC3\xA9 \xEF\xBF\xBD</html>");
  const HttpResponse raw = local.respond(request("GET", "shell://localhost/raw.bin"));
  EXPECT_EQ(text(raw.body), "\xFF\xFE");
  EXPECT_EQ(header(raw, "Content-Type"), "application/octet-stream");
}

}  // namespace
}  // namespace orvalis
