#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/error.hpp"

namespace orvalis {

// Grants calls from the shell's own pages.
struct LocalContext {
  bool operator==(const LocalContext&) const = default;
};

// Grants calls from remote pages whose URL matches the pattern: a wildcard
// pattern over the whole URL text ("*" any run, "?" one character).
struct RemoteContext {
  std::string url_pattern;
  bool operator==(const RemoteContext&) const = default;
};

using EntryContext = std::variant<LocalContext, RemoteContext>;

// One resolved grant: who may make a call (origin context and the labels of
// the calling window or web view).
struct GrantEntry {
  EntryContext context;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;

  bool operator==(const GrantEntry&) const = default;
};

// A named permission of one module: the commands it allows and denies.
struct PermissionDef {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::string> description;
  std::optional<std::uint32_t> version;
  std::optional<std::vector<nlohmann::json>> scope_allowed;
  std::optional<std::vector<nlohmann::json>> scope_denied;
  std::optional<std::vector<std::string>> platforms;

  bool operator==(const PermissionDef&) const = default;
};

// A named list of permission references: inside a module a bare identifier
// ("allow-inner-size"), across modules "<module key>:<identifier>"
// ("core:window:default").
struct PermissionSetDef {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;

  bool operator==(const PermissionSetDef&) const = default;
};

// The permission vocabulary of one module key ("core", "core:window", ...).
struct ModuleManifest {
  std::optional<PermissionSetDef> default_set;
  std::map<std::string, PermissionDef> permissions;
  std::map<std::string, PermissionSetDef> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;

  bool operator==(const ModuleManifest&) const = default;
};

using ManifestMap = std::map<std::string, ModuleManifest>;

// Command key to its grant entries; std::less<> so a string_view key looks
// a row up without a copy.
using GrantTable = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

// The permission policy: built once at start-up from the command catalog and
// the application's grant, then only read. Nothing changes it while the
// program runs, so it needs no lock; authorising a call is a pure function
// of it (bridge/call_decision).
struct PermissionPolicy {
  ManifestMap manifests;  // the vocabulary; authorisation never reads it
  GrantTable allow_table;
  GrantTable deny_table;
  bool checks_app_commands = false;

  bool operator==(const PermissionPolicy&) const = default;
};

// The ten manifests derived from the command catalog: "core", whose default
// set names each module's default set, and one per command module with an
// allow- and a deny- permission per command.
ManifestMap build_manifests();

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
Result<PermissionPolicy> expand_grants(ManifestMap manifests, const std::vector<PermissionGrant>& grants);

// The compiled-in policy: the catalog's manifests and the tables that the
// application's grant expands to.
Result<PermissionPolicy> build_permission_policy();

}  // namespace orvalis
