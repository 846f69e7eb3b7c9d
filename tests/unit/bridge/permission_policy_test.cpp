/*
 * Checks how permission manifests and grants turn into the allow and deny tables that decide
 * whether a bridge call may run. One group of tests pins the built-in policy against key lists
 * kept separately from the catalog, so a command added, dropped or moved between sets shows up as
 * a difference. A second group edits a fresh copy of the built manifests and expands hand-made
 * grants over it, covering nesting, denials, bad references and loops. The last group asks for
 * actual decisions, including from a policy that has been moved.
 */
#include "bridge/permission_policy.hpp"

#include "bridge/call_decision.hpp"

#include "bridge/command_catalog.hpp"
#include "tests/unit/bridge/policy_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvalis {
namespace {

// The entry expected on each row of the built-in allow table: local context, window "main", and an
// empty third list that places no limit on the webview label.
const GrantEntry kMainEntry{LocalContext{}, {"main"}, {}};

PermissionPolicy compiled_tables() {
  auto policy = build_permission_policy();
  EXPECT_TRUE(policy.has_value()) << (policy ? "" : policy.error().message);
  return *policy;
}

// Keeps the table's own iteration order, so comparing the result with a sorted list checks the
// order of the rows as well as their content.
std::vector<std::string> keys_of(const GrantTable& table) {
  std::vector<std::string> keys;
  for (const auto& [key, entries] : table) keys.push_back(key);
  return keys;
}

TEST(CompiledPolicy, AllowTableIsTheDefaultSetsGrantedToMain) {
  const PermissionPolicy tables = compiled_tables();
  // The independently written key list pins the rows, their count and order.
  EXPECT_EQ(keys_of(tables.allow_table), test::kGrantedKeys);
  // One entry per row means that each command is reached by a single path through the nested
  // default sets. A command reached twice would carry two entries, as RepeatedSetIsNotALoop shows.
  for (const auto& [key, entries] : tables.allow_table) {
    EXPECT_EQ(entries, std::vector<GrantEntry>{kMainEntry}) << key;
  }
  // The manifests do define deny- permissions, but the table stays empty because no default set
  // names one.
  EXPECT_TRUE(tables.deny_table.empty());
  EXPECT_FALSE(tables.checks_app_commands);
}

TEST(CompiledPolicy, ManifestsHoldTwoPermissionsPerCommand) {
  const ManifestMap manifests = compiled_tables().manifests;
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : manifests) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                      "core:resources", "core:tray", "core:webview", "core:window"}));

  const ModuleManifest& core = manifests.at("core");
  ASSERT_TRUE(core.default_set.has_value());
  EXPECT_EQ(core.default_set->members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  // "core" only gathers the default sets of the nine other modules and has no commands of its own.
  // The loop below relies on this: key.substr(5) would throw on the four-character key "core", but
  // it is never reached while this map is empty.
  EXPECT_TRUE(core.permissions.empty());

  // Every command appears as exactly one allow- and one deny- permission.
  std::vector<std::string> command_keys;
  std::size_t permissions = 0;
  for (const auto& [key, manifest] : manifests) {
    // A fatal assertion, because the next lines dereference the optional.
    ASSERT_TRUE(manifest.default_set.has_value()) << key;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_TRUE(manifest.permission_sets.empty()) << key;
    EXPECT_FALSE(manifest.global_scope_schema.has_value()) << key;
    permissions += manifest.permissions.size();
    for (const auto& [id, permission] : manifest.permissions) {
      EXPECT_EQ(id, permission.identifier);
      EXPECT_FALSE(permission.description || permission.version || permission.scope_allowed ||
                   permission.scope_denied || permission.platforms)
          << id;
      // The prefix picks which of the two command lists must hold the single command; the other
      // must be empty. A permission that both allowed and denied would fail here.
      const bool allow = id.starts_with("allow-");
      const auto& named = allow ? permission.commands_allowed : permission.commands_denied;
      const auto& empty = allow ? permission.commands_denied : permission.commands_allowed;
      ASSERT_EQ(named.size(), 1u) << id;
      EXPECT_TRUE(empty.empty()) << id;
      // Identifiers use dashes where commands use underscores, so get_all_webviews must appear as
      // allow-get-all-webviews and deny-get-all-webviews.
      std::string dashed = named.front();
      std::replace(dashed.begin(), dashed.end(), '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + dashed);
      // Rebuilds the table key from the module and the command: "core:app" with "bundle_type"
      // gives "plugin:app|bundle_type". Only the allow half is collected, so each command is
      // counted once.
      if (allow) command_keys.push_back("plugin:" + key.substr(5) + "|" + named.front());
    }
  }
  // The key lists hold 92 granted and 71 refused commands, 163 in all, and two permissions for
  // each make 326. A new command therefore changes this number by two and needs a row in one of
  // the lists.
  EXPECT_EQ(permissions, 326u);
  std::vector<std::string> expected = test::kGrantedKeys;
  expected.insert(expected.end(), test::kRefusedKeys.begin(), test::kRefusedKeys.end());
  // The refused keys were appended after the granted ones, so the joined list is out of order
  // until it is sorted. Comparing sorted vectors rather than sets also catches duplicates.
  std::sort(expected.begin(), expected.end());
  std::sort(command_keys.begin(), command_keys.end());
  EXPECT_EQ(command_keys, expected);
}

// Members must come back as stored, not sorted: "allow-version" comes before "allow-name". The
// long sets are checked by their size and a few positions.
TEST(CompiledPolicy, ModuleDefaultSetsKeepTheirStoredOrder) {
  const ManifestMap manifests = compiled_tables().manifests;
  EXPECT_EQ(manifests.at("core:app").default_set->members,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                      "allow-supports-multiple-windows"}));
  EXPECT_EQ(manifests.at("core:webview").default_set->members,
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                      "allow-internal-toggle-devtools"}));
  EXPECT_EQ(manifests.at("core:resources").default_set->members, std::vector<std::string>{"allow-close"});
  const auto& window = manifests.at("core:window").default_set->members;
  ASSERT_EQ(window.size(), 28u);
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  const auto& menu = manifests.at("core:menu").default_set->members;
  ASSERT_EQ(menu.size(), 22u);
  // In key order this command would be at index 16 of the menu list, so index 17 also shows that
  // the stored order is kept.
  EXPECT_EQ(menu[17], "allow-set-as-windows-menu-for-nsapp");
}

TEST(GrantExpansion, DenyPermissionsAndNestedReferencesExpand) {
  ManifestMap manifests = build_manifests();
  // The set mixes both reference forms: "allow-title" has no prefix and resolves within
  // core:window, the manifest that holds the set, while "core:app:allow-name" reaches into another
  // module.
  manifests.at("core:window")
      .permission_sets.emplace("read-title",
                               PermissionSetDef{"read-title", "", {"allow-title", "core:app:allow-name"}});
  const PermissionGrant grant{RemoteContext{"https://pagos.vorlan.example/*"},
                              {"main"},
                              {"pay*"},
                              {"core:window:read-title", "core:window:deny-set-title"}};
  const auto tables = expand_grants(manifests, {grant});
  ASSERT_TRUE(tables.has_value()) << tables.error().message;
  EXPECT_EQ(keys_of(tables->allow_table), (std::vector<std::string>{"plugin:app|name", "plugin:window|title"}));
  EXPECT_EQ(keys_of(tables->deny_table), std::vector<std::string>{"plugin:window|set_title"});
  // A denied row carries the grant's context, window list and webview list just as an allowed row
  // does, so a denial is limited to the same callers.
  const GrantEntry expected{grant.context, {"main"}, {"pay*"}};
  EXPECT_EQ(tables->deny_table.at("plugin:window|set_title"), std::vector<GrantEntry>{expected});
  EXPECT_EQ(tables->manifests, manifests);
}

TEST(GrantExpansion, BadReferencesFail) {
  // Takes the manifests by value, so each call expands its own copy and `looped` stays intact for
  // its caller.
  const auto expand = [](ManifestMap manifests, std::string reference) {
    return expand_grants(std::move(manifests), {PermissionGrant{LocalContext{}, {"main"}, {}, {reference}}});
  };
  // The two messages separate a missing module from a missing permission within a known module,
  // and both quote the whole reference.
  EXPECT_EQ(expand(build_manifests(), "core:nothing:default").error().message,
            "unknown permission manifest: core:nothing:default");
  EXPECT_EQ(expand(build_manifests(), "core:window:allow-fly").error().message,
            "unknown permission: core:window:allow-fly");
  // A bare "default" names no module. Inside a set it could resolve against the set's own
  // manifest, but a grant has none to fall back on.
  EXPECT_FALSE(expand(build_manifests(), "default").has_value());

  ManifestMap looped = build_manifests();
  // The inner "loop" resolves to core:app:loop, the set being expanded. Without the check the
  // expansion would never end.
  looped.at("core:app").permission_sets.emplace("loop", PermissionSetDef{"loop", "", {"allow-name", "loop"}});
  EXPECT_EQ(expand(looped, "core:app:loop").error().message, "permission set contains itself: core:app:loop");
}

// A set that names another set twice is not a loop.
TEST(GrantExpansion, RepeatedSetIsNotALoop) {
  ManifestMap manifests = build_manifests();
  manifests.at("core").permission_sets.emplace(
      "twice", PermissionSetDef{"twice", "", {"core:resources:default", "core:resources:default"}});
  const auto tables = expand_grants(manifests, {PermissionGrant{LocalContext{}, {"main"}, {}, {"core:twice"}}});
  ASSERT_TRUE(tables.has_value()) << tables.error().message;
  // Both mentions are expanded and the entries are not merged, so the row holds two equal ones.
  // Loop detection must therefore look only at the sets still open on the current path, not at
  // every set seen before.
  EXPECT_EQ(tables->allow_table.at("plugin:resources|close").size(), 2u);
}

TEST(PermissionPolicy, CopiesAndMovesKeepTheTables) {
  auto built = build_permission_policy();
  ASSERT_TRUE(built.has_value());
  // The copy has to be taken before the move on the next line, which may leave *built without its
  // tables.
  const PermissionPolicy copy(*built);
  PermissionPolicy moved(std::move(*built));
  EXPECT_EQ(copy, moved);
  PermissionPolicy assigned;
  assigned = copy;
  EXPECT_EQ(assigned, copy);
  // Equality alone would not show that the moved-to policy still works, so it also has to answer a
  // lookup with the matching entry.
  const auto entries = authorize_call(moved, "plugin:window|title", "main", "main", LocalOrigin{});
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(*entries, std::vector<GrantEntry>{kMainEntry});
}

TEST(PermissionPolicy, DecidesByTheWindowLabel) {
  const auto policy = build_permission_policy();
  ASSERT_TRUE(policy.has_value());
  // The webview label "x" appears in no grant, yet the call passes because the entry lists no
  // webviews. The window label alone decides, and its case counts: "Main" is refused.
  EXPECT_TRUE(authorize_call(*policy, "plugin:window|title", "main", "x", LocalOrigin{}));
  EXPECT_FALSE(authorize_call(*policy, "plugin:window|title", "Main", "x", LocalOrigin{}));
}

}  // namespace
}  // namespace orvalis
