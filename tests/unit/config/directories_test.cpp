/*
 * Checks how the user's data, config and cache directories follow from the XDG variables and the
 * home directory, and how the application's own directories are built on them. The environment is
 * passed in as a lookup function and an optional home, so the results do not depend on the machine
 * running the tests.
 */
#include "config/directories.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvalis {
namespace {

// The lambda holds its own copy of the map, because it outlives this call. An unknown name gives
// nullopt, which is distinct from a variable set to empty text.
DirectoryEnv make_env(std::map<std::string, std::string> vars, std::optional<std::string> home) {
  return DirectoryEnv{[vars](std::string_view name) -> std::optional<std::string> {
                        auto it = vars.find(std::string(name));
                        if (it == vars.end()) return std::nullopt;
                        return it->second;
                      },
                      std::move(home)};
}

struct DirCase {
  const char* what;
  std::map<std::string, std::string> vars;
  std::optional<std::string> home;
  // nullopt stands for a directory that cannot be determined.
  std::optional<std::string> data, config, cache;
};

TEST(Directories, XdgRulesTable) {
  // Only a value starting with a slash is used; "~/c" is relative too and is not expanded. An
  // absolute variable works without a home, but just for its own directory.
  const DirCase cases[] = {
      {"unset", {}, "/home/ana", "/home/ana/.local/share", "/home/ana/.config", "/home/ana/.cache"},
      {"empty",
       {{"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", ""}},
       "/home/ana",
       "/home/ana/.local/share",
       "/home/ana/.config",
       "/home/ana/.cache"},
      {"relative",
       {{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "./cfg"}, {"XDG_CACHE_HOME", "~/c"}},
       "/home/ana",
       "/home/ana/.local/share",
       "/home/ana/.config",
       "/home/ana/.cache"},
      {"absolute",
       {{"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/cfg"}, {"XDG_CACHE_HOME", "/x/cache"}},
       "/home/ana",
       "/x/data",
       "/x/cfg",
       "/x/cache"},
      {"absolute without home",
       {{"XDG_DATA_HOME", "/x/data"}},
       std::nullopt,
       "/x/data",
       std::nullopt,
       std::nullopt},
      {"no home", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto env = make_env(c.vars, c.home);
    EXPECT_EQ(user_data_dir(env), c.data);
    EXPECT_EQ(user_config_dir(env), c.config);
    EXPECT_EQ(user_cache_dir(env), c.cache);
  }
}

TEST(Directories, ApplicationDirectoriesJoinTheIdentifier) {
  // The trailing slash must not be doubled: "/var/c/" and "id" give "/var/c/id".
  auto env = make_env({{"XDG_CACHE_HOME", "/var/c/"}}, "/home/ana");
  EXPECT_EQ(app_data_dir(env, "example.vorlan.pagos.desktop"),
            "/home/ana/.local/share/example.vorlan.pagos.desktop");
  EXPECT_EQ(app_config_dir(env, "id"), "/home/ana/.config/id");
  EXPECT_EQ(app_cache_dir(env, "id"), "/var/c/id");
  // Logs live below the application's data directory, not its cache.
  EXPECT_EQ(app_log_dir(env, "id"), "/home/ana/.local/share/id/logs");
  EXPECT_EQ(app_data_dir(make_env({}, std::nullopt), "id"), std::nullopt);
}

}  // namespace
}  // namespace orvalis
