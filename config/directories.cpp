/*
 * Resolves per-user and per-application directories as text, without creating or checking them on
 * disk. A DirectoryEnv carries the variable lookup and the home directory; the user functions try
 * an XDG variable, then a path under home, and the app functions append the identifier. A missing
 * base passes through each layer as nullopt, so no path is built from an absent home.
 */
#include "config/directories.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orvalis {

EnvLookup process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not guarantee, hence the
    // temporary copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

DirectoryEnv current_directory_env() {
  DirectoryEnv result{process_env(), std::nullopt};
  if (auto home = result.env("HOME"); home && !home->empty() && home->front() == '/') {
    result.home = *home;
    return result;
  }
  // getpwuid_r with a buffer of the size the system suggests.
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no suggested size. The strings of entry point into this buffer,
  // so pw_dir must be copied out before it goes away.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A return of 0 also covers a user without an entry; found stays null then.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    result.home = std::string(found->pw_dir);
  }
  return result;
}

std::string join_path(std::string_view base, std::string_view leaf) {
  std::string result(base);
  // "/home/a" and "/home/a/" joined with "logs" both give "/home/a/logs"; an empty base gives
  // "/logs".
  if (result.empty() || result.back() != '/') result.push_back('/');
  result.append(leaf);
  return result;
}

namespace {

std::optional<std::string> xdg_dir(const DirectoryEnv& env, std::string_view variable, std::string_view fallback) {
  // Calling an empty std::function throws, so a missing lookup goes straight to the home fallback.
  if (env.env) {
    if (auto value = env.env(variable); value && !value->empty() && value->front() == '/') return *value;
  }
  if (!env.home) return std::nullopt;
  return join_path(*env.home, fallback);
}

std::optional<std::string> joined(std::optional<std::string> base, std::string_view identifier) {
  if (!base) return std::nullopt;
  return join_path(*base, identifier);
}

}  // namespace

std::optional<std::string> user_data_dir(const DirectoryEnv& env) {
  return xdg_dir(env, "XDG_DATA_HOME", ".local/share");
}
std::optional<std::string> user_config_dir(const DirectoryEnv& env) {
  return xdg_dir(env, "XDG_CONFIG_HOME", ".config");
}
std::optional<std::string> user_cache_dir(const DirectoryEnv& env) {
  return xdg_dir(env, "XDG_CACHE_HOME", ".cache");
}

std::optional<std::string> app_data_dir(const DirectoryEnv& env, std::string_view identifier) {
  return joined(user_data_dir(env), identifier);
}
std::optional<std::string> app_config_dir(const DirectoryEnv& env, std::string_view identifier) {
  return joined(user_config_dir(env), identifier);
}
std::optional<std::string> app_cache_dir(const DirectoryEnv& env, std::string_view identifier) {
  return joined(user_cache_dir(env), identifier);
}
std::optional<std::string> app_log_dir(const DirectoryEnv& env, std::string_view identifier) {
  auto data = app_data_dir(env, identifier);
  if (!data) return std::nullopt;
  return join_path(*data, "logs");
}

}  // namespace orvalis
