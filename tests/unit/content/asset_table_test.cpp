/*
 * Checks lookup and decompression in the asset table, both for the pages embedded in the program
 * and for small tables built here. Bodies are stored compressed under their path: find
 * decompresses one of them, compressed gives the stored bytes, and entries decompresses the whole
 * table and fails if one body is broken. The embedded pages are compared with their source files
 * after the service placeholders have been filled in.
 */
#include "content/asset_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "config/service_identity.hpp"
#include "content/embedded_assets.hpp"
#include "test_tables.hpp"

namespace orvalis {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened records a failure
// and reads as empty text.
std::string read_page(const std::string& name) {
  std::ifstream in(std::string(SHELL_WWW_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

TEST(EmbeddedAssetTable, RoundTripsEveryPageWithTheServiceSubstituted) {
  const auto entries = AssetTable::embedded().entries();
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 2u);
  const char* names[] = {"error.html", "index.html"};  // table order is key order
  for (std::size_t i = 0; i < 2; ++i) {
    std::string expected = read_page(names[i]);
    replace_all(expected, "@SERVICE_URL@", service_url());
    replace_all(expected, "@SERVICE_HOST@", service_host());
    EXPECT_EQ((*entries)[i].key, "/" + std::string(names[i]));
    EXPECT_EQ(test::text((*entries)[i].bytes), expected) << names[i];
    // Looks for a bare "@", so a page that uses this character for anything else would fail here
    // as well.
    EXPECT_EQ(expected.find('@'), std::string::npos) << "placeholder left in " << names[i];
  }
}

TEST(EmbeddedAssetTable, LooksUpExactKeysOnly) {
  AssetTable table = AssetTable::embedded();
  table.set_up();
  EXPECT_TRUE(table.find("/index.html"));
  EXPECT_TRUE(table.find("/error.html"));
  for (std::string_view miss : {"", "/", "index.html", "/INDEX.html", "/index.htm", "/index.html/"}) {
    EXPECT_FALSE(table.find(miss)) << miss;
  }
  // "/error.html" has 11 characters, so this view includes the zero byte. Keys compare by full
  // length, not up to a terminator.
  EXPECT_FALSE(table.find(std::string_view("/error.html\0", 12)));
  EXPECT_TRUE(table.csp_hashes("/index.html").empty());
  EXPECT_TRUE(embedded_asset_data().global_csp_hashes.empty());
  EXPECT_TRUE(embedded_asset_data().page_csp_hashes.empty());
  // A perfect hash needs a slot of its own for each entry; spare slots are allowed.
  EXPECT_GE(embedded_asset_data().slots.size(), embedded_asset_data().entries.size());
}

TEST(AssetTable, PerfectHashFindsEveryKeyOfALargerTable) {
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 60; ++i)
    pages.emplace_back("/page" + std::to_string(i) + ".html", "body " + std::to_string(i));
  const AssetTable table = test::table_of(pages);
  for (const auto& [key, body] : pages) {
    auto found = table.find(key);
    ASSERT_TRUE(found) << key;
    EXPECT_EQ(test::text(*found), body);
  }
  // The keys end at page59. An absent key also hashes to some number, so it has to be told apart
  // from the stored ones.
  EXPECT_FALSE(table.find("/page60.html"));
  EXPECT_EQ(table.entries().value().front().key, "/page0.html");
}

TEST(AssetTable, RejectsDuplicateKeys) {
  // The bodies differ, so accepting both would leave it unclear which one a lookup returns.
  auto table = AssetTable::from_entries({{"/a", test::brotli("1")}, {"/a", test::brotli("2")}});
  EXPECT_FALSE(table);
}

TEST(AssetTable, DecompressesBodiesLargerThanOneWindow) {
  // The fixed seed repeats the same text on every run. Random letters carry about 4.7 bits each,
  // so 200000 of them need some 117 kB even when compressed well, far above the 4096 checked
  // below.
  std::mt19937 random(7);
  std::string body;
  for (int i = 0; i < 200000; ++i) body += static_cast<char>('a' + random() % 26);
  const AssetTable table = test::table_of({{"/big.txt", body}});
  EXPECT_GT(table.compressed("/big.txt")->size(), 4096u);
  EXPECT_EQ(test::text(table.find("/big.txt").value()), body);
}

TEST(AssetTable, BrokenStreamsAreMisses) {
  // One valid stream is damaged in different ways: its last byte cut off, a byte added after its
  // end, or its first byte inverted. Building the table still succeeds; the damage shows when a
  // body is read.
  const auto good = test::brotli("<p>some text that compresses into a stream of several bytes</p>");
  auto with_tail = good;
  with_tail.push_back(0);
  auto corrupt = good;
  corrupt[0] ^= 0xff;
  const auto table = AssetTable::from_entries({
                                                  {"/empty", {}},
                                                  {"/truncated", {good.begin(), good.end() - 1}},
                                                  {"/tail", with_tail},
                                                  {"/corrupt", corrupt},
                                                  {"/good", good},
                                              })
                         .value();
  for (auto key : {"/empty", "/truncated", "/tail", "/corrupt"}) EXPECT_FALSE(table.find(key)) << key;
  EXPECT_TRUE(table.find("/good"));
  auto entries = table.entries();
  ASSERT_FALSE(entries);
  // The named entry is the first in the list given above, although "/corrupt" would sort before
  // it.
  EXPECT_EQ(entries.error().message, "asset entry does not decompress: /empty");
}

TEST(AssetTable, CspHashesAreGlobalThenPerPage) {
  // "/b" has hashes but no entry, which the table accepts.
  const auto table = AssetTable::from_entries({{"/a", test::brotli("a")}}, {"'sha256-g'"},
                                              {{"/a", {"'sha256-a1'", "'sha256-a2'"}}, {"/b", {"'sha256-b'"}}})
                         .value();
  EXPECT_EQ(table.csp_hashes("/a"), (std::vector<std::string>{"'sha256-g'", "'sha256-a1'", "'sha256-a2'"}));
  EXPECT_EQ(table.csp_hashes("/c"), (std::vector<std::string>{"'sha256-g'"}));
}

TEST(AssetTable, CopiesShareTheStoredData) {
  // Declared outside the block so that the copy is read after the original table has been
  // destroyed.
  std::optional<AssetTable> copy;
  {
    const AssetTable original = test::table_of({{"/a", "alpha"}});
    copy = original;
  }
  EXPECT_EQ(test::text(copy->find("/a").value()), "alpha");
}

}  // namespace
}  // namespace orvalis
