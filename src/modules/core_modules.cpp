#include "src/modules/core_modules.hpp"

#include "bridge/bridge_modules.hpp"
#include "bridge/command_catalog.hpp"

namespace orvalis {

namespace {

// A module known by name. Command handlers are attached per module as the
// bridge's dispatch grows; until then every command of it is declined.
class NamedModule final : public Module {
 public:
  explicit NamedModule(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool handle(Invocation&) override { return false; }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Module>> make_core_modules(Bridge& bridge) {
  std::vector<std::unique_ptr<Module>> modules;
  for (std::string_view name : shell_module_order()) {
    if (name == "event")
      modules.push_back(make_event_module(bridge));
    else
      modules.push_back(std::make_unique<NamedModule>(name));
  }
  return modules;
}

}  // namespace orvalis
