/*
 * Builds the module that answers questions about the application and keeps the page's listener
 * registrations. The facts are captured by the handlers when the table is built, while the bundle
 * type is worked out again on each call. The two listener commands and the module share one map,
 * which is how the end of a document clears what its calls registered.
 */
#include "modules/app_module.hpp"

#include <map>
#include <set>

#include "bridge/command_catalog.hpp"
#include "modules/core_module.hpp"

namespace orvalis {

namespace {

// The application-event listeners a document registered: event name to
// handler ids. This desktop raises no application-level event (those of
// other platforms, such as a back button, do not exist here), so they are
// kept for the document's life and never called.
using Listeners = std::map<DocumentId, std::map<std::string, std::set<std::uint32_t>>>;

// Adds to the command table only the cleanup that must happen when a document goes away.
class AppModule final : public CoreModule {
 public:
  AppModule(Table table, std::shared_ptr<Listeners> listeners)
      : CoreModule(std::string(module_name(ShellModule::kApp)), std::move(table)),
        listeners_(std::move(listeners)) {}
  void document_gone(DocumentId document) override { listeners_->erase(document); }

 private:
  std::shared_ptr<Listeners> listeners_;
};

// Makes a handler that ignores its arguments' contents and answers with a copy of the same value
// on each call. The payload must still be a map or null, because json_command reads it first.
TableModule::Handler constant(nlohmann::json value) {
  return json_command(
      [value = std::move(value)](const Arguments&, Invocation&) -> Result<nlohmann::json> { return value; });
}

}  // namespace

std::optional<std::string> detect_bundle_type(const std::optional<std::string>& appimage,
                                              std::string_view recorded_package_type) {
  // Presence alone decides: with a value here and "deb" recorded, the result is "appimage".
  if (appimage) return std::string("appimage");
  if (!recorded_package_type.empty()) return std::string(recorded_package_type);
  return std::nullopt;
}

std::unique_ptr<Module> make_app_module(AppFacts facts, const EnvironmentRecord& environment) {
  auto listeners = std::make_shared<Listeners>();
  CoreModule::Table table;
  table["version"] = constant(facts.version);
  table["name"] = constant(facts.name);
  table["shell_version"] = constant(facts.shell_version);
  table["identifier"] = constant(facts.identifier);
  // The recorded type is copied because the facts end with this function; the environment is held
  // by reference and read at each call.
  table["bundle_type"] = json_command(
      [&environment, recorded = facts.package_type](const Arguments&, Invocation&) -> Result<nlohmann::json> {
        auto type = detect_bundle_type(environment.appimage, recorded);
        return type ? nlohmann::json(*type) : nlohmann::json(nullptr);
      });
  table["supports_multiple_windows"] = constant(true);
  table["register_listener"] =
      json_command([listeners](const Arguments& args, Invocation& call) -> Result<nlohmann::json> {
        // Both arguments are read before the map is touched, so a bad call leaves no empty entry
        // behind. Registering the same handler twice for an event keeps one id.
        auto event = args.string("event");
        if (!event) return std::unexpected(event.error());
        auto handler = args.u32("handler");
        if (!handler) return std::unexpected(handler.error());
        (*listeners)[call.document][*event].insert(*handler);
        return nullptr;
      });
  table["remove_listener"] =
      json_command([listeners](const Arguments& args, Invocation& call) -> Result<nlohmann::json> {
        auto event = args.string("event");
        if (!event) return std::unexpected(event.error());
        auto handler = args.u32("handler");
        if (!handler) return std::unexpected(handler.error());
        auto unknown = [&] {
          return fail("no listener " + std::to_string(*handler) + " is registered for event `" + *event + "`");
        };
        auto document = listeners->find(call.document);
        if (document == listeners->end()) return unknown();
        auto it = document->second.find(*event);
        // The erase count tells a known event with an unknown handler from a real removal; both
        // kinds of miss give the same error.
        if (it == document->second.end() || it->second.erase(*handler) == 0) return unknown();
        // Empty levels are pruned from the inside out. If a document's only entry is handler 7 for
        // one event, removing 7 drops the event, then the document, and removing it again is an
        // error.
        if (it->second.empty()) document->second.erase(it);
        if (document->second.empty()) listeners->erase(document);
        return nullptr;
      });
  return std::make_unique<AppModule>(std::move(table), std::move(listeners));
}

}  // namespace orvalis
