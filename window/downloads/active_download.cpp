#include "window/downloads/active_download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "support/main_thread.hpp"
#include "window/downloads/download_mover.hpp"
#include "window/downloads/download_naming.hpp"

namespace orvalis {

namespace {

// The engine's name for a download while it is written.
constexpr const char* kEngineSuffix = ".wkdownload";

void remove_staged(int staging_fd, const std::string& leaf) {
  unlinkat(staging_fd, leaf.c_str(), 0);
  unlinkat(staging_fd, (leaf + kEngineSuffix).c_str(), 0);
}

}  // namespace

ActiveDownload::ActiveDownload(WebKitDownload* download, std::uint64_t id, Hooks hooks)
    : download_(ref(download)), id_(id), hooks_(std::move(hooks)) {
  // Nothing of the user's is ever at the engine's destination, so overwriting
  // stays off: should something appear there, the download fails instead.
  webkit_download_set_allow_overwrite(download, FALSE);
  connections_.push_back(connect<gboolean(WebKitDownload*, gchar*)>(
      download, "decide-destination",
      [this](WebKitDownload*, gchar* suggested) { return decide_destination(suggested); }));
  connections_.push_back(connect<void(WebKitDownload*, guint64)>(
      download, "received-data", [this](WebKitDownload*, guint64) { hooks_.progressed(); }));
  connections_.push_back(connect<void(WebKitDownload*, GError*)>(
      download, "failed", [this](WebKitDownload*, GError* error) { on_failed(error); }));
  // "finished" follows "failed" too, so this ends every download once.
  connections_.push_back(
      connect<void(WebKitDownload*)>(download, "finished", [this](WebKitDownload*) { on_finished(); }));
}

gboolean ActiveDownload::decide_destination(const char* suggested) {
  name_ = safe_download_name(suggested ? suggested : "");
  folder_ = hooks_.folder();
  auto staging = hooks_.staging(folder_);
  if (!staging) {
    // No destination is set: the download is cancelled before a byte is written.
    failure_ = staging.error().message;
    webkit_download_cancel(download_.get());
    return TRUE;
  }
  staging_ = *staging;
  webkit_download_set_destination(download_.get(), (staging_->path + "/" + std::to_string(id_)).c_str());
  return TRUE;
}

void ActiveDownload::cancel(const std::string& reason) {
  if (complete_ || failure_) return;
  failure_ = reason;
  webkit_download_cancel(download_.get());
}

void ActiveDownload::on_failed(const GError* error) {
  // A cancel of the shell's own keeps its reason.
  if (!failure_) failure_ = error && error->message ? error->message : "error desconocido";
}

void ActiveDownload::on_finished() {
  connections_.clear();
  const std::string leaf = std::to_string(id_);
  if (failure_ || !staging_) {
    if (staging_) remove_staged(staging_->fd, leaf);
    // Ended outside the engine's emission: the hooks destroy this object.
    defer([this, outcome = failure_.value_or("sin destino")] { end(fail(outcome)); });
    return;
  }
  complete_ = true;
  // A copy to another filesystem can take long: off the main thread.
  int staging_fd = dup(staging_->fd);
  auto work = [this, staging_fd, leaf, folder = folder_, name = name_, mode = hooks_.file_mode] {
    Result<std::string> outcome =
        fail(std::string("no se pudo abrir la carpeta de descargas: ") + std::strerror(errno));
    int folder_fd = staging_fd < 0 ? -1 : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0 && mode) {
      // A copy keeps the staged file's mode, so this covers both ways in.
      int file = openat(staging_fd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (file >= 0) {
        struct stat info {};
        if (fstat(file, &info) == 0 && S_ISREG(info.st_mode)) fchmod(file, *mode);
        close(file);
      }
    }
    if (folder_fd >= 0) {
      outcome = move_download(staging_fd, leaf, folder_fd, name);
      if (outcome) outcome = folder + "/" + *outcome;
      close(folder_fd);
    }
    if (staging_fd >= 0) {
      remove_staged(staging_fd, leaf);
      close(staging_fd);
    }
    post_to_main([this, outcome = std::move(outcome)]() mutable { end(std::move(outcome)); });
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();  // no thread to be had: the move blocks the loop, but nothing is lost
  }
}

void ActiveDownload::end(Result<std::string> outcome) { hooks_.ended(std::move(outcome)); }

}  // namespace orvalis
