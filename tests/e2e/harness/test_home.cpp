/*
 * Creates the home's data, config and cache directories on construction, then builds environments
 * whose variables point at them.
 */
#include "harness/test_home.hpp"

namespace orvalis::e2e {

TestHome::TestHome() : dir_("orvalis-e2e-home") {
  std::filesystem::create_directories(data_home());
  std::filesystem::create_directories(config_home());
  std::filesystem::create_directories(cache_home());
}

Environment TestHome::environment() const {
  // Starting from the inherited variables keeps the rest, such as PATH, for child processes.
  Environment env = Environment::inherited();
  env.set("HOME", home().string())
      .set("XDG_DATA_HOME", data_home().string())
      .set("XDG_CONFIG_HOME", config_home().string())
      .set("XDG_CACHE_HOME", cache_home().string())
      .unset("SHELL_WEBVIEW_AUTOMATION")
      .unset("WAYLAND_DISPLAY");
  return env;
}

}  // namespace orvalis::e2e
