/*
 * Turns one request to the internal origin into one response. The asset is looked up by its URI,
 * HTML text is repaired where needed, a content type is picked from the bytes and the requested
 * path, and the bytes become the body. A failed lookup or a standard exception becomes a 500 text
 * reply instead.
 */
#include "content/internal_origin_handler.hpp"

#include <exception>
#include <string_view>

#include "content/asset_resolver.hpp"
#include "content/content_type.hpp"
#include "support/text_codec.hpp"

namespace orvalis {
namespace {

constexpr std::string_view kAllowOrigin = "Access-Control-Allow-Origin";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

InternalOriginHandler::InternalOriginHandler(std::string window_origin, const AssetProvider& assets,
                                             const AppConfig& config)
    : window_origin_(std::move(window_origin)), assets_(assets), extra_headers_(config.app.security.headers) {}

HttpResponse InternalOriginHandler::respond(const HttpRequest& request) const {
  try {
    return build(request);
  } catch (const std::exception& error) {
    return failure(error.what());
  }
}

HttpResponse InternalOriginHandler::build(const HttpRequest& request) const {
  HttpResponse response;
  response.status = 200;
  if (extra_headers_) {
    for (const auto& [name, value] : *extra_headers_) response.headers.emplace_back(name, value);
  }
  response.headers.emplace_back(kAllowOrigin, window_origin_);

  auto asset = resolve_asset(assets_, request.uri);
  // The failure reply is a separate response, so the configured headers gathered above are not on
  // it.
  if (!asset) return failure("asset not found: " + asset.error().request_path);

  if (asset->served_key.ends_with(".html")) {
    // The view borrows the asset's bytes; the repaired copy is complete before the assignment
    // replaces them.
    const std::string_view text(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size());
    // Valid pages (all of this build's) pass through without a copy.
    if (!is_valid_utf8(text)) asset->bytes = bytes_of(repair_utf8(text));
  }
  // The type is chosen from the bytes, so this must come before they are moved into the body.
  response.headers.emplace_back("Content-Type",
                                std::string(choose_content_type(asset->bytes, asset->request_path)));
  response.body = std::move(asset->bytes);
  return response;
}

HttpResponse InternalOriginHandler::failure(std::string message) const {
  return text_response(500, message, window_origin_);
}

}  // namespace orvalis
