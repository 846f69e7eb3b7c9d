/*
 * Flattens permission references into allow and deny tables keyed by command. References are
 * followed recursively: a set leads to its members, and a permission ends the walk by adding one
 * row per command, carrying the grant's context and label patterns. The first reference that
 * cannot be resolved aborts the whole expansion, and no partial tables are returned.
 */
#include "bridge/permission_grant.hpp"

#include "bridge/command_catalog.hpp"
#include "config/window_definition.hpp"

#include <algorithm>
#include <string_view>

namespace orvalis {
namespace {

constexpr std::string_view kModuleKeyPrefix = "core:";
constexpr std::string_view kDefaultSetId = "default";

// Walks the references of one grant. It borrows the manifests, the tables and the grant, so it
// must not outlive them; the tables collect rows across grants, while open_sets starts empty for
// each.
struct Expansion {
  const ManifestMap& manifests;
  PolicyTables& tables;
  const PermissionGrant& grant;
  std::vector<std::string> open_sets;  // guards against a set naming itself

  GrantEntry entry() const { return GrantEntry{grant.context, grant.window_patterns, grant.webview_patterns}; }

  void add_rows(GrantTable& table, std::string_view manifest_key, const std::vector<std::string>& commands) {
    // substr throws when the key is shorter than the prefix, so resolve checks the prefix before
    // calling; core:window leaves window.
    const std::string_view module_name = manifest_key.substr(kModuleKeyPrefix.size());
    for (const std::string& command : commands) table[command_key(module_name, command)].push_back(entry());
  }

  // "<module key>:<identifier>" splits at the last colon; a bare identifier
  // belongs to the manifest it is written in.
  Result<void> resolve(std::string_view reference, std::string_view within) {
    std::string_view manifest_key = within;
    std::string_view identifier = reference;
    // core:default gives core and default, and its member core:window:default gives core:window
    // and default; splitting at the first colon would look for the wrong manifest.
    if (const auto colon = reference.rfind(':'); colon != std::string_view::npos) {
      manifest_key = reference.substr(0, colon);
      identifier = reference.substr(colon + 1);
    }
    const auto manifest = manifests.find(std::string(manifest_key));
    if (manifest == manifests.end()) return fail("unknown permission manifest: " + std::string(reference));

    const PermissionSetDef* set = nullptr;
    if (identifier == kDefaultSetId && manifest->second.default_set) {
      set = &*manifest->second.default_set;
    } else if (const auto found = manifest->second.permission_sets.find(std::string(identifier));
               found != manifest->second.permission_sets.end()) {
      set = &found->second;
    }
    if (set != nullptr) return resolve_set(*set, manifest->first);

    const auto permission = manifest->second.permissions.find(std::string(identifier));
    if (permission == manifest->second.permissions.end()) {
      return fail("unknown permission: " + std::string(reference));
    }
    if (!manifest->first.starts_with(kModuleKeyPrefix)) {
      return fail("permission outside a command module: " + std::string(reference));
    }
    add_rows(tables.allow_table, manifest->first, permission->second.commands_allowed);
    add_rows(tables.deny_table, manifest->first, permission->second.commands_denied);
    return {};
  }

  Result<void> resolve_set(const PermissionSetDef& set, const std::string& manifest_key) {
    const std::string id = manifest_key + ":" + set.identifier;
    if (std::find(open_sets.begin(), open_sets.end(), id) != open_sets.end()) {
      return fail("permission set contains itself: " + id);
    }
    // Pushed before the members and popped after them, so the list holds just the sets on the
    // current path. Two sets may therefore share a member set, while a cycle such as a to b to a
    // fails at the second a.
    open_sets.push_back(id);
    for (const std::string& member : set.members) {
      if (auto resolved = resolve(member, manifest_key); !resolved) return resolved;
    }
    open_sets.pop_back();
    return {};
  }
};

}  // namespace

PermissionGrant application_grant() {
  return PermissionGrant{LocalContext{}, {main_window_definition().label}, {}, {"core:default"}};
}

Result<PolicyTables> expand_grants(ManifestMap manifests, const std::vector<PermissionGrant>& grants) {
  PolicyTables tables;
  for (const PermissionGrant& grant : grants) {
    Expansion expansion{manifests, tables, grant, {}};
    for (const std::string& reference : grant.permissions) {
      if (auto resolved = expansion.resolve(reference, ""); !resolved) return std::unexpected(resolved.error());
    }
  }
  // Moved only after the loops, because each Expansion reads the manifests by reference.
  tables.manifests = std::move(manifests);
  return tables;
}

}  // namespace orvalis
