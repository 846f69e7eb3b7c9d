#include "window/downloads/download_staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <glib.h>

namespace orvalis {

namespace {

std::optional<dev_t> device_of(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

}  // namespace

DownloadStaging::DownloadStaging(std::optional<std::string> cache_directory)
    : cache_directory_(std::move(cache_directory)) {}

DownloadStaging::~DownloadStaging() { release(); }

Result<DownloadStaging::Directory> DownloadStaging::make_in(const std::string& parent) {
  // mkdtemp makes the directory 0700 with a name no one could have guessed to plant.
  std::vector<char> path(parent.begin(), parent.end());
  const std::string leaf = "/.descargas-" + std::to_string(getpid()) + "-XXXXXX";
  path.insert(path.end(), leaf.begin(), leaf.end());
  path.push_back('\0');
  if (!mkdtemp(path.data())) return fail(std::string("no se pudo preparar la descarga: ") + std::strerror(errno));
  int fd = open(path.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    rmdir(path.data());
    return fail(std::string("no se pudo preparar la descarga: ") + std::strerror(error));
  }
  return Directory{path.data(), fd};
}

Result<DownloadStaging::Directory> DownloadStaging::acquire(const std::string& folder) {
  if (current_) return *current_;
  auto folder_device = device_of(folder);
  if (!folder_device) return fail("la carpeta de descargas no existe: " + folder);
  if (cache_directory_ && g_mkdir_with_parents(cache_directory_->c_str(), 0700) == 0 &&
      device_of(*cache_directory_) == folder_device) {
    if (auto made = make_in(*cache_directory_)) return *(current_ = *made);
  }
  auto made = make_in(folder);
  if (!made) return made;
  return *(current_ = *made);
}

void DownloadStaging::release() {
  if (!current_) return;
  close(current_->fd);
  rmdir(current_->path.c_str());
  current_.reset();
}

}  // namespace orvalis
