/*
 * Builds the policy that calls are checked against, in two stages. The catalog is turned into
 * manifests, which name what can be granted; then the application's grant is walked over them,
 * from the core default set through the modules' default sets to single allow permissions, and
 * each command reached gets a row. The manifests are stored beside the finished tables once the
 * walk is over.
 */
#include "bridge/permission_policy.hpp"

#include <algorithm>
#include <string_view>

#include "bridge/command_catalog.hpp"
#include "config/window_definition.hpp"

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
    // emplace keeps the first definition when an id comes again, so a command listed twice does
    // not replace or double its permissions.
    manifest.permissions.emplace(allow.identifier, allow);
    manifest.permissions.emplace(deny.identifier, deny);
  };
  for (std::string_view command : module.granted) {
    add_command(command);
    // Only the allow id becomes a default member; a deny permission takes effect when a grant or
    // set names it.
    members.push_back(allow_permission_id(command));
  }
  for (std::string_view command : module.others) add_command(command);
  manifest.default_set = default_set(std::move(members));
  return manifest;
}

constexpr std::string_view kModuleKeyPrefix = "core:";

struct Expansion {
  const ManifestMap& manifests;
  PermissionPolicy& policy;
  const PermissionGrant& grant;
  std::vector<std::string> open_sets;  // guards against a set naming itself

  GrantEntry entry() const { return GrantEntry{grant.context, grant.window_patterns, grant.webview_patterns}; }

  void add_rows(GrantTable& table, std::string_view manifest_key, const std::vector<std::string>& commands) {
    const std::string_view module_name = manifest_key.substr(kModuleKeyPrefix.size());
    // Further grants of a command append rows rather than replace them, so two grants with
    // different contexts both stay in force.
    for (const std::string& command : commands) table[command_key(module_name, command)].push_back(entry());
  }

  // "<module key>:<identifier>" splits at the last colon; a bare identifier
  // belongs to the manifest it is written in.
  Result<void> resolve(std::string_view reference, std::string_view within) {
    std::string_view manifest_key = within;
    std::string_view identifier = reference;
    if (const auto colon = reference.rfind(':'); colon != std::string_view::npos) {
      manifest_key = reference.substr(0, colon);
      identifier = reference.substr(colon + 1);
    }
    const auto manifest = manifests.find(std::string(manifest_key));
    if (manifest == manifests.end()) return fail("unknown permission manifest: " + std::string(reference));

    const PermissionSetDef* set = nullptr;
    // The lookup order is default set, named sets, then permissions, so a set hides a permission
    // of the same name. Without a default set, the id default is still searched for in the other
    // two.
    if (identifier == kDefaultSetId && manifest->second.default_set) {
      set = &*manifest->second.default_set;
    } else if (const auto found = manifest->second.permission_sets.find(std::string(identifier));
               found != manifest->second.permission_sets.end()) {
      set = &found->second;
    }
    // Passing the found manifest's key, not within, makes bare members resolve beside their set:
    // from core:window:default, allow-inner-size is looked up in core:window.
    if (set != nullptr) return resolve_set(*set, manifest->first);

    const auto permission = manifest->second.permissions.find(std::string(identifier));
    if (permission == manifest->second.permissions.end()) {
      return fail("unknown permission: " + std::string(reference));
    }
    // The key core lacks the colon, so a permission held there is refused; add_rows relies on this
    // check when it cuts the prefix off.
    if (!manifest->first.starts_with(kModuleKeyPrefix)) {
      return fail("permission outside a command module: " + std::string(reference));
    }
    add_rows(policy.allow_table, manifest->first, permission->second.commands_allowed);
    add_rows(policy.deny_table, manifest->first, permission->second.commands_denied);
    return {};
  }

  Result<void> resolve_set(const PermissionSetDef& set, const std::string& manifest_key) {
    const std::string id = manifest_key + ":" + set.identifier;
    if (std::find(open_sets.begin(), open_sets.end(), id) != open_sets.end()) {
      return fail("permission set contains itself: " + id);
    }
    open_sets.push_back(id);
    for (const std::string& member : set.members) {
      // On failure the id stays in open_sets, which has no effect because the error ends the whole
      // expansion.
      if (auto resolved = resolve(member, manifest_key); !resolved) return resolved;
    }
    open_sets.pop_back();
    return {};
  }
};

}  // namespace

ManifestMap build_manifests() {
  ManifestMap manifests;
  std::vector<std::string> core_members;
  for (const ModuleCommands& module : command_catalog()) {
    const std::string key = module_key(module.name);
    manifests.emplace(key, module_manifest(module));
    core_members.push_back(key + ":" + std::string(kDefaultSetId));
  }
  manifests.emplace(std::string(kCoreKey), ModuleManifest{.default_set = default_set(std::move(core_members))});
  return manifests;
}

PermissionGrant application_grant() {
  // The web view list is empty and the window pattern alone selects the callers; the default set
  // is named in qualified form so that resolve finds the core manifest.
  return PermissionGrant{LocalContext{}, {main_window_definition().label}, {}, {"core:default"}};
}

Result<PermissionPolicy> expand_grants(ManifestMap manifests, const std::vector<PermissionGrant>& grants) {
  PermissionPolicy policy;
  for (const PermissionGrant& grant : grants) {
    Expansion expansion{manifests, policy, grant, {}};
    for (const std::string& reference : grant.permissions) {
      if (auto resolved = expansion.resolve(reference, ""); !resolved) return std::unexpected(resolved.error());
    }
  }
  policy.manifests = std::move(manifests);
  return policy;
}

Result<PermissionPolicy> build_permission_policy() {
  return expand_grants(build_manifests(), {application_grant()});
}

}  // namespace orvalis
