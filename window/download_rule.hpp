#pragma once

#include <webkit2/webkit2.h>

#include <set>
#include <string>

#include "support/signal_connection.hpp"

namespace orvalis {

// Accepts every download that the view starts and saves it in the user's
// download folder under a safe, unused name. Paths handed out to downloads
// still in flight count as taken, so two downloads of one name don't collide.
class DownloadRule {
 public:
  DownloadRule(WebKitWebContext* context, WebKitWebView* view);

  static std::string download_directory();

 private:
  void on_started(WebKitDownload* download);

  WebKitWebView* view_;
  SignalConnection started_;
  std::set<std::string> in_flight_;
};

}  // namespace orvalis
