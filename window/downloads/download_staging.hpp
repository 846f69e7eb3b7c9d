#pragma once

#include <optional>
#include <string>

#include "support/error.hpp"
#include "window/web_data_directory.hpp"

namespace orvalis {

// The shell's private directory (mode 0700, made fresh by this process) in
// which the engine writes downloads in flight, so that nothing planted in the
// download folder (a link at "<name>.wkdownload", a file at the name) is ever
// opened, followed or deleted by the engine. It lies on the download folder's
// filesystem where it can, so that the finished file is renamed, not copied:
// under the application's cache directory when that is the user's own
// directory (not a link, not another user's) on the folder's device, else
// hidden inside the folder itself.
class DownloadStaging {
 public:
  // Staging directories that a process which has died left in the cache
  // directory are removed here.
  explicit DownloadStaging(std::optional<std::string> cache_directory);
  ~DownloadStaging();
  DownloadStaging(const DownloadStaging&) = delete;
  DownloadStaging& operator=(const DownloadStaging&) = delete;

  // The directory for downloads into `folder`, made on first use. Its path
  // and an open descriptor, valid until release().
  struct Directory {
    std::string path;
    int fd;
  };
  Result<Directory> acquire(const std::string& folder);

  // Removes the directory once no download uses it; a later acquire makes a
  // new one. Leftover entries (none are expected) keep it.
  void release();

 private:
  // The cache directory once checked; nullptr when it cannot be used.
  const PrivateDirectory* cache_parent();

  std::optional<std::string> cache_directory_;
  std::optional<PrivateDirectory> cache_parent_;
  bool cache_checked_ = false;
  std::optional<Directory> current_;
};

// Removes the staging directories in `parent` (".descargas-<pid>-…") of
// processes that are no longer alive: only this user's directories, never
// following a link. Returns how many went.
int sweep_dead_staging(int parent_fd);

}  // namespace orvalis
