/*
 * Starts a program in its own test home and reads back what it printed. launch builds the
 * environment from the home and the caller's changes, sends both output streams to files under the
 * home, and moves home and child into the object, which later reads those files by path.
 */
#include "harness/shell_process.hpp"

#include <fstream>
#include <memory>
#include <sstream>

namespace orvalis::e2e {

Result<ShellProcess> ShellProcess::launch(ShellOptions options) {
  auto home = std::make_unique<TestHome>();
  SpawnOptions spawn;
  spawn.argv.push_back(options.executable.string());
  spawn.argv.insert(spawn.argv.end(), options.args.begin(), options.args.end());
  spawn.env = home->environment();
  for (const auto& [name, value] : options.env) {
    if (value) {
      spawn.env.set(name, *value);
    } else {
      spawn.env.unset(name);
    }
  }
  // These names must match stderr_path() and stdout_path(), which the readers use.
  spawn.stderr_file = home->root() / "stderr.txt";
  spawn.stdout_file = home->root() / "stdout.txt";
  spawn.close_standard_fds = options.close_standard_fds;
  spawn.inherited_fds = options.inherited_fds;
  auto child = ChildProcess::spawn(spawn);
  if (!child) return std::unexpected(child.error());
  return ShellProcess(std::move(home), std::move(*child));
}

namespace {

// A file that cannot be opened reads as empty text, so describe can still build its message.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::string ShellProcess::stderr_text() const { return read_file(stderr_path()); }

std::string ShellProcess::stdout_text() const { return read_file(stdout_path()); }

std::string ShellProcess::describe() {
  std::string state = "shell pid " + std::to_string(pid());
  if (auto status = poll()) {
    state += " ended with " + status->describe();
  } else {
    state += " still running";
  }
  return state + "; its stderr:\n" + stderr_text();
}

}  // namespace orvalis::e2e
