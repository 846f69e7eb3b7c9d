#include "window/download_rule.hpp"

#include <glib/gstdio.h>

#include "config/directories.hpp"
#include "window/download_naming.hpp"

namespace orvalis {

DownloadRule::DownloadRule(WebKitWebContext* context, WebKitWebView* view) : view_(view) {
  // Download signals live on the context in this engine version.
  started_ = connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started", [this](WebKitWebContext*, WebKitDownload* download) {
        if (webkit_download_get_web_view(download) == view_) on_started(download);
      });
}

std::string DownloadRule::download_directory() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  auto env = current_directory_env();
  std::string fallback = join_path(env.home.value_or(g_get_home_dir()), "Downloads");
  g_mkdir_with_parents(fallback.c_str(), 0755);
  return fallback;
}

void DownloadRule::on_started(WebKitDownload* download) {
  // The engine deletes an existing file when the destination exists and
  // overwriting is off; a fresh name is chosen, so that never happens.
  webkit_download_set_allow_overwrite(download, FALSE);
  auto* self = this;
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer data) -> gboolean {
                     auto* rule = static_cast<DownloadRule*>(data);
                     std::string dir = download_directory();
                     std::string path = unique_download_path(dir, safe_download_name(suggested ? suggested : ""),
                                                             [rule](const std::string& p) {
                                                               return rule->in_flight_.contains(p) ||
                                                                      g_file_test(p.c_str(), G_FILE_TEST_EXISTS);
                                                             });
                     rule->in_flight_.insert(path);
                     g_object_set_data_full(G_OBJECT(d), "orvalis-path", g_strdup(path.c_str()), g_free);
                     webkit_download_set_destination(d, path.c_str());
                     return TRUE;
                   }),
                   self);
  auto release = +[](WebKitDownload* d, gpointer data) {
    auto* rule = static_cast<DownloadRule*>(data);
    if (auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(d), "orvalis-path")))
      rule->in_flight_.erase(path);
  };
  g_signal_connect(download, "finished", G_CALLBACK(release), self);
}

}  // namespace orvalis
