/*
 * Writes a fatal report naming the thread and source location to standard error, then aborts.
 */
#include "src/startup_failure.hpp"

#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvalis {

namespace {
thread_local const char* t_thread_name = nullptr;
}

void set_thread_name_for_reports(const char* name) { t_thread_name = name; }

void startup_failure(std::string_view message, std::source_location where) {
  const long tid = syscall(SYS_gettid);
  // On Linux the main thread's id equals the process id, which identifies it even when no name was
  // set.
  const char* name = t_thread_name ? t_thread_name : (tid == getpid() ? "main" : "<unnamed>");
  std::string report = "fatal error in thread '" + std::string(name) + "' (id " + std::to_string(tid) + ") at " +
                       where.file_name() + ":" + std::to_string(where.line()) + ":\n" + std::string(message) + "\n";
  const char* backtrace_switch = std::getenv("SHELL_BACKTRACE");
  // Any value except "0" turns the backtrace on, even an empty one.
  if (backtrace_switch && std::string_view(backtrace_switch) != "0") {
    std::fputs(report.c_str(), stderr);
    void* frames[64];
    int count = backtrace(frames, 64);
    // Writes straight to the descriptor without allocating, so it can still work when the heap is
    // damaged.
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
  } else {
    report += "hint: set SHELL_BACKTRACE=1 in the environment to add a backtrace to this report\n";
    std::fputs(report.c_str(), stderr);
  }
  std::fflush(stderr);
  std::abort();
}

}  // namespace orvalis
