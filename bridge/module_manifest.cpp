/*
 * Builds the permission vocabulary from the command catalog, one manifest per module plus one that
 * ties them together. Each command yields an allow and a deny permission, but only the allow ids
 * of granted commands enter the module's default set. The top manifest refers to those sets by
 * qualified name, so granting its default reaches each module.
 */
#include "bridge/module_manifest.hpp"

#include "bridge/command_catalog.hpp"

namespace orvalis {
namespace {

constexpr std::string_view kDefaultSetId = "default";
constexpr std::string_view kCoreKey = "core";

PermissionSetDef default_set(std::vector<std::string> members) {
  return PermissionSetDef{std::string(kDefaultSetId), "", std::move(members)};
}

ModuleManifest module_manifest(const ModuleCommands& module) {
  ModuleManifest manifest;
  std::vector<std::string> members;
  auto add_command = [&](std::string_view command) {
    const std::string name(command);
    PermissionDef allow{.identifier = allow_permission_id(command), .commands_allowed = {name}};
    PermissionDef deny{.identifier = deny_permission_id(command), .commands_denied = {name}};
    manifest.permissions.emplace(allow.identifier, allow);
    manifest.permissions.emplace(deny.identifier, deny);
  };
  for (std::string_view command : module.granted) {
    add_command(command);
    members.push_back(allow_permission_id(command));
  }
  // These commands get permissions too but no place in the default set, so a grant has to name
  // them.
  for (std::string_view command : module.others) add_command(command);
  manifest.default_set = default_set(std::move(members));
  return manifest;
}

}  // namespace

ManifestMap build_manifests() {
  ManifestMap manifests;
  std::vector<std::string> core_members;
  for (const ModuleCommands& module : command_catalog()) {
    const std::string key = module_key(module.name);
    manifests.emplace(key, module_manifest(module));
    // A key of core:window gives core:window:default; a bare id would be looked up in the core
    // manifest itself.
    core_members.push_back(key + ":" + std::string(kDefaultSetId));
  }
  manifests.emplace(std::string(kCoreKey), ModuleManifest{.default_set = default_set(std::move(core_members))});
  return manifests;
}

}  // namespace orvalis
