#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/timeout_source.hpp"
#include "window/desktop/download_notifier.hpp"
#include "window/downloads/active_download.hpp"
#include "window/downloads/download_staging.hpp"
#include "window/downloads/download_stall_watch.hpp"

namespace orvalis {

// The downloads of the whole process, owned by the shell and handed to each
// storage context's DownloadRule: the ones in flight, the staging directory
// they are written in, the notifications about them, and who waits for them
// to end.
class DownloadRegistry {
 public:
  struct Options {
    std::optional<std::string> cache_directory;  // the application's own; staging goes there when it can
    std::string app_name;                        // shown with the notifications
    std::string icon_name;
  };
  // How long a download may receive nothing, once no window is left, before
  // it is cancelled: a trickling or stuck response must not keep an
  // invisible process alive for ever.
  static constexpr std::chrono::seconds kStallLimit{60};

  explicit DownloadRegistry(Options options);
  ~DownloadRegistry();
  DownloadRegistry(const DownloadRegistry&) = delete;
  DownloadRegistry& operator=(const DownloadRegistry&) = delete;

  // The desktop's download folder (made when it is missing).
  static std::string download_directory();

  // Finished files get this mode (the user's own mask applied to 0666).
  void set_file_mode(mode_t mode) { file_mode_ = mode; }

  // Takes over a download that the engine has started.
  void adopt(WebKitDownload* download);

  // No window is left: runs `done` once every download has ended and its
  // notification has gone out (at once if none runs). Meanwhile a
  // notification lists what is still coming, with a Cancel action, and a
  // download that stalls for kStallLimit is cancelled.
  void when_downloads_finish(std::function<void()> done);

 private:
  void ended(std::uint64_t id, Result<std::string> outcome);
  void show_pending();
  void cancel_all(const std::string& reason);
  void check_stalls();
  void arm_stall_check();

  DownloadStaging staging_;
  DownloadNotifier notifier_;
  DownloadStallWatch stalls_{kStallLimit};
  std::map<std::uint64_t, std::unique_ptr<ActiveDownload>> active_;
  std::optional<mode_t> file_mode_;
  std::uint64_t next_id_ = 1;
  bool windowless_ = false;
  TimeoutSource stall_timer_;
  std::vector<std::function<void()>> waiters_;
};

}  // namespace orvalis
