/*
 * Checks how an address is turned into a table entry. resolve_asset() yields the key it served,
 * the path that was asked for and the decoded bytes, or an error carrying only that path. The
 * first test walks the fallback chain with intact tables; the second damages single entries to
 * show that an undecodable page is treated like an absent one, until the start page itself fails.
 */
#include "content/asset_resolver.hpp"

#include <gtest/gtest.h>

#include "test_tables.hpp"

namespace orvalis {
namespace {

using test::table_of;
using test::text;

TEST(ResolveAsset, MapsAddressesThroughTheFallbackChain) {
  const AssetTable table = table_of({
      {"/error.html", "offline"},
      {"/index.html", "start"},
      {"/guide/index.html", "guide"},
      {"/caf\xC3\xA9", "accented"},
  });
  // In the %FF row the expected literal is split before "error.html", because an "e" right after
  // \xBD would be read as part of the hex escape.
  struct Case {
    // served_key is the table key that matched, with its slash; request_path is the decoded path
    // before any fallback. For /guide they are "/guide/index.html" and "guide". A different scheme
    // or host gives "index.html" for both, whatever its path says.
    std::string_view uri, served_key, request_path;
  } const cases[] = {
      {"shell://localhost", "/index.html", "index.html"},
      {"shell://localhost/", "/index.html", "index.html"},
      {"shell://localhost/index.html", "/index.html", "index.html"},
      {"shell://localhost/error.html", "/error.html", "error.html"},
      {"shell://localhost/error", "/error.html", "error"},
      {"shell://localhost/error.html/", "/error.html", "error.html"},
      {"shell://localhost/%65rror.html", "/error.html", "error.html"},
      {"shell://localhost/error.html?retry=1#top", "/error.html", "error.html"},
      {"shell://localhost/error.html#top?x", "/error.html", "error.html"},
      {"shell://localhost/?x=/error.html", "/index.html", "index.html"},
      {"shell://localhost//error.html", "/error.html", "/error.html"},
      {"shell://localhost/ERROR.HTML", "/index.html", "ERROR.HTML"},
      {"shell://localhost/x/y/z", "/index.html", "x/y/z"},
      {"shell://otherhost/error.html", "/index.html", "index.html"},
      {"https://localhost/error.html", "/index.html", "index.html"},
      {"shell://localhost/guide", "/guide/index.html", "guide"},
      {"shell://localhost/guide/", "/guide/index.html", "guide"},
      {"shell://localhost/error.html//", "/index.html", "error.html/"},  // only one "/" is dropped
      {"shell://localhost/caf%C3%A9", "/caf\xC3\xA9", "caf\xC3\xA9"},
      {"shell://localhost/%zz", "/index.html", "%zz"},  // invalid escape kept
      {"shell://localhost/%FFerror.html", "/index.html",
       "\xEF\xBF\xBD"
       "error.html"},
      {"shell://localhost/caf%C3", "/index.html", "caf\xEF\xBF\xBD"},  // truncated UTF-8
      {"shell://localhost/%2Ferror.html", "/error.html", "/error.html"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_asset(table, c.uri);
    // ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(resolved) << c.uri;
    EXPECT_EQ(resolved->served_key, c.served_key) << c.uri;
    EXPECT_EQ(resolved->request_path, c.request_path) << c.uri;
    EXPECT_EQ(text(resolved->bytes), text(*table.find(c.served_key))) << c.uri;
  }
}

TEST(ResolveAsset, TruncatedEntryFallsBackAndTruncatedStartPageFails) {
  const auto full = test::brotli("<!doctype html><p>a page long enough to span several bytes of stream</p>");
  // Half a stream cannot be decoded to its end. The cast gives the iterator a signed offset.
  const std::vector<std::uint8_t> truncated(full.begin(), full.begin() + static_cast<long>(full.size() / 2));

  const auto broken_offline =
      AssetTable::from_entries({{"/error.html", truncated}, {"/index.html", test::brotli("start")}}).value();
  // Building the table accepted the entry; only find() reports the damage, and the resolver then
  // moves on to the start page.
  EXPECT_FALSE(broken_offline.find("/error.html"));
  auto resolved = resolve_asset(broken_offline, "shell://localhost/error.html");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->served_key, "/index.html");
  EXPECT_EQ(text(resolved->bytes), "start");

  // Roles swapped: now the offline page is intact and the start page is cut.
  const auto broken_start = AssetTable::from_entries({{"/error.html", full}, {"/index.html", truncated}}).value();
  auto missing = resolve_asset(broken_start, "shell://localhost");
  // The intact /error.html does not step in, since the chain ends at the start page.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().request_path, "index.html");
  auto missing_path = resolve_asset(broken_start, "shell://localhost/x/y/z?q");
  ASSERT_FALSE(missing_path);
  // Even in the error the path comes without its query: "/x/y/z?q" gives "x/y/z".
  EXPECT_EQ(missing_path.error().request_path, "x/y/z");
}

}  // namespace
}  // namespace orvalis
