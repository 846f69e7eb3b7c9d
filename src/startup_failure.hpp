#pragma once

#include <source_location>
#include <string_view>

namespace orvalis {

// The one way a fatal fault ends the process: a report on standard error
// (failing thread and location, the message, a backtrace hint), then abort.
// No clean-up runs.
[[noreturn]] void startup_failure(std::string_view message,
                                  std::source_location where = std::source_location::current());

// Names the calling thread in failure reports ("main" for the main thread).
void set_thread_name_for_reports(const char* name);

}  // namespace orvalis
