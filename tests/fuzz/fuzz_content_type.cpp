// The served Content-Type for any body and request path.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "content/content_type.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

// Checks the type chosen for a path and body against the two sources it draws on, the path's own
// type and the type sniffed from the body. Both are computed separately, and the choice must
// follow a fixed precedence between them. Each type seen must also be in this table.
constexpr std::array<std::string_view, 25> kKnownTypes{
    "application/x-executable",
    "application/wasm",
    "application/zip",
    "application/gzip",
    "image/png",
    "image/gif",
    "image/jpeg",
    "image/webp",
    "image/vnd.microsoft.icon",
    "video/mp4",
    "audio/ogg",
    "audio/mpeg",
    "font/woff",
    "font/woff2",
    "application/pdf",
    "text/html",
    "text/javascript",
    "text/css",
    "application/json",
    "image/svg+xml",
    "text/plain",
    "application/octet-stream",
    "text/csv",
    "application/ld+json",
    "application/rtf",
};

// The match is exact, so a type with a parameter such as "; charset=utf-8" is unknown. A new type
// must be added to the table and its size raised with it.
bool known(std::string_view type) {
  return std::find(kKnownTypes.begin(), kKnownTypes.end(), type) != kKnownTypes.end();
}

}  // namespace

// Input: the request path, a NUL, then the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[2];
  fuzz::split_fields(input, fields);
  const std::string_view path = fields[0];
  // Only the first NUL separates, so a body may contain NULs; input without one is all path with
  // an empty body.
  const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(fields[1].data()),
                                           fields[1].size());

  const std::string_view chosen = choose_content_type(body, path);
  require(!chosen.empty(), "a type is always chosen");
  require(known(chosen), "the chosen type is one of the known types");

  const std::string_view by_path = content_type_for_path(path);
  require(known(by_path), "the path's type is one of the known types");
  const auto sniffed = sniff_content_type(body);
  if (sniffed) require(known(*sniffed), "a sniffed type is one of the known types");

  // Tested first because it overrides sniffing. The suffix is case-sensitive: "/a.SVG" goes to the
  // branches below.
  if (path.ends_with(".svg")) {
    require(chosen == "image/svg+xml", "an .svg path is served as SVG whatever its body");
  } else if (sniffed && *sniffed != "text/plain") {
    // For example, a body sniffed as image/png under "/a.css" stays image/png, while one sniffed
    // as text/plain leaves the choice to the path.
    require(chosen == *sniffed, "a recognised body wins over the path");
  } else {
    require(chosen == by_path, "without a recognised body the path decides");
  }
  return 0;
}
