/*
 * Turns a request address into an asset: the address is reduced to a decoded relative path, then
 * four keys are tried in order and the first one the provider answers wins.
 */
#include "content/asset_resolver.hpp"

#include <array>

#include "support/text_codec.hpp"

namespace orvalis {
namespace {

std::string key_of(std::string_view text) {
  if (text.starts_with('/')) return std::string(text);
  return "/" + std::string(text);
}

}  // namespace

std::string asset_request_path(std::string_view uri) {
  // Cutting before decoding keeps an encoded "%3F" as part of the path.
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string_view path;
  if (uri.starts_with(kInternalOrigin)) path = uri.substr(kInternalOrigin.size());
  if (path.ends_with('/')) path.remove_suffix(1);

  std::string decoded = percent_decode_utf8(path);
  if (decoded.empty()) return "index.html";
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  return decoded;
}

std::expected<ResolvedAsset, AssetNotFound> resolve_asset(const AssetProvider& assets, std::string_view uri) {
  std::string request_path = asset_request_path(uri);
  const std::array<std::string, 4> candidates{
      key_of(request_path),
      key_of(request_path + ".html"),
      key_of(request_path + "/index.html"),
      "/index.html",
  };
  for (const auto& key : candidates) {
    if (auto bytes = assets.find(key)) {
      return ResolvedAsset{std::move(request_path), key, std::move(*bytes)};
    }
  }
  return std::unexpected(AssetNotFound{std::move(request_path)});
}

}  // namespace orvalis
