#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "support/error.hpp"

namespace orvalis {

// Why the web data directory cannot be used. `unwritable` marks the places
// that the system refuses to write (no permission, a read-only or full file
// system), as opposed to a place taken by something that is not the user's
// own directory.
struct WebDataFault : Error {
  WebDataFault(Error error, bool unwritable_place = false)
      : Error(std::move(error)), unwritable(unwritable_place) {}
  bool unwritable = false;
};

// A directory that is this user's own, open for use by descriptor: made 0700
// (with its missing parents) when absent, else opened without following a
// final symbolic link. A link, something other than a directory or another
// user's directory in its place is refused; its mode is tightened to 0700.
// `named` is what errors call it ("the web data directory /…").
class PrivateDirectory {
 public:
  static std::expected<PrivateDirectory, WebDataFault> open(const std::string& path, const std::string& named);

  PrivateDirectory(PrivateDirectory&& other) noexcept;
  PrivateDirectory& operator=(PrivateDirectory&& other) noexcept;
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  ~PrivateDirectory();

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  PrivateDirectory(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;
  int fd_ = -1;
};

// The web data directory (cookies in clear text, storage, caches), made
// private to the user before the engine touches it. While this object lives
// the process's file-creation mask is 077, so that the engine's own files
// and subdirectories, made by the processes it starts meanwhile, are private
// as well; the user's mask comes back when it dies.
class WebDataDirectory {
 public:
  // Creates `path` (and missing parents) as 0700, or opens the existing one
  // without following a final symbolic link, checks that it is a directory
  // owned by this user and tightens its mode to 0700 and that of the file
  // `cookie_file` inside it to 0600. A symbolic link, a file or another
  // user's directory in its place is an error: the engine would otherwise
  // write elsewhere or save nothing.
  static std::expected<WebDataDirectory, WebDataFault> prepare(const std::string& path,
                                                               std::string_view cookie_file);

  WebDataDirectory(WebDataDirectory&& other) noexcept;
  WebDataDirectory& operator=(WebDataDirectory&&) = delete;
  WebDataDirectory(const WebDataDirectory&) = delete;
  WebDataDirectory& operator=(const WebDataDirectory&) = delete;
  ~WebDataDirectory();

  const std::string& path() const { return path_; }
  // The mode that a file created with 0666 gets under the user's own mask.
  mode_t user_file_mode() const { return 0666 & ~user_umask_; }

 private:
  WebDataDirectory(std::string path, mode_t user_umask) : path_(std::move(path)), user_umask_(user_umask) {}

  std::string path_;
  mode_t user_umask_ = 022;
  bool restores_ = true;
};

}  // namespace orvalis
