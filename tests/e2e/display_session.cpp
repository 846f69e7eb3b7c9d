// e2e_display_session <bus-config> <program> [args...]
//
// Runs one end-to-end test process with nothing shared with the machine or
// with the tests running beside it:
// - its own network namespace (with a user namespace when not root), loopback
//   up: the stand-in build's fixed service port and the driver's ports are
//   free in every test, so the suites run in parallel;
// - its own Xvfb on a display whose lock it won (a number merely seen free
//   from outside, as xvfb-run -a picks it, races), ready when the program
//   starts;
// - its own session bus with `bus-config`, which names no service directory,
//   so nothing installed on the machine is activated.
// Xvfb stops when the session ends; the exit status is the program's.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool write_file(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

std::string loopback_up() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    error = std::string("reading lo: ") + std::strerror(errno);
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = std::string("raising lo: ") + std::strerror(errno);
  }
  close(fd);
  return error;
}

// A network namespace of our own. Unprivileged, it needs a user namespace
// that maps our own ids to themselves; we hold its capabilities until exec,
// long enough to raise the loopback interface.
std::string isolate_network() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNET) != 0) return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
      return std::string("unshare(CLONE_NEWUSER|CLONE_NEWNET): ") + std::strerror(errno);
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
        !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
      return std::string("mapping ids: ") + std::strerror(errno);
  }
  return loopback_up();
}

// Xvfb on `display`. Started with SIGUSR1 ignored, an X server sends it to
// its parent once it accepts clients. Returns true then; false when it ended
// first (another server holds the display's lock) or did not come up in time
// (`*hung`). (-displayfd would report readiness too, but with it the server
// skips the lock.)
bool start_xvfb(int display, bool* hung) {
  *hung = false;
  sigset_t wanted, before;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGUSR1);
  sigaddset(&wanted, SIGCHLD);
  sigprocmask(SIG_BLOCK, &wanted, &before);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGUSR1, SIG_IGN);
    // Gone with the session (this process becomes the bus's runner).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (!std::getenv("SHELL_E2E_XVFB_LOG")) dup2(null, 2);
    std::string name = ":" + std::to_string(display);
    // -noreset: a server that resets when its last client leaves sends
    // SIGUSR1 to its parent again, and by then that is dbus-run-session,
    // which the signal would kill.
    execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    std::fprintf(stderr, "e2e_display_session: cannot run Xvfb: %s\n", std::strerror(errno));
    _exit(127);
  }
  bool ready = false;
  timespec budget{30, 0};
  for (;;) {
    siginfo_t info{};
    const int got = sigtimedwait(&wanted, &info, &budget);
    if (got == SIGUSR1 && info.si_pid == pid) {
      ready = true;
      break;
    }
    if (got == SIGCHLD && waitpid(pid, nullptr, WNOHANG) == pid) break;
    if (got < 0 && errno == EAGAIN) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      *hung = true;
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return ready;
}

// The X server's lock file is the one claim on a display number that every
// server honours, whatever namespace it runs in; a server that loses the
// race for it ends at once, and the next number is tried. Numbers start at
// one of our own so that sessions started together rarely meet.
int start_some_xvfb() {
  const int first = 100 + static_cast<int>(getpid() % 800);
  for (int display = first; display < first + 200; ++display) {
    bool hung = false;
    if (start_xvfb(display, &hung)) return display;
    if (hung) return -1;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: e2e_display_session <bus-config> <program> [args...]\n");
    return 2;
  }
  if (std::string error = isolate_network(); !error.empty()) {
    // CMake found namespaces refused here too and serialises the suites
    // that need the fixed port.
    std::fprintf(stderr, "e2e_display_session: no network namespace of its own (%s); ports are shared\n",
                 error.c_str());
  } else {
    // Tests that change the network (routes) do so only where it is theirs.
    setenv("SHELL_E2E_OWN_NETWORK_NAMESPACE", "1", 1);
  }
  // Inside the namespace: clients reach the server by its abstract socket,
  // which is the namespace's own.
  const int display = start_some_xvfb();
  if (display < 0) {
    std::fprintf(stderr,
                 "e2e_display_session: no Xvfb came up (rerun with SHELL_E2E_XVFB_LOG=1 to see its output)\n");
    return 1;
  }
  setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
  // Xvfb runs without a cookie; none of the user's may be sent to it.
  setenv("XAUTHORITY", "/dev/null", 1);
  unsetenv("WAYLAND_DISPLAY");

  std::string config = std::string("--config-file=") + argv[1];
  std::vector<char*> command{const_cast<char*>("dbus-run-session"), config.data(), const_cast<char*>("--")};
  for (int i = 2; i < argc; ++i) command.push_back(argv[i]);
  command.push_back(nullptr);
  execvp(command[0], command.data());
  std::fprintf(stderr, "e2e_display_session: cannot run dbus-run-session: %s\n", std::strerror(errno));
  return 127;
}
