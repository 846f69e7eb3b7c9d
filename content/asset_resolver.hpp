#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/internal_origin.hpp"
#include "content/asset_provider.hpp"

namespace orvalis {

// A request address mapped to a table entry.
struct ResolvedAsset {
  std::string request_path;  // decoded, without its leading "/"; "index.html" for the root
  std::string served_key;    // the key that answered
  std::vector<std::uint8_t> bytes;
};

// No key of the fallback chain answered.
struct AssetNotFound {
  std::string request_path;
};

// Maps a request address to an entry: cut at "?"/"#", take the path after
// kInternalOrigin, this exact prefix (none for any other address), drop one trailing "/",
// percent-decode as UTF-8, then try the path, path + ".html",
// path + "/index.html" and finally "/index.html".
std::expected<ResolvedAsset, AssetNotFound> resolve_asset(const AssetProvider& assets, std::string_view uri);

// The request path step alone (everything before the lookups).
std::string asset_request_path(std::string_view uri);

}  // namespace orvalis
