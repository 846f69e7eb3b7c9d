#pragma once

#include <sys/types.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"
#include "window/downloads/download_staging.hpp"

namespace orvalis {

// One download the engine runs for the shell. The engine writes it in the
// shell's private staging directory under a name of the shell's ("<id>",
// with the engine's ".wkdownload" while it runs); once complete it is moved
// into the download folder under the server's suggested name made safe,
// never replacing anything there. Whatever way it ends, nothing of it stays
// in the staging directory.
class ActiveDownload {
 public:
  struct Hooks {
    // The download folder (made if it is missing).
    std::function<std::string()> folder;
    // The staging directory for downloads into `folder`, or why the folder
    // cannot take a download.
    std::function<Result<DownloadStaging::Directory>(const std::string& folder)> staging;
    std::function<void()> progressed;
    // The mode a finished file gets, when set: the engine may write it under
    // a stricter mask than the user's.
    std::optional<mode_t> file_mode;
    // Called once, on the main thread, outside the engine's signals: the
    // path the file was saved at, or why it was not.
    std::function<void(Result<std::string> outcome)> ended;
  };

  ActiveDownload(WebKitDownload* download, std::uint64_t id, Hooks hooks);
  ActiveDownload(const ActiveDownload&) = delete;
  ActiveDownload& operator=(const ActiveDownload&) = delete;

  // The name it will be saved under (before any "(n)"); empty until known.
  const std::string& name() const { return name_; }
  // Cancels it unless it is already complete; `reason` is what the operator is told.
  void cancel(const std::string& reason);

 private:
  gboolean decide_destination(const char* suggested);
  void on_failed(const GError* error);
  void on_finished();
  void end(Result<std::string> outcome);

  GObjectPtr<WebKitDownload> download_;
  std::uint64_t id_;
  Hooks hooks_;
  std::string name_;
  std::string folder_;
  std::optional<DownloadStaging::Directory> staging_;
  std::optional<std::string> failure_;  // set when it failed or was cancelled
  bool complete_ = false;
  std::vector<SignalConnection> connections_;
};

}  // namespace orvalis
