#include "window/downloads/download_rule.hpp"

namespace orvalis {

DownloadRule::DownloadRule(WebKitWebContext* context, DownloadRegistry& registry) {
  // Download signals live on the context in this engine version.
  started_ = connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started",
      [&registry](WebKitWebContext*, WebKitDownload* download) { registry.adopt(download); });
}

}  // namespace orvalis
