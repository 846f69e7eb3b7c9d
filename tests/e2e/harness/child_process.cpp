/*
 * Starts a program in a process group of its own and later collects its exit status or ends the
 * whole group. spawn prepares the paths and pointer arrays, forks, and waits on a pipe until the
 * child has either become the program or reported an errno. After that, poll is the one place that
 * reaps the child; wait_for and stop go through it, and the cached status answers later calls. A
 * pid of -1 marks an object with nothing left to stop, so moves and repeated stops do no harm.
 */
#include "harness/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orvalis::e2e {
namespace {

// With PATH "/a:/b" this tries "/a/name" and then "/b/name"; start then becomes 6, past the length
// of 5, and the loop ends. A name not found comes back unchanged, leaving execve, which does no
// PATH search, to produce the error.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

ExitStatus decode(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

// Only async-signal-safe calls from here to execve: the test process has threads.
[[noreturn]] void exec_child(const char* program, char* const argv[], char* const envp[], const char* out_path,
                             const char* err_path, bool close_std, const std::vector<int>& inherited,
                             int report_fd) {
  setpgid(0, 0);
  // A signal mask and ignored signals survive execve, so both are reset here lest the program
  // inherit the test process's settings.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  // Tests provoke aborts on purpose; a core dump per run is only cost.
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (close_std) {
    close(0);
    close(1);
    close(2);
  } else {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      int e = errno;
      (void)!write(report_fd, &e, sizeof e);
      _exit(127);
    }
  }
  for (int fd : inherited) {
    if (fcntl(fd, F_SETFD, 0) != 0) {
      int e = errno;
      (void)!write(report_fd, &e, sizeof e);
      _exit(127);
    }
  }
  execve(program, argv, envp);
  int e = errno;
  (void)!write(report_fd, &e, sizeof e);
  _exit(127);
}

}  // namespace

std::string ExitStatus::describe() const {
  if (exited) return "exit code " + std::to_string(code);
  return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

Result<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
  if (options.argv.empty()) return fail("spawn: empty argv");
  // Everything that allocates happens before the fork. The pointers refer to strings in options
  // and env_entries, which must outlive the child's execve.
  std::string program = find_program(options.argv[0]);
  std::vector<std::string> env_entries = options.env.entries();
  std::vector<char*> argv;
  for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : env_entries) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::string out_path = options.stdout_file ? options.stdout_file->string() : "/dev/null";
  std::string err_path = options.stderr_file ? options.stderr_file->string() : "/dev/null";

  int report[2];
  // Close-on-exec makes a successful execve close the child's end, so the parent reads end of
  // file; a failure sends an errno instead.
  if (pipe2(report, O_CLOEXEC) != 0) return fail(std::string("pipe2: ") + std::strerror(errno));
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(report[0]);
    close(report[1]);
    return fail(std::string("fork: ") + std::strerror(e));
  }
  if (pid == 0) {
    close(report[0]);
    exec_child(program.c_str(), argv.data(), envp.data(), out_path.c_str(), err_path.c_str(),
               options.close_standard_fds, options.inherited_fds, report[1]);
  }
  // Set the group from both sides so that a kill right after spawn reaches it.
  setpgid(pid, pid);
  // The parent's copy of the write end must go first, or the read below would never see end of
  // file.
  close(report[1]);
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == sizeof child_errno) {
    int raw = 0;
    // Reaps the child that left with 127, since no object will own it.
    waitpid(pid, &raw, 0);
    return fail("cannot start " + program + ": " + std::strerror(child_errno));
  }
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::move(other.status_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is stopped first, as overwriting its pid would leave it running.
    stop();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::move(other.status_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

std::optional<ExitStatus> ChildProcess::poll() {
  if (status_ || pid_ < 0) return status_;
  int raw = 0;
  pid_t done = waitpid(pid_, &raw, WNOHANG);
  if (done == pid_) status_ = decode(raw);
  return status_;
}

std::optional<ExitStatus> ChildProcess::wait_for(Clock::duration budget) {
  wait_until(
      budget, [&] { return poll().has_value(); }, std::chrono::milliseconds(10));
  return status_;
}

std::optional<ExitStatus> ChildProcess::stop(Clock::duration grace) {
  if (pid_ < 0) return status_;
  // The group may outlive its leader (helper processes), so signal it either way.
  kill(-pid_, SIGTERM);
  if (!wait_for(grace)) {
    kill(-pid_, SIGKILL);
    wait_for(std::chrono::seconds(5));
  }
  // Helpers that outlasted SIGTERM are killed even when the leader ended within the grace.
  kill(-pid_, SIGKILL);
  auto status = status_;
  // Without a status the pid stays, so a later stop or the destructor tries again.
  if (status) pid_ = -1;
  return status;
}

}  // namespace orvalis::e2e
