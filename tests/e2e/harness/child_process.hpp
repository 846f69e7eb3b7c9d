#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harness/deadline.hpp"
#include "harness/environment.hpp"
#include "support/error.hpp"

namespace orvalis::e2e {

// How a child ended: an exit code or the signal that killed it.
struct ExitStatus {
  bool exited = false;
  int code = 0;
  int signal = 0;

  bool exited_with(int expected) const { return exited && code == expected; }
  bool killed_by(int expected) const { return !exited && signal == expected; }
  std::string describe() const;
};

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no '/'
  Environment env = Environment::inherited();
  // Unset files mean /dev/null; the files are created or truncated.
  std::optional<std::filesystem::path> stdout_file;
  std::optional<std::filesystem::path> stderr_file;
  // Start the program with descriptors 0, 1 and 2 closed.
  bool close_standard_fds = false;
  // Descriptors of the test process left open in the program, as a careless
  // launcher leaks them (their close-on-exec flag is cleared in the child).
  std::vector<int> inherited_fds;
};

// A child process in its own process group, so that everything it starts
// (web and network processes, a browser started by a driver) is stopped with
// it. Stopping happens at the latest when the object dies.
class ChildProcess {
 public:
  static Result<ChildProcess> spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The exit status once the child has ended, without blocking.
  std::optional<ExitStatus> poll();
  std::optional<ExitStatus> wait_for(Clock::duration budget);
  // SIGTERM to the group, then SIGKILL after `grace`; returns the child's status.
  std::optional<ExitStatus> stop(Clock::duration grace = std::chrono::seconds(3));

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

}  // namespace orvalis::e2e
