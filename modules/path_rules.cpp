/*
 * Works out POSIX paths purely as text, without touching the file system, so symbolic links are
 * not followed and nothing has to exist. `join_paths` and `resolve_paths` assemble a raw string
 * and leave the cleaning to `normalize_path`, while the functions for parts of a path cut the text
 * as it stands. The second half maps base directory names to values through one table and resolves
 * them from a given context.
 */
#include "modules/path_rules.hpp"

#include <array>
#include <vector>

namespace orvalis {

namespace {

// `path` without its trailing slashes; "/" stays "/".
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Still a view into the caller's characters, so it must not outlive them.
  return path;
}

struct NamedDirectory {
  BaseDirectory directory;
  std::string_view name;
};

// Serves both directions of the lookup and the list in the error message, which follows this
// order. The size is written out: adding a directory means raising it too.
constexpr std::array<NamedDirectory, 18> kDirectories{{
    {BaseDirectory::AppConfig, "AppConfig"},
    {BaseDirectory::AppData, "AppData"},
    {BaseDirectory::AppLocalData, "AppLocalData"},
    {BaseDirectory::AppCache, "AppCache"},
    {BaseDirectory::AppLog, "AppLog"},
    {BaseDirectory::Home, "Home"},
    {BaseDirectory::Config, "Config"},
    {BaseDirectory::Data, "Data"},
    {BaseDirectory::LocalData, "LocalData"},
    {BaseDirectory::Cache, "Cache"},
    {BaseDirectory::Download, "Download"},
    {BaseDirectory::Desktop, "Desktop"},
    {BaseDirectory::Document, "Document"},
    {BaseDirectory::Music, "Music"},
    {BaseDirectory::Picture, "Picture"},
    {BaseDirectory::Public, "Public"},
    {BaseDirectory::Template, "Template"},
    {BaseDirectory::Video, "Video"},
}};

// Turns an absent directory into an error that names it and gives `why` as the reason.
Result<std::string> known(std::optional<std::string> value, BaseDirectory directory, std::string_view why) {
  if (value) return std::move(*value);
  return fail("the " + std::string(base_directory_name(directory)) +
              " directory cannot be resolved: " + std::string(why));
}

}  // namespace

// Drops empty and `.` segments and resolves `..` where it can, keeping one trailing slash if there
// was any: `/a//b/../c/` becomes `/a/c/` and `a/../../b` becomes `../b`. An empty path is `.`.
std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  // One pass, written straight into the result (paths from pages run to
  // megabytes): a ".." takes the last kept segment off the end again.
  std::string out;
  out.reserve(path.size() + 2);
  if (absolute) out.push_back('/');
  // The length that `..` may not cut below: 1 keeps the root slash of an absolute path, 0 lets a
  // relative one become empty.
  const std::size_t base = out.size();
  std::size_t kept = 0, climbs = 0;  // climbs: the leading ".." of a relative path, always first
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(i, end - i);
    i = end;
    if (segment == ".") continue;
    if (segment == "..") {
      // True when the last kept segment is a real name. A leading `..` counts in both numbers, so
      // it is not taken off by the next one.
      if (kept > climbs) {
        const std::size_t slash = out.rfind('/');
        // Cuts at the last slash, `a/b` to `a`. In `/a` that slash is the root itself, below
        // `base`, so the cut is at 1 and leaves `/`; in `a` there is none and nothing is left.
        out.resize(slash == std::string::npos || slash < base ? base : slash);
        --kept;
        continue;
      }
      // The parent of the root is the root, so `/..` is `/`.
      if (absolute) continue;
      ++climbs;  // a relative path may climb above its start
    }
    if (kept) out.push_back('/');
    out.append(segment);
    ++kept;
  }
  // Only a relative path can end up empty, as `a/..` does.
  if (out.empty()) out = ".";
  if (trailing && out.back() != '/') out += '/';
  return out;
}

// Empty parts are skipped, so an empty first part does not make the result absolute: "" and `a`
// give `a`. If nothing is left, the result is `.`.
std::string join_paths(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  // Goes from the last part to the first and stops at an absolute one, since what stands before it
  // has no effect: `/a`, `/c`, `d` gives `/c/d`. `cwd` is put in front only when no part was
  // absolute.
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    absolute = it->front() == '/';
  }
  if (!absolute) resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
  std::string out = normalize_path(resolved);
  if (out.front() != '/') out.insert(0, "/");  // a relative cwd still yields an absolute path
  return std::string(strip_trailing_slashes(out));
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  std::string_view p = strip_trailing_slashes(path);
  if (p == "/") return "/";
  auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A slash at 0 is the root and is kept, so `/a` gives `/`. The second strip handles doubled
  // slashes: `a//b` is first cut to `a/`, then to `a`.
  p = strip_trailing_slashes(p.substr(0, slash == 0 ? 1 : slash));
  return std::string(p);
}

std::string path_basename(std::string_view path, std::string_view suffix) {
  if (path.empty()) return "";
  std::string_view p = strip_trailing_slashes(path);
  if (p == "/") return "/";
  if (auto slash = p.rfind('/'); slash != std::string_view::npos) p = p.substr(slash + 1);
  // The suffix must be shorter than the name, so that a file called `.txt` is not reduced to
  // nothing by the suffix `.txt`.
  if (!suffix.empty() && suffix.size() < p.size() && p.ends_with(suffix)) p.remove_suffix(suffix.size());
  return std::string(p);
}

std::string path_extname(std::string_view path) {
  std::string base = path_basename(path);
  if (base == "/") return "";
  auto dot = base.rfind('.');
  // A dot in front marks a hidden file, not an extension: `.profile` has none, while `a.tar.gz`
  // has `.gz`.
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

bool path_is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::optional<BaseDirectory> base_directory_from_name(std::string_view name) {
  for (const auto& entry : kDirectories)
    if (entry.name == name) return entry.directory;
  return std::nullopt;
}

std::string_view base_directory_name(BaseDirectory directory) {
  for (const auto& entry : kDirectories)
    if (entry.directory == directory) return entry.name;
  return "?";
}

std::string base_directory_names() {
  std::string out;
  for (const auto& entry : kDirectories) {
    if (!out.empty()) out += ", ";
    out += entry.name;
  }
  return out;
}

// App and user directories are derived from the environment, and the data and local data names
// share one directory. The remaining names, such as Download, fall to the `default` branch and are
// asked of the context's callback.
Result<std::string> resolve_base_directory(BaseDirectory directory, const DirectoryContext& context) {
  const DirectoryEnv& env = context.env;
  constexpr std::string_view kNoHome = "no home directory";
  switch (directory) {
    case BaseDirectory::AppConfig:
      return known(app_config_dir(env, context.identifier), directory, kNoHome);
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
      return known(app_data_dir(env, context.identifier), directory, kNoHome);
    case BaseDirectory::AppCache:
      return known(app_cache_dir(env, context.identifier), directory, kNoHome);
    case BaseDirectory::AppLog:
      return known(app_log_dir(env, context.identifier), directory, kNoHome);
    case BaseDirectory::Home:
      return known(env.home, directory, kNoHome);
    case BaseDirectory::Config:
      return known(user_config_dir(env), directory, kNoHome);
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      return known(user_data_dir(env), directory, kNoHome);
    case BaseDirectory::Cache:
      return known(user_cache_dir(env), directory, kNoHome);
    default:
      break;
  }
  std::optional<std::string> named;
  // The callback may be unset, and calling an empty `std::function` throws; skipping it leaves
  // `named` empty, which `known` turns into an ordinary error.
  if (context.user_directory) named = context.user_directory(directory);
  return known(std::move(named), directory, "the desktop's user directories name none");
}

}  // namespace orvalis
