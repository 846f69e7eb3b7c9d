#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvalis::e2e {

// An environment block for a child process, edited by name.
class Environment {
 public:
  // The test process's own environment.
  static Environment inherited();

  Environment& set(const std::string& name, const std::string& value);
  Environment& unset(const std::string& name);
  std::optional<std::string> get(const std::string& name) const;

  // "NAME=value" entries, for execve.
  std::vector<std::string> entries() const;

 private:
  std::map<std::string, std::string> vars_;
};

}  // namespace orvalis::e2e
