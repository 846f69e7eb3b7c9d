/*
 * Keeps a child process's environment as a map from name to value, copied from this process or
 * built up by chained edits, then flattened into strings.
 */
#include "harness/environment.hpp"

#include <cstring>

extern char** environ;

namespace orvalis::e2e {

Environment Environment::inherited() {
  Environment env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    if (eq == nullptr) continue;
    // Cuts at the first '=', so "A=b=c" gives the name A and the value "b=c"; a name that occurs
    // twice keeps its last value.
    env.vars_[std::string(*entry, static_cast<size_t>(eq - *entry))] = std::string(eq + 1);
  }
  return env;
}

Environment& Environment::set(const std::string& name, const std::string& value) {
  vars_[name] = value;
  return *this;
}

Environment& Environment::unset(const std::string& name) {
  vars_.erase(name);
  return *this;
}

std::optional<std::string> Environment::get(const std::string& name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> out;
  out.reserve(vars_.size());
  for (const auto& [name, value] : vars_) out.push_back(name + "=" + value);
  return out;
}

}  // namespace orvalis::e2e
