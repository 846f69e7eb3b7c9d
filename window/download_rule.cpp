#include "window/download_rule.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "config/directories.hpp"
#include "window/download_naming.hpp"

namespace orvalis {

namespace {

int g_active = 0;
std::vector<std::function<void()>>& drain_waiters() {
  static std::vector<std::function<void()>> waiters;
  return waiters;
}

constexpr const char* kPathKey = "orvalis-download-path";
constexpr const char* kFailedKey = "orvalis-download-failed";

}  // namespace

DownloadRule::DownloadRule(WebKitWebContext* context, std::optional<mode_t> file_mode) : file_mode_(file_mode) {
  // Download signals live on the context in this engine version.
  started_ = connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started",
      [this](WebKitWebContext*, WebKitDownload* download) { on_started(download); });
}

int DownloadRule::active_downloads() { return g_active; }

void DownloadRule::when_downloads_finish(std::function<void()> done) {
  if (g_active == 0) {
    done();
    return;
  }
  drain_waiters().push_back(std::move(done));
}

std::string DownloadRule::download_directory() {
  std::string dir;
  if (const char* named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); named && *named) {
    dir = named;
  } else {
    auto env = current_directory_env();
    dir = join_path(env.home.value_or(g_get_home_dir()), "Downloads");
  }
  // A folder that the desktop names but that is gone would make every
  // download fail inside the engine.
  g_mkdir_with_parents(dir.c_str(), 0755);
  return dir;
}

void DownloadRule::on_started(WebKitDownload* download) {
  ++g_active;
  // The engine deletes an existing file when the destination exists and
  // overwriting is off; a fresh name is chosen, so that never happens.
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer data) -> gboolean {
                     auto* rule = static_cast<DownloadRule*>(data);
                     std::string path = unique_download_path(
                         download_directory(), safe_download_name(suggested ? suggested : ""),
                         [rule](const std::string& p) {
                           return rule->in_flight_.contains(p) || g_file_test(p.c_str(), G_FILE_TEST_EXISTS);
                         });
                     rule->in_flight_.insert(path);
                     g_object_set_data_full(G_OBJECT(d), kPathKey, g_strdup(path.c_str()), g_free);
                     webkit_download_set_destination(d, path.c_str());
                     return TRUE;
                   }),
                   this);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError*, gpointer) {
                     g_object_set_data(G_OBJECT(d), kFailedKey, GINT_TO_POINTER(1));
                   }),
                   nullptr);
  // "finished" follows "failed" too, so this runs once per download.
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer data) {
                     static_cast<DownloadRule*>(data)->on_ended(d);
                   }),
                   this);
}

void DownloadRule::on_ended(WebKitDownload* download) {
  if (auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kPathKey))) {
    // The user's own mask decides who may read what they downloaded.
    if (file_mode_ && !g_object_get_data(G_OBJECT(download), kFailedKey)) {
      int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat info {};
      if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) fchmod(fd, *file_mode_);
      if (fd >= 0) close(fd);
    }
    in_flight_.erase(path);
  }
  if (g_active > 0 && --g_active == 0) {
    auto waiters = std::move(drain_waiters());
    drain_waiters().clear();
    for (auto& waiter : waiters) waiter();
  }
}

}  // namespace orvalis
