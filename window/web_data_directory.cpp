#include "window/web_data_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orvalis {

namespace {

constexpr mode_t kPrivateUmask = 077;

std::string os_error(int error) { return std::strerror(error); }

// What the system says when it will not write a place at all.
bool refuses_writing(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

// A failure to write the place, marked unwritable when the system refuses it.
std::unexpected<WebDataFault> write_failure(std::string message, int error) {
  return std::unexpected(WebDataFault(Error{std::move(message) + ": " + os_error(error)}, refuses_writing(error)));
}

// An open descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// mkdir -p for the parents; they follow symbolic links like any path the
// user's environment names.
int make_parents(const std::string& dir) {
  std::string::size_type slash = 0;
  while ((slash = dir.find('/', slash + 1)) != std::string::npos) {
    const std::string prefix = dir.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

std::string what_is_there(int parent, const std::string& leaf) {
  struct stat info {};
  if (fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return "cannot be opened";
  if (S_ISLNK(info.st_mode)) return "is a symbolic link, not a directory";
  return "is not a directory";
}

}  // namespace

std::expected<PrivateDirectory, WebDataFault> PrivateDirectory::open(const std::string& path,
                                                                     const std::string& named) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  if (trimmed.empty() || trimmed[0] != '/' || slash == std::string::npos || slash + 1 == trimmed.size())
    return fail(named + " is not an absolute path of a directory");
  const std::string parent_path = slash == 0 ? "/" : trimmed.substr(0, slash);
  const std::string leaf = trimmed.substr(slash + 1);
  if (leaf == "." || leaf == "..") return fail(named + " is not an absolute path of a directory");

  if (int error = make_parents(parent_path); error != 0)
    return write_failure("cannot create the parent of " + named, error);
  Descriptor parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return write_failure("cannot open the parent of " + named, errno);

  if (mkdirat(parent.get(), leaf.c_str(), 0700) != 0 && errno != EEXIST)
    return write_failure("cannot create " + named, errno);
  // Opened from the parent without following a final link, so the checks and
  // the mode change below apply to the directory that is then used.
  Descriptor dir(openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) return fail(named + " " + what_is_there(parent.get(), leaf));
    return write_failure("cannot open " + named, error);
  }
  struct stat info {};
  if (fstat(dir.get(), &info) != 0) return fail("cannot read " + named + ": " + os_error(errno));
  if (info.st_uid != geteuid())
    return fail(named + " belongs to another user (uid " + std::to_string(info.st_uid) + ")");
  if ((info.st_mode & 07777) != 0700 && fchmod(dir.get(), 0700) != 0)
    return write_failure("cannot make " + named + " private", errno);
  return PrivateDirectory(path, dir.release());
}

PrivateDirectory::PrivateDirectory(PrivateDirectory&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

PrivateDirectory& PrivateDirectory::operator=(PrivateDirectory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PrivateDirectory::~PrivateDirectory() {
  if (fd_ >= 0) close(fd_);
}

std::expected<WebDataDirectory, WebDataFault> WebDataDirectory::prepare(const std::string& path,
                                                                        std::string_view cookie_file) {
  const std::string named = "the web data directory " + path;
  // The mask is private before anything is made.
  WebDataDirectory directory(path, umask(kPrivateUmask));
  auto dir = PrivateDirectory::open(path, named);
  if (!dir) return std::unexpected(dir.error());
  // Already private on a read-only file system: the engine would save nothing.
  if (faccessat(dir->fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
    return write_failure(named + " cannot be written", errno);

  // A cookie file left by an earlier version may be readable by others.
  const std::string cookies(cookie_file);
  struct stat info {};
  Descriptor file(openat(dir->fd(), cookies.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() >= 0 && fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      (info.st_mode & 077) != 0 && fchmod(file.get(), info.st_mode & 0700) != 0)
    return write_failure("cannot make the cookie file of " + named + " private", errno);
  return directory;
}

WebDataDirectory::WebDataDirectory(WebDataDirectory&& other) noexcept
    : path_(std::move(other.path_)),
      user_umask_(other.user_umask_),
      restores_(std::exchange(other.restores_, false)) {}

WebDataDirectory::~WebDataDirectory() {
  if (restores_) umask(user_umask_);
}

}  // namespace orvalis
