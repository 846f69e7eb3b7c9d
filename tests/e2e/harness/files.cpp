/*
 * Reads whole files and lists directories for the harness; a file that cannot be opened gives
 * nullopt, while a directory that cannot be listed throws from directory_iterator.
 */
#include "harness/files.hpp"

#include <fstream>
#include <sstream>

namespace orvalis::e2e {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace orvalis::e2e
