// Request addresses of the internal origin: decoding and the fallback chain.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "content/asset_resolver.hpp"
#include "content/asset_table.hpp"
#include "support/text_codec.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

// Runs one fuzz input through the address decoder, the request-path builder and the resolver, and
// checks that their answers agree with each other and with the table's own list of keys. The table
// and that list are function statics, built on first use and shared by later inputs. An exception
// derived from std::exception on the way counts as a failed check.
const AssetTable& table() {
  static const AssetTable assets = AssetTable::embedded();
  return assets;
}

const std::vector<std::string>& table_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    auto entries = table().entries();
    require(entries.has_value(), "the embedded table decompresses");
    for (const auto& entry : *entries) out.push_back(entry.key);
    return out;
  }();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const std::string decoded = percent_decode_utf8(input);
    require(fuzz::is_valid_utf8(decoded), "percent_decode_utf8 yields valid UTF-8");
    require(repair_utf8(decoded) == decoded, "valid UTF-8 is left unchanged");

    const std::string request_path = asset_request_path(input);
    require(fuzz::is_valid_utf8(request_path), "the request path is valid UTF-8");

    const auto& keys = table_keys();
    // The root page is the last candidate of the chain, so its presence decides whether a miss is
    // allowed at all.
    const bool has_index = std::find(keys.begin(), keys.end(), "/index.html") != keys.end();
    const auto resolved = resolve_asset(table(), input);
    if (!resolved) {
      require(!has_index, "with /index.html in the table every address resolves");
      require(resolved.error().request_path == request_path, "a miss names the request path");
      return 0;
    }
    require(std::find(keys.begin(), keys.end(), resolved->served_key) != keys.end(),
            "the served key is one of the table's keys");
    require(resolved->request_path == request_path, "a hit carries the request path");
    // Candidates are built on a path with a leading slash: "about" gives "/about", "/about.html",
    // "/about/index.html" and then "/index.html". The request path itself is compared without the
    // added slash.
    const std::string base = request_path.starts_with('/') ? request_path : "/" + request_path;
    const std::string& key = resolved->served_key;
    require(key == base || key == base + ".html" || key == base + "/index.html" || key == "/index.html",
            "the served key is one of the fallback chain's candidates");
    // Looks the key up afresh, so bytes paired with another key are noticed.
    const auto bytes = table().find(key);
    require(bytes.has_value() && *bytes == resolved->bytes, "a hit serves the served key's bytes");
  } catch (const std::exception& error) {
    require(false, std::string("resolving threw: ") + error.what());
  }
  return 0;
}
