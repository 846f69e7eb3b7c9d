/*
 * Answers questions about processes and ports by reading the kernel's text files under /proc,
 * apart from the free port, which comes from binding a socket. The functions share no state and
 * read afresh on each call. Processes can end while they are being looked at, so a source that
 * cannot be opened gives an empty, absent or false result.
 */
#include "harness/process_facts.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/files.hpp"

namespace orvalis::e2e {

namespace fs = std::filesystem;

std::vector<ProcessEntry> children_of(pid_t parent) {
  std::vector<ProcessEntry> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    // Only all-digit names are processes; entries such as /proc/self are skipped, which also keeps
    // the stol below valid.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto stat = read_file(entry.path() / "stat");
    if (!stat) continue;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
    const auto open = stat->find('('), close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    // For "42 (a (b) c) S 7 ..." the command is "a (b) c", and the remainder gives state S and
    // parent 7.
    std::istringstream rest(stat->substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent)
      out.push_back({static_cast<pid_t>(std::stol(name)), stat->substr(open + 1, close - open - 1)});
  }
  return out;
}

std::vector<std::string> open_file_targets(pid_t pid) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    // A descriptor closed since the listing has no link left to read and is left out.
    auto target = fs::read_symlink(entry.path(), link_ec);
    if (!link_ec) out.push_back(target.string());
  }
  return out;
}

std::optional<int> descriptor_flags(pid_t pid, int fd) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  for (std::string key; in >> key;) {
    if (key == "flags:") {
      std::string octal;
      in >> octal;
      // The kernel prints this field in octal: "0100002" becomes 32770, comparable with the O_
      // constants.
      return static_cast<int>(std::stol(octal, nullptr, 8));
    }
    std::string ignored;
    std::getline(in, ignored);
  }
  return std::nullopt;
}

std::optional<std::string> start_environment_value(pid_t pid, const std::string& name) {
  auto block = read_file("/proc/" + std::to_string(pid) + "/environ");
  if (!block) return std::nullopt;
  // Entries end in NUL. Matching includes the '=', so PATH does not match PATHEXT=..., and a
  // variable set to nothing gives an empty string, not nullopt.
  std::istringstream entries(*block);
  for (std::string entry; std::getline(entries, entry, '\0');)
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  return std::nullopt;
}

bool tcp_port_listening(unsigned short port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      // "sl local_address rem_address st ...", the address as HEX:PORT.
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      if (!(fields >> slot >> local >> remote >> state)) continue;
      const auto colon = local.rfind(':');
      if (colon == std::string::npos) continue;
      // The port is hexadecimal, so "1F90" is 8080, and state 0A is LISTEN.
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port && state == "0A") return true;
    }
  }
  return false;
}

unsigned short free_tcp_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  unsigned short port = 0;
  // The port is still 0 here, so the kernel picks one and getsockname reads it back. Closing the
  // socket frees it again, so another process may take it before the caller does; 0 means failure.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

}  // namespace orvalis::e2e
