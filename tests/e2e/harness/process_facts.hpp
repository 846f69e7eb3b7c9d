#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace orvalis::e2e {

// Facts about running processes from /proc, for checks on the shell and the
// engine processes it starts.

// The processes whose parent is `parent`, with their command names
// ("WebKitWebProces", "WebKitNetworkPr": the kernel keeps 15 characters).
struct ProcessEntry {
  pid_t pid = 0;
  std::string command;
};
std::vector<ProcessEntry> children_of(pid_t parent);

// What each open descriptor of `pid` refers to (the /proc/<pid>/fd links).
std::vector<std::string> open_file_targets(pid_t pid);

// The "flags" field of /proc/<pid>/fdinfo/<fd>, or nothing when it is not open.
std::optional<int> descriptor_flags(pid_t pid, int fd);

// The value of `name` in the environment that `pid` was started with.
std::optional<std::string> start_environment_value(pid_t pid, const std::string& name);

// Whether any TCP socket (IPv4 or IPv6) listens on the loopback or wildcard
// address at `port`.
bool tcp_port_listening(unsigned short port);

// A loopback TCP port that was free a moment ago.
unsigned short free_tcp_port();

}  // namespace orvalis::e2e
