/*
 * Creates the directory that running downloads are written into, and clears away those left by
 * processes that have died. The first acquire() makes one directory and later calls return the
 * same one until release() closes and removes it. It goes in the cache directory when that shares
 * a filesystem with the download folder, otherwise in the download folder itself. The process id
 * in each directory's name lets the sweep, run from the constructor, tell abandoned directories
 * from those in use.
 */
#include "window/downloads/download_staging.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include <glib.h>

namespace orvalis {

namespace {

// Written by make_in and parsed by staging_pid, so both must agree on the form.
constexpr std::string_view kPrefix = ".descargas-";
// Deep enough for anything the engine writes (it writes files only).
constexpr int kSweepDepth = 4;

std::string os_error(int error) { return std::strerror(error); }

// "<prefix><pid>-<random>" with a name no one could have guessed to plant,
// made 0700 inside `parent_fd` and opened without following a link.
Result<DownloadStaging::Directory> make_in(int parent_fd, const std::string& parent) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[8];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      return fail("no se pudo preparar la descarga: " + os_error(errno));
    std::string leaf = std::string(kPrefix) + std::to_string(getpid()) + "-";
    // The modulus is 62, leaving out the array's closing NUL: byte 200 gives index 14, 'o'.
    for (unsigned char byte : random) leaf += kLetters[byte % (sizeof kLetters - 1)];
    if (mkdirat(parent_fd, leaf.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return fail("no se pudo preparar la descarga: " + os_error(errno));
    }
    int fd = openat(parent_fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // Saved first, since unlinkat may overwrite errno.
      const int error = errno;
      unlinkat(parent_fd, leaf.c_str(), AT_REMOVEDIR);
      return fail("no se pudo preparar la descarga: " + os_error(error));
    }
    return DownloadStaging::Directory{parent + "/" + leaf, fd};
  }
  return fail("no se pudo preparar la descarga: " + os_error(EEXIST));
}

// The pid in a staging directory's name, or 0 when it is not one.
pid_t staging_pid(std::string_view name) {
  // ".descargas-4312-x" gives 4312; ".descargas-4312" gives 0, because a '-' must follow the
  // digits.
  if (!name.starts_with(kPrefix)) return 0;
  name.remove_prefix(kPrefix.size());
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-') return 0;
  return pid;
}

// EPERM means the process exists but may not be signalled, so it counts as alive. A reused pid
// also does, which merely delays the removal.
bool alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Empties the directory open at `fd` of this user's entries, descending
// into directories without following links; false when something stays.
bool empty_directory(int fd, int depth) {
  // closedir closes the descriptor it walks, so a duplicate is handed over and the caller keeps
  // `fd`.
  int walk = dup(fd);
  if (walk < 0) return false;
  DIR* dir = fdopendir(walk);
  if (!dir) {
    close(walk);
    return false;
  }
  bool emptied = true;
  while (dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry of another user stays, and the false result then keeps every directory above it
    // too.
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != geteuid()) {
      emptied = false;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      // Depth falls by one per level; at 0 a subdirectory is not opened and counts as not emptied,
      // which bounds the recursion.
      int child = depth > 0 ? openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
      const bool child_emptied = child >= 0 && empty_directory(child, depth - 1);
      if (child >= 0) close(child);
      if (!child_emptied || unlinkat(fd, entry->d_name, AT_REMOVEDIR) != 0) emptied = false;
    } else if (unlinkat(fd, entry->d_name, 0) != 0) {  // a link goes itself, never what it names
      emptied = false;
    }
  }
  closedir(dir);
  return emptied;
}

}  // namespace

int sweep_dead_staging(int parent_fd) {
  int walk = dup(parent_fd);
  if (walk < 0) return 0;
  DIR* dir = fdopendir(walk);
  if (!dir) {
    close(walk);
    return 0;
  }
  // Names are gathered first, so nothing is removed from the directory while it is being read.
  std::vector<std::string> dead;
  while (dirent* entry = readdir(dir)) {
    const pid_t pid = staging_pid(entry->d_name);
    if (pid != 0 && pid != getpid() && !alive(pid)) dead.emplace_back(entry->d_name);
  }
  closedir(dir);
  int removed = 0;
  for (const auto& name : dead) {
    int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // a link or a file of that name is not ours to touch
    struct stat info {};
    // Ownership is read from the open descriptor, so the check and the emptying concern the same
    // directory even if the name is changed meanwhile.
    const bool ours = fstat(fd, &info) == 0 && info.st_uid == geteuid();
    const bool emptied = ours && empty_directory(fd, kSweepDepth);
    close(fd);
    if (emptied && unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

DownloadStaging::DownloadStaging(std::optional<std::string> cache_directory)
    : cache_directory_(std::move(cache_directory)) {
  // Only a cache directory that is already there can hold leftovers; it is
  // made when a download first needs it.
  struct stat info {};
  if (!cache_directory_ || lstat(cache_directory_->c_str(), &info) != 0) return;
  if (const PrivateDirectory* parent = cache_parent()) {
    if (int removed = sweep_dead_staging(parent->fd()); removed > 0)
      g_message("removed %d download staging director%s left by processes that ended", removed,
                removed == 1 ? "y" : "ies");
  }
}

DownloadStaging::~DownloadStaging() { release(); }

const PrivateDirectory* DownloadStaging::cache_parent() {
  // Opening is tried once. A failure is remembered, so it is logged once and later downloads go
  // straight to the download folder.
  if (!cache_checked_ && cache_directory_) {
    cache_checked_ = true;
    auto parent = PrivateDirectory::open(*cache_directory_, "the cache directory " + *cache_directory_);
    if (parent)
      cache_parent_.emplace(std::move(*parent));
    else
      g_message("%s; downloads are staged inside the download folder", parent.error().message.c_str());
  }
  return cache_parent_ ? &*cache_parent_ : nullptr;
}

Result<DownloadStaging::Directory> DownloadStaging::acquire(const std::string& folder) {
  // `folder` matters only for the call that creates the directory; until release() the current one
  // is returned whatever folder is asked for.
  if (current_) return *current_;
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return fail("la carpeta de descargas no existe: " + folder);
  struct stat folder_info {};
  struct stat parent_info {};
  // Starts as a failure so that the download folder is tried both when the cache directory is
  // unsuitable and when make_in fails there.
  Result<Directory> made = fail("");
  const PrivateDirectory* parent = cache_parent();
  // On one filesystem move_download can rename the finished file instead of copying it.
  if (parent && fstat(folder_fd, &folder_info) == 0 && fstat(parent->fd(), &parent_info) == 0 &&
      parent_info.st_dev == folder_info.st_dev)
    made = make_in(parent->fd(), parent->path());
  if (!made) made = make_in(folder_fd, folder);
  close(folder_fd);
  if (!made) return made;
  return *(current_ = *made);
}

// Copies handed out by acquire() carry this same descriptor number, so no download may still use
// them; DownloadRegistry calls this once none is active. rmdir removes only an empty directory.
void DownloadStaging::release() {
  if (!current_) return;
  close(current_->fd);
  rmdir(current_->path.c_str());
  current_.reset();
}

}  // namespace orvalis
