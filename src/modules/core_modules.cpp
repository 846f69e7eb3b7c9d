#include "src/modules/core_modules.hpp"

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

std::vector<std::unique_ptr<Module>> make_core_modules() {
  std::vector<std::unique_ptr<Module>> modules;
  for (std::string_view name : {"path", "event", "window", "webview", "app", "resources", "image", "menu"})
    modules.push_back(std::make_unique<NamedModule>(name));
  return modules;
}

std::unique_ptr<Module> make_channel_module() { return std::make_unique<NamedModule>(kChannelModuleName); }

}  // namespace orvalis
