#pragma once

#include <sys/types.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "support/signal_connection.hpp"

namespace orvalis {

// Accepts every download that a view of one storage context starts and saves
// it in the user's download folder under a safe, unused name. Paths handed
// out to downloads still in flight count as taken, so two downloads of one
// name don't collide. Owned by the storage context, so it outlives the views
// that start downloads.
class DownloadRule {
 public:
  // Finished files get `file_mode` when set: the engine's network process
  // writes them under the private mask of the web data directory.
  DownloadRule(WebKitWebContext* context, std::optional<mode_t> file_mode);

  static std::string download_directory();

  // Downloads of the whole process that have started and not yet ended.
  static int active_downloads();
  // Runs `done` once no download is active any more (at once if none is).
  static void when_downloads_finish(std::function<void()> done);

 private:
  void on_started(WebKitDownload* download);
  void on_ended(WebKitDownload* download);

  SignalConnection started_;
  std::optional<mode_t> file_mode_;
  std::set<std::string> in_flight_;
};

}  // namespace orvalis
