#pragma once

#include <filesystem>

#include "harness/environment.hpp"
#include "harness/temp_dir.hpp"

namespace orvalis::e2e {

// A throw-away user: HOME and the XDG data/config/cache directories under one
// temp dir, so a run never touches the real user's files or another run's.
class TestHome {
 public:
  TestHome();

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path home() const { return dir_.path() / "home"; }
  std::filesystem::path data_home() const { return home() / ".local/share"; }
  std::filesystem::path config_home() const { return home() / ".config"; }
  std::filesystem::path cache_home() const { return home() / ".cache"; }

  // The test process's environment pointed at this home, with the automation
  // switch unset and no Wayland display (the suite runs on X11).
  Environment environment() const;

 private:
  TempDir dir_;
};

}  // namespace orvalis::e2e
