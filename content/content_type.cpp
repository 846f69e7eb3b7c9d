/*
 * Picks a MIME type for a response, from the body's leading bytes first and from the path's
 * extension otherwise. The sniffer walks a signature table in order, then looks for an HTML
 * opening tag. The path lookup has a default, so choose_content_type yields a type for any input.
 * The returned views point at string literals and stay valid after the body and path are gone.
 */
#include "content/content_type.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace orvalis {
namespace {

// The signature is a string_view built from sv literals because some contain zero bytes: "\0asm"sv
// has length 4, while a conversion from a plain pointer would stop at length 0 and match every
// body.
struct MagicSignature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// Binary formats first: their signatures are exact bytes at a fixed offset.
constexpr std::array kMagicSignatures{
    MagicSignature{0,
                   "\x7F"
                   "ELF"sv,
                   "application/x-executable"},
    MagicSignature{0, "\0asm"sv, "application/wasm"},
    MagicSignature{0, "PK\x03\x04"sv, "application/zip"},
    MagicSignature{0, "\x1F\x8B"sv, "application/gzip"},
    MagicSignature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    MagicSignature{0, "GIF87a"sv, "image/gif"},
    MagicSignature{0, "GIF89a"sv, "image/gif"},
    MagicSignature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    MagicSignature{8, "WEBP"sv, "image/webp"},
    MagicSignature{0, "\0\0\x01\0"sv, "image/vnd.microsoft.icon"},
    MagicSignature{4, "ftyp"sv, "video/mp4"},
    MagicSignature{0, "OggS"sv, "audio/ogg"},
    MagicSignature{0, "ID3"sv, "audio/mpeg"},
    MagicSignature{0, "wOFF"sv, "font/woff"},
    MagicSignature{0, "wOF2"sv, "font/woff2"},
    MagicSignature{0, "%PDF-"sv, "application/pdf"},
};

// Entries must be upper case: is_html folds the body's letters but not these, so a lower-case
// entry would never match.
constexpr std::array<std::string_view, 17> kHtmlTags{
    "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
    "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--",
};

// Folds ASCII letters only, independent of the locale; bytes above 127 keep their value.
char ascii_upper(std::uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

bool starts_with_bytes(std::span<const std::uint8_t> body, std::size_t offset, std::string_view bytes) {
  // Checked first so that a short body is never read past its end: "WEBP" at offset 8 needs at
  // least 12 bytes.
  if (body.size() < offset + bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (body[offset + i] != static_cast<std::uint8_t>(bytes[i])) return false;
  }
  return true;
}

bool is_html(std::span<const std::uint8_t> body) {
  std::size_t start = 0;
  while (start < body.size() && (body[start] == '\t' || body[start] == '\n' || body[start] == '\f' ||
                                 body[start] == '\r' || body[start] == ' ')) {
    ++start;
  }
  for (std::string_view tag : kHtmlTags) {
    if (body.size() <= start + tag.size()) continue;  // the terminating byte must be there
    bool same = true;
    for (std::size_t i = 0; i < tag.size() && same; ++i) same = ascii_upper(body[start + i]) == tag[i];
    const std::uint8_t next = body[start + tag.size()];
    // The following byte keeps short tags from matching longer ones: "<body>" agrees with "<B" but
    // the next byte is "o", so the match comes from "<BODY" followed by ">".
    if (same && (next == ' ' || next == '>')) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body) {
  // The first hit wins, so order matters if one signature ever becomes a prefix of another.
  for (const auto& signature : kMagicSignatures) {
    if (starts_with_bytes(body, signature.offset, signature.bytes)) return signature.type;
  }
  if (is_html(body)) return "text/html";
  return std::nullopt;
}

std::string_view content_type_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kByExtension{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"bin", "application/octet-stream"},
      {"csv", "text/csv"},
      {"ico", "image/vnd.microsoft.icon"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
  }};
  const std::size_t dot = path.rfind('.');
  // "/js/app.min.js" gives "js". A path without a dot is compared whole, so "index" finds nothing
  // and becomes text/html. The comparison is case-sensitive: "JS" also ends there.
  const std::string_view segment = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [extension, type] : kByExtension) {
    if (segment == extension) return type;
  }
  return "text/html";
}

std::string_view choose_content_type(std::span<const std::uint8_t> body, std::string_view request_path) {
  // An SVG may open with "<!-- ", which the sniffer reports as text/html, so for this ending the
  // path decides whatever the body holds.
  if (!request_path.ends_with(".svg")) {
    if (auto sniffed = sniff_content_type(body); sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return content_type_for_path(request_path);
}

}  // namespace orvalis
