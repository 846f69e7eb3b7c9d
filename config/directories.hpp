#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

// Reads an environment variable; nullopt when unset. Injected so that the
// directory rules can be tested without touching the process environment.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

EnvLookup process_env();

// The home directory: $HOME when absolute, else the password database.
// Tests pass their own lookup and home.
struct DirectoryEnv {
  EnvLookup env;
  std::optional<std::string> home;
};

DirectoryEnv current_directory_env();

// $XDG_DATA_HOME when non-empty and absolute, else <home>/.local/share; nullopt without a home.
std::optional<std::string> user_data_dir(const DirectoryEnv& env);
std::optional<std::string> user_config_dir(const DirectoryEnv& env);
std::optional<std::string> user_cache_dir(const DirectoryEnv& env);

// The application's directories, each joined with the identifier.
std::optional<std::string> app_data_dir(const DirectoryEnv& env, std::string_view identifier);
std::optional<std::string> app_config_dir(const DirectoryEnv& env, std::string_view identifier);
std::optional<std::string> app_cache_dir(const DirectoryEnv& env, std::string_view identifier);
std::optional<std::string> app_log_dir(const DirectoryEnv& env, std::string_view identifier);

std::string join_path(std::string_view base, std::string_view leaf);

}  // namespace orvalis
