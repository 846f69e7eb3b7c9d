#pragma once

#include "bridge/grant_entry.hpp"
#include "bridge/module_manifest.hpp"
#include "bridge/policy_tables.hpp"
#include "support/error.hpp"

#include <string>
#include <vector>

namespace orvalis {

// What the application grants: the permissions named (by reference, as in a
// permission set: "core:default", "core:window:allow-title") to callers in
// the given context whose window or web view label matches.
struct PermissionGrant {
  EntryContext context;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::vector<std::string> permissions;
};

// The one grant of this application: the "core" default set to the local
// pages of the window labelled "main".
PermissionGrant application_grant();

// Expands the grants over the manifests into the policy's tables: every
// allowed command of every resolved permission gets an entry in the allow
// table, every denied one in the deny table. Fails on a reference that names
// no manifest, set or permission, or on a set that contains itself.
Result<PolicyTables> expand_grants(ManifestMap manifests, const std::vector<PermissionGrant>& grants);

}  // namespace orvalis
