/*
 * Checks how a content type is derived from a body's leading bytes, from its path, and from the
 * two combined. Sniffing gives nullopt when no signature matches, whereas the path lookup falls
 * back to text/html. The combined choice leaves sniffing out for ".svg" paths, and otherwise uses
 * the path only when sniffing finds nothing.
 */
#include "content/content_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvalis {
namespace {

// The span refers to the caller's characters without copying them, so the text must outlive it;
// the tests pass literals.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(SniffContentType, RecognisesSignatures) {
  using namespace std::string_view_literals;
  // Bodies with zero bytes carry the sv suffix, as a view made from a plain literal would stop at
  // the first zero. Two rows are split into separate literals because E and f are hex digits and
  // would be read as part of the \x escape before them. Tags match in any letter case after
  // leading blanks, but a vertical tab is not one of those blanks.
  struct Case {
    std::string_view body;
    std::optional<std::string_view> type;
  } const cases[] = {
      {"<!doctype html><html>", "text/html"},
      {"<!DOCTYPE HTML>", "text/html"},
      {"<!DoCtYpE hTmL >", "text/html"},
      {" \t\r\n\f<html lang=\"es\">", "text/html"},
      {"<HEAD>", "text/html"},
      {"<script>x</script>", "text/html"},
      {"<iframe src=a>", "text/html"},
      {"<h1>Title</h1>", "text/html"},
      {"<div>", "text/html"},
      {"<font face=x>", "text/html"},
      {"<table>", "text/html"},
      {"<a href=x>", "text/html"},
      {"<style>", "text/html"},
      {"<title>", "text/html"},
      {"<b>", "text/html"},
      {"<body>", "text/html"},
      {"<br>", "text/html"},
      {"<p>", "text/html"},
      {"<!-- note -->", "text/html"},
      {"<!-->", "text/html"},
      // The tag must be followed by a space or ">".
      {"<html", std::nullopt},
      {"<htmlx>", std::nullopt},
      {"<h2>", std::nullopt},
      {"<abbr>", std::nullopt},
      {"<html\n>", std::nullopt},
      {"<!doctype htm>", std::nullopt},
      {"x<html>", std::nullopt},
      {"\v<html>", std::nullopt},
      {"", std::nullopt},
      {"plain text", std::nullopt},
      {"{\"json\": true}", std::nullopt},
      {"<?xml version=\"1.0\"?><svg>", std::nullopt},
      {"\x89PNG\r\n\x1A\n....", "image/png"},
      {"GIF89a...", "image/gif"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"RIFF\0\0\0\0WEBPVP8 "sv, "image/webp"},
      {"%PDF-1.7", "application/pdf"},
      {"PK\x03\x04rest", "application/zip"},
      {"\0asm\x01\0\0\0"sv, "application/wasm"},
      {"\x7F"
       "ELF\x02",
       "application/x-executable"},
      {"wOF2....", "font/woff2"},
      {"\0\0\0\x18"
       "ftypmp42"sv,
       "video/mp4"},
      {"\x89PN", std::nullopt},  // too short for the signature
  };
  for (const auto& c : cases) {
    // PrintToString escapes control bytes, which keeps a failure message for a binary body
    // readable.
    EXPECT_EQ(sniff_content_type(as_bytes(c.body)), c.type) << testing::PrintToString(std::string(c.body));
  }
}

TEST(ContentTypeForPath, FollowsTheLastDotSegment) {
  // Only the text after the last dot counts, and slashes have no meaning: "archive.tar.gz" is
  // looked up as "gz", which is unknown and gives text/html, as does the empty segment of
  // "trailing.".
  struct Case {
    std::string_view path, type;
  } const cases[] = {
      {"index.html", "text/html"},
      {"app.js", "text/javascript"},
      {"mod.mjs", "text/javascript"},
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"data.json", "application/json"},
      {"logo.svg", "image/svg+xml"},
      {"notes.txt", "text/plain"},
      {"blob.bin", "application/octet-stream"},
      {"table.csv", "text/csv"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"meta.jsonld", "application/ld+json"},
      {"clip.mp4", "video/mp4"},
      {"letter.rtf", "application/rtf"},
      {"archive.tar.gz", "text/html"},
      {"no-extension", "text/html"},
      {"txt", "text/plain"},         // the whole path is the segment
      {"dir.js/file", "text/html"},  // segment "js/file"
      {"APP.JS", "text/html"},       // segments compare exactly
      {"trailing.", "text/html"},
      {"", "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for_path(c.path), c.type) << c.path;
}

TEST(ChooseContentType, SniffsUnlessSvgThenFallsBackToThePath) {
  struct Case {
    // The same body gives different results by path: "<html>" is text/html for "notes.txt" but
    // image/svg+xml for "logo.svg". "plain" has no signature, so "notes.txt" decides its type, and
    // "unknown" ends at the text/html fallback.
    std::string_view body, path, type;
  } const cases[] = {
      {"<html>", "x/y/z", "text/html"},
      {"<html>", "notes.txt", "text/html"},  // a sniffed type wins over the path
      {"\x89PNG\r\n\x1A\n", "picture.txt", "image/png"},
      {"<svg xmlns='x'>", "logo.svg", "image/svg+xml"},
      {"<html>", "logo.svg", "image/svg+xml"},  // ".svg" is never sniffed
      {"body { }", "a.css", "text/css"},
      {"plain", "notes.txt", "text/plain"},
      {"plain", "unknown", "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_content_type(as_bytes(c.body), c.path), c.type) << c.path;
}

}  // namespace
}  // namespace orvalis
