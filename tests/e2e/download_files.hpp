#pragma once

// What a download may leave behind: the engine's files in flight and the
// shell's private staging directories.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace orvalis::e2e {

// Every entry under `root` whose name is an engine download in flight
// ("….wkdownload") or a staging directory of the shell (".descargas-…"),
// without following links.
inline std::vector<std::filesystem::path> download_leftovers(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".wkdownload") || name.starts_with(".descargas-")) found.push_back(it->path());
  }
  return found;
}

inline bool download_in_flight(const std::filesystem::path& root) {
  for (const auto& path : download_leftovers(root))
    if (path.filename().string().ends_with(".wkdownload")) return true;
  return false;
}

}  // namespace orvalis::e2e
