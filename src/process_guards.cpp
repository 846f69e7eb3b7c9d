#include "src/process_guards.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace orvalis {

namespace {

void reopen_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() returns the lowest free descriptor, which is this one.
      int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened != fd) std::abort();
    }
  }
}

// A pipe on standard output or error that nobody reads would stop the main
// loop in the middle of a notice (and the engine's processes, which share
// it). Each is opened again as a description of its own that never blocks,
// leaving the launcher's description as it was: a line that does not fit
// then is lost, nothing else. Terminals, files and sockets are left alone.
void make_output_pipes_non_blocking() {
  for (int fd = 1; fd <= 2; ++fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) continue;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int own = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) continue;  // no /proc, or no reader left: writes fail at once anyway
    dup2(own, fd);
    close(own);
  }
}

void set_close_on_exec(int fd) {
  int flags = fcntl(fd, F_GETFD);
  if (flags != -1 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Descriptors the launcher leaked (a pipe, a log file, a socket) would
// otherwise be inherited by every process the engine starts.
void mark_inherited_descriptors_close_on_exec() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: walk the open descriptors instead.
  if (DIR* dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
      set_close_on_exec(static_cast<int>(fd));
    }
    closedir(dir);
    return;
  }
  // No /proc either: try every descriptor number the limit allows.
  rlimit limit{};
  rlim_t top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
  if (top > (1u << 20)) top = 1u << 20;
  for (rlim_t fd = 3; fd < top; ++fd) set_close_on_exec(static_cast<int>(fd));
}

void overflow_guard(int signal, siginfo_t*, void*) {
  // A fault with the stack exhausted: say so with async-signal-safe calls only,
  // then let the default action end the process.
  static const char kMessage[] = "\nfatal: stack overflow or memory fault; aborting\n";
  ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  raise(signal);
}

void install_overflow_guard() {
  static char alt_stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = overflow_guard;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
}

}  // namespace

void install_process_guards() {
  reopen_standard_descriptors();
  make_output_pipes_non_blocking();
  mark_inherited_descriptors_close_on_exec();
  signal(SIGPIPE, SIG_IGN);
  install_overflow_guard();
}

bool automation_allowed_by_environment() {
  const char* automation = std::getenv("SHELL_WEBVIEW_AUTOMATION");
  return automation && std::strcmp(automation, "true") == 0;
}

void guard_inspector_environment() {
  if (automation_allowed_by_environment()) {
    std::fputs(
        "SHELL_WEBVIEW_AUTOMATION=true: browser automation is on; any local process can drive this "
        "window and read its cookies\n",
        stderr);
    return;
  }
  unsetenv("WEBKIT_INSPECTOR_SERVER");
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

RenderNodes find_render_nodes(const std::filesystem::path& devices) {
  std::error_code error;
  std::filesystem::directory_iterator entries(devices, error);
  if (error) {
    // No folder at all: no DRM device. Anything else (no permission, a loop)
    // says nothing about what the engine itself would find.
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory
               ? RenderNodes::absent
               : RenderNodes::unknown;
  }
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (entries->path().filename().string().starts_with("renderD")) return RenderNodes::present;
  }
  return error ? RenderNodes::unknown : RenderNodes::absent;
}

bool disable_dmabuf_renderer_without_render_node(const std::filesystem::path& devices) {
  constexpr const char* kSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";
  // The engine's automation screenshots never finish without the DMA-BUF
  // renderer: a driven window keeps it.
  if (std::getenv(kSwitch) != nullptr || automation_allowed_by_environment()) return false;
  if (find_render_nodes(devices) != RenderNodes::absent) return false;
  return setenv(kSwitch, "1", 0) == 0;
}

}  // namespace orvalis
