#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/directories.hpp"
#include "support/error.hpp"

namespace orvalis {

// POSIX path rules over plain strings; nothing here touches the file system.
// "." and ".." are resolved lexically, runs of "/" collapse, a trailing "/"
// is kept by normalize and join (it says "directory").
std::string normalize_path(std::string_view path);
// Joins the non-empty parts with "/" and normalises; no parts gives ".".
std::string join_paths(std::span<const std::string> parts);
// Resolves right to left until a part is absolute, then from `cwd`; the
// result is absolute, normalised and has no trailing "/" (except "/").
std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd);
// As dirname(1) and basename(1): "/a/b/" -> "/a" and "b"; "a" -> "." and "a";
// "/" -> "/" and "/"; "" -> "." and "". A suffix is removed from the base
// name unless it is the whole name.
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path, std::string_view suffix = {});
// The last "." of the base name and what follows, or "" when the base name
// has no "." other than a leading one: "a.tar.gz" -> ".gz", ".bashrc" -> "".
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);

// The directories resolve_directory knows.
enum class BaseDirectory {
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Home,
  Config,
  Data,
  LocalData,
  Cache,
  Download,
  Desktop,
  Document,
  Music,
  Picture,
  Public,
  Template,
  Video,
};

std::optional<BaseDirectory> base_directory_from_name(std::string_view name);
std::string_view base_directory_name(BaseDirectory directory);
// Every known name, comma-separated, for an error text.
std::string base_directory_names();

// What a directory lookup reads: the user's environment, the application
// identifier and the desktop's user directories (Download, Desktop...; the
// lookup gives nullopt for one the desktop does not name).
struct DirectoryContext {
  DirectoryEnv env;
  std::string identifier;
  std::function<std::optional<std::string>(BaseDirectory)> user_directory;
};

// The directory, or an error saying why it cannot be known here.
Result<std::string> resolve_base_directory(BaseDirectory directory, const DirectoryContext& context);

}  // namespace orvalis
