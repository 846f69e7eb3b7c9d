/*
 * Lets a page give up an id it holds and clears the rest when its document goes. The close command
 * and the module share one table. The document is taken from the call, while the arguments supply
 * only the id.
 */
#include "modules/resources_module.hpp"

#include "bridge/command_catalog.hpp"
#include "modules/core_module.hpp"

namespace orvalis {

namespace {

class ResourcesModule final : public CoreModule {
 public:
  ResourcesModule(Table table, std::shared_ptr<ResourceTable> resources)
      : CoreModule(std::string(module_name(ShellModule::kResources)), std::move(table)),
        resources_(std::move(resources)) {}
  void document_gone(DocumentId document) override { resources_->drop_document(document); }

 private:
  std::shared_ptr<ResourceTable> resources_;
};

}  // namespace

std::unique_ptr<Module> make_resources_module(std::shared_ptr<ResourceTable> resources) {
  CoreModule::Table table;
  table["close"] = json_command([resources](const Arguments& args, Invocation& call) -> Result<nlohmann::json> {
    auto rid = args.u32("rid");
    if (!rid) return std::unexpected(rid.error());
    if (auto closed = resources->close(call.document, *rid); !closed) return std::unexpected(closed.error());
    return nullptr;
  });
  // The handler captured its own copy of the pointer, so moving the parameter here leaves it
  // intact.
  return std::make_unique<ResourcesModule>(std::move(table), std::move(resources));
}

}  // namespace orvalis
