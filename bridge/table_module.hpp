#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/module.hpp"

namespace orvalis {

// A module as a table from command name to handler. A handler always takes
// the call: it settles the reply (now, or later by moving it away).
class TableModule : public Module {
 public:
  using Handler = std::function<void(Invocation&)>;
  using Table = std::map<std::string, Handler, std::less<>>;

  TableModule(std::string name, Table table) : name_(std::move(name)), table_(std::move(table)) {}

  std::string_view name() const override { return name_; }

  bool handle(Invocation& invocation) override {
    auto it = table_.find(invocation.command);
    if (it == table_.end()) return false;
    it->second(invocation);
    return true;
  }

 protected:
  void add(std::string command, Handler handler) {
    table_.insert_or_assign(std::move(command), std::move(handler));
  }

 private:
  std::string name_;
  Table table_;
};

}  // namespace orvalis
