#include "window/downloads/download_mover.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <functional>
#include <random>
#include <utility>

#include "window/downloads/download_naming.hpp"

namespace orvalis {

namespace {

// Far more than anyone keeps copies of one file; bounds the search.
constexpr unsigned kMaxNumber = 10000;

std::string reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Runs `attempt` (0 or an errno) on `name`, "name (1)"… until it does not
// fail with EEXIST. The name taken, or the errno that stopped it.
std::expected<std::string, int> first_free(const std::string& name,
                                           const std::function<int(const char*)>& attempt) {
  for (unsigned n = 0; n <= kMaxNumber; ++n) {
    std::string candidate = numbered_download_name(name, n);
    int error = attempt(candidate.c_str());
    if (error == 0) return candidate;
    if (error != EEXIST) return std::unexpected(error);
  }
  return std::unexpected(EEXIST);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

int copy_bytes(int from, int to) {
  for (;;) {
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // Not offered between these filesystems: copy through a buffer.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    break;
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

// A hidden name of the copy while it is written, for filesystems without
// unnamed files; created exclusively, so it never opens someone's link.
std::string temporary_name() {
  std::random_device random;
  char text[64];
  std::snprintf(text, sizeof text, ".descarga-%d-%08x.part", static_cast<int>(getpid()), random());
  return text;
}

}  // namespace

Result<std::string> move_download(int from_dir, const std::string& from_name, int to_dir, const std::string& name) {
  auto taken = first_free(name, [&](const char* candidate) {
    return renameat2(from_dir, from_name.c_str(), to_dir, candidate, RENAME_NOREPLACE) == 0 ? 0 : errno;
  });
  if (taken) return *taken;
  // Another filesystem, or one (or a kernel) that cannot refuse to replace.
  if (taken.error() == EXDEV || taken.error() == EINVAL || taken.error() == ENOSYS)
    return copy_download(from_dir, from_name, to_dir, name);
  return fail(reason("no se pudo guardar en la carpeta de descargas", taken.error()));
}

Result<std::string> copy_download(int from_dir, const std::string& from_name, int to_dir, const std::string& name) {
  Fd source(openat(from_dir, from_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!source || fstat(source.get(), &info) != 0) return fail(reason("no se pudo leer la descarga", errno));
  const mode_t mode = info.st_mode & 0777;

  std::string temporary;
  Fd copy(openat(to_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!copy) {
    for (int tries = 0; tries < 16 && !copy && (tries == 0 || errno == EEXIST); ++tries) {
      temporary = temporary_name();
      copy = Fd(openat(to_dir, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode));
    }
    if (!copy) return fail(reason("no se pudo escribir en la carpeta de descargas", errno));
  }
  auto drop_temporary = [&] {
    if (!temporary.empty()) unlinkat(to_dir, temporary.c_str(), 0);
  };
  if (int error = copy_bytes(source.get(), copy.get()); error != 0 || fsync(copy.get()) != 0) {
    drop_temporary();
    return fail(reason("no se pudo escribir en la carpeta de descargas", error != 0 ? error : errno));
  }

  std::expected<std::string, int> taken;
  if (temporary.empty()) {
    // An unnamed file is given its name through /proc, the one way that
    // needs no privilege; linkat never replaces an entry.
    const std::string self = "/proc/self/fd/" + std::to_string(copy.get());
    taken = first_free(name, [&](const char* candidate) {
      return linkat(AT_FDCWD, self.c_str(), to_dir, candidate, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    });
  } else {
    taken = first_free(name, [&](const char* candidate) {
      if (linkat(to_dir, temporary.c_str(), to_dir, candidate, 0) == 0) return 0;
      // Filesystems without hard links (FAT) still refuse to replace on rename.
      if (errno != EPERM && errno != EOPNOTSUPP) return errno;
      return renameat2(to_dir, temporary.c_str(), to_dir, candidate, RENAME_NOREPLACE) == 0 ? 0 : errno;
    });
    drop_temporary();
  }
  if (!taken) return fail(reason("no se pudo guardar en la carpeta de descargas", taken.error()));
  unlinkat(from_dir, from_name.c_str(), 0);
  return *taken;
}

}  // namespace orvalis
