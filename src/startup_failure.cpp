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
  const char* name = t_thread_name ? t_thread_name : (tid == getpid() ? "main" : "<unnamed>");
  std::string report = "thread '" + std::string(name) + "' (" + std::to_string(tid) + ") panicked at " +
                       where.file_name() + ":" + std::to_string(where.line()) + ":" +
                       std::to_string(where.column()) + ":\n" + std::string(message) + "\n";
  const char* backtrace_switch = std::getenv("SHELL_BACKTRACE");
  if (backtrace_switch && std::string_view(backtrace_switch) != "0") {
    std::fputs(report.c_str(), stderr);
    void* frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
  } else {
    report += "note: run with `SHELL_BACKTRACE=1` environment variable to display a backtrace\n";
    std::fputs(report.c_str(), stderr);
  }
  std::fflush(stderr);
  std::abort();
}

}  // namespace orvalis
