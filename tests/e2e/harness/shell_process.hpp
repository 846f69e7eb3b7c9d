#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/build_paths.hpp"
#include "harness/child_process.hpp"
#include "harness/test_home.hpp"

namespace orvalis::e2e {

struct ShellOptions {
  std::filesystem::path executable = kShellExecutable;
  std::vector<std::string> args;
  // Applied on top of the test home's environment; nullopt unsets the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  bool close_standard_fds = false;
  std::vector<int> inherited_fds;  // see SpawnOptions
};

// The shell (or any program) started directly, not through a driver, with its
// own test home; stdout and stderr go to files the test can read at any time.
class ShellProcess {
 public:
  static Result<ShellProcess> launch(ShellOptions options = {});

  pid_t pid() const { return child_.pid(); }
  const TestHome& home() const { return *home_; }
  std::optional<ExitStatus> poll() { return child_.poll(); }
  std::optional<ExitStatus> wait_for_exit(Clock::duration budget) { return child_.wait_for(budget); }
  std::optional<ExitStatus> stop() { return child_.stop(); }
  std::string stderr_text() const;
  std::string stdout_text() const;
  // For failure messages: whether the shell still runs, and its stderr.
  std::string describe();

 private:
  ShellProcess(std::unique_ptr<TestHome> home, ChildProcess child)
      : home_(std::move(home)), child_(std::move(child)) {}

  std::filesystem::path stderr_path() const { return home_->root() / "stderr.txt"; }
  std::filesystem::path stdout_path() const { return home_->root() / "stdout.txt"; }

  // Declared first so the process is stopped before its home is removed.
  std::unique_ptr<TestHome> home_;
  ChildProcess child_;
};

}  // namespace orvalis::e2e
