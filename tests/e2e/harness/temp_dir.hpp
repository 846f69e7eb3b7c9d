#pragma once

#include <filesystem>
#include <string_view>

namespace orvalis::e2e {

// A fresh directory under the system temp dir, removed with everything in it
// when the object dies.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "orvalis-e2e");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Creates (with parents) and returns a directory below this one.
  std::filesystem::path make_dir(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace orvalis::e2e
