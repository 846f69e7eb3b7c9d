#pragma once

#include <map>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "content/asset_provider.hpp"
#include "support/http_message.hpp"

namespace orvalis {

// Answers the requests of one web view to the internal origin from the asset
// table. Every request gets exactly one response; the method is not examined.
class InternalOriginHandler {
 public:
  // assets must outlive the handler.
  InternalOriginHandler(std::string window_origin, const AssetProvider& assets, const AppConfig& config);

  HttpResponse respond(const HttpRequest& request) const;

  const std::string& window_origin() const { return window_origin_; }

 private:
  HttpResponse build(const HttpRequest& request) const;
  HttpResponse failure(std::string message) const;

  std::string window_origin_;
  const AssetProvider& assets_;
  std::optional<std::map<std::string, std::string>> extra_headers_;
};

}  // namespace orvalis
