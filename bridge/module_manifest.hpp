#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvalis {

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

// The ten manifests derived from the command catalog: "core", whose default
// set names each module's default set, and one per command module with an
// allow- and a deny- permission per command.
ManifestMap build_manifests();

}  // namespace orvalis
