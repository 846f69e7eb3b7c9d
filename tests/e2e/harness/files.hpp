#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace orvalis::e2e {

// The whole file as bytes, or nothing when it cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The names of the entries directly in `dir`, sorted.
std::set<std::string> names_in(const std::filesystem::path& dir);

}  // namespace orvalis::e2e
