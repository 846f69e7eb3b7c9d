/*
 * Compares the decisions of decide_call with expected ones, and tests split_command_key and
 * authorize_call on their own. A command key, a window label, a webview label and an origin go in;
 * a ModuleDispatch, an AppDispatch or a Refuse comes out. The earlier tests share the compiled-in
 * policy through decide, while later ones fill small tables by hand to reach deny rows and checked
 * application commands. Expected values are built by module_call and refused, so granted entries
 * and refusal texts are compared too.
 */
#include "bridge/call_decision.hpp"

#include "tests/unit/bridge/policy_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvalis {
namespace {

constexpr std::string_view kServicePage = "https://pagos.vorlan.example/";
// The entry a granted key is expected to bring along: local context, window pattern "main", no
// webview patterns.
const GrantEntry kMainEntry{LocalContext{}, {"main"}, {}};
const RemoteOrigin kRemote{std::string(kServicePage)};

const PermissionPolicy& compiled_policy() {
  // Built on the first call and then shared, so the tests must leave it unchanged; the const
  // reference enforces that.
  static const PermissionPolicy policy = *build_permission_policy();
  return policy;
}

CallDecision decide(std::string_view key, std::string_view window_label, const CallOrigin& origin) {
  // The webview label stays "main" while the window label varies. A refusal for window "main2"
  // therefore also shows that a window pattern is not tried against the webview label.
  return decide_call(compiled_policy(), key, window_label, "main", origin);
}

// With granted false the entry list is empty, which is what the channel fetch gets when no allow
// row names it.
CallDecision module_call(std::string module, std::string command, bool granted) {
  return ModuleDispatch{std::move(module), std::move(command),
                        granted ? std::vector<GrantEntry>{kMainEntry} : std::vector<GrantEntry>{}};
}

// The key goes into the text exactly as received, so a trailing space or a wrong-case prefix must
// show up in the refusal.
CallDecision refused(std::string_view key) { return Refuse{"Command " + std::string(key) + " not allowed by ACL"}; }

struct DecisionCase {
  std::string_view key;
  std::string_view window_label;
  CallOrigin origin;
  CallDecision expected;
};

TEST(CallDecision, EdgeCases) {
  const DecisionCase cases[] = {
      // granted commands from the internal origin in "main"
      {"plugin:window|inner_size", "main", LocalOrigin{}, module_call("window", "inner_size", true)},
      {"plugin:window|internal_toggle_maximize", "main", LocalOrigin{},
       module_call("window", "internal_toggle_maximize", true)},
      {"plugin:app|shell_version", "main", LocalOrigin{}, module_call("app", "shell_version", true)},
      {"plugin:tray|set_tooltip", "main", LocalOrigin{}, module_call("tray", "set_tooltip", true)},
      {"plugin:tray|new", "main", LocalOrigin{}, module_call("tray", "new", true)},
      // commands outside the default sets
      {"plugin:window|set_title", "main", LocalOrigin{}, refused("plugin:window|set_title")},
      {"plugin:window|start_dragging", "main", LocalOrigin{}, refused("plugin:window|start_dragging")},
      {"plugin:app|default_window_icon", "main", LocalOrigin{}, refused("plugin:app|default_window_icon")},
      // other window labels
      {"plugin:window|inner_size", "Main", LocalOrigin{}, refused("plugin:window|inner_size")},
      {"plugin:window|inner_size", "MAIN", LocalOrigin{}, refused("plugin:window|inner_size")},
      {"plugin:window|inner_size", "main2", LocalOrigin{}, refused("plugin:window|inner_size")},
      {"plugin:window|inner_size", "mainx", LocalOrigin{}, refused("plugin:window|inner_size")},
      {"plugin:window|inner_size", "", LocalOrigin{}, refused("plugin:window|inner_size")},
      {"plugin:app|version", "main2", LocalOrigin{}, refused("plugin:app|version")},
      // remote pages
      {"plugin:window|inner_size", "main", kRemote, refused("plugin:window|inner_size")},
      {"plugin:tray|set_tooltip", "main", kRemote, refused("plugin:tray|set_tooltip")},
      {"plugin:window|set_title", "main", kRemote, refused("plugin:window|set_title")},
      // malformed module keys are refused with the whole key
      {"plugin:window", "main", LocalOrigin{}, refused("plugin:window")},
      {"plugin:", "main", LocalOrigin{}, refused("plugin:")},
      {"plugin:window|inner_size|extra", "main", LocalOrigin{}, refused("plugin:window|inner_size|extra")},
      {"plugin:window|inner_size ", "main", LocalOrigin{}, refused("plugin:window|inner_size ")},
      {"plugin:nomodule|inner_size", "main", LocalOrigin{}, refused("plugin:nomodule|inner_size")},
      // a wrong-case prefix is an application command
      {"Plugin:window|inner_size", "main", LocalOrigin{}, AppDispatch{"Plugin:window|inner_size", {}}},
      {"PLUGIN:window|set_title", "main2", LocalOrigin{}, AppDispatch{"PLUGIN:window|set_title", {}}},
      {"Plugin:window|inner_size", "main", kRemote, refused("Plugin:window|inner_size")},
      // application commands: dispatched unchecked locally, refused remotely
      {"greet", "main", LocalOrigin{}, AppDispatch{"greet", {}}},
      {"greet", "other", LocalOrigin{}, AppDispatch{"greet", {}}},
      {"", "main", LocalOrigin{}, AppDispatch{"", {}}},
      {"greet", "main", kRemote, refused("greet")},
      {"", "main", kRemote, refused("")},
      // the channel fetch passes from anywhere, with no entries
      {kChannelFetchCommand, "main", LocalOrigin{}, module_call("__SHELL_CHANNEL__", "fetch", false)},
      {kChannelFetchCommand, "main", kRemote, module_call("__SHELL_CHANNEL__", "fetch", false)},
      {kChannelFetchCommand, "other", kRemote, module_call("__SHELL_CHANNEL__", "fetch", false)},
      {"plugin:__SHELL_CHANNEL__|fetch|x", "main", kRemote, refused("plugin:__SHELL_CHANNEL__|fetch|x")},
      {"plugin:__shell_channel__|fetch", "main", kRemote, refused("plugin:__shell_channel__|fetch")},
  };
  for (const auto& c : cases) {
    // The key is looked up whole: "plugin:window|inner_size|extra" splits into the granted pair
    // "window" and "inner_size", yet it is refused.
    EXPECT_EQ(decide(c.key, c.window_label, c.origin), c.expected)
        << "key '" << c.key << "' window '" << c.window_label << "' local " << is_local(c.origin);
  }
}

TEST(CallDecision, RemotePagesAreRefusedEveryModuleCommand) {
  const CallOrigin origin = classify_origin(kServicePage);
  // Stops here if the page were taken for local, since the loops below would then test the wrong
  // case.
  ASSERT_FALSE(is_local(origin));
  // Pointers, because a braced list of the key lists themselves would copy them.
  for (const auto* keys : {&test::kGrantedKeys, &test::kRefusedKeys}) {
    for (const std::string& key : *keys) {
      for (std::string_view label : {"main", "Main", "other"}) {
        EXPECT_EQ(decide_call(compiled_policy(), key, label, "main", origin), refused(key)) << key;
      }
    }
  }
  // The channel fetch is the exception to the refusals above. Only the kind of decision is checked
  // here; the table in EdgeCases compares its contents.
  EXPECT_TRUE(std::holds_alternative<ModuleDispatch>(decide(kChannelFetchCommand, "main", origin)));
}

TEST(CallDecision, InternalOriginInMainPassesExactlyTheGrantedKeys) {
  const CallOrigin origin = classify_origin("shell://localhost/index.html");
  ASSERT_TRUE(is_local(origin));
  for (const std::string& key : test::kGrantedKeys) {
    const CommandKey parts = split_command_key(key);
    // The expected dispatch is derived from the key itself: "plugin:window|inner_size" must arrive
    // as module "window" and command "inner_size" with the main entry.
    EXPECT_EQ(decide(key, "main", origin),
              module_call(std::string(parts.module_name), std::string(parts.command_name), true));
    // The same key from another window is refused, so the grant hangs on the label and not on the
    // local origin alone.
    EXPECT_EQ(decide(key, "main2", origin), refused(key));
  }
  for (const std::string& key : test::kRefusedKeys) EXPECT_EQ(decide(key, "main", origin), refused(key));
}

TEST(CommandKey, SplitsAtTheBars) {
  struct SplitCase {
    std::string_view key;
    CommandKey expected;
  };
  // Only the first two parts are kept: "plugin:a|b|c" gives "a" and "b", and "plugin:a||c" gives
  // an empty command because the second bar follows at once. A missing bar and a bar with nothing
  // behind it look the same afterwards, so the parts alone cannot tell "plugin:window" from
  // "plugin:window|". Without the exact "plugin:" prefix both names stay empty.
  const SplitCase cases[] = {
      {"plugin:window|inner_size", {true, "window", "inner_size"}},
      {"plugin:window", {true, "window", ""}},
      {"plugin:window|", {true, "window", ""}},
      {"plugin:|fetch", {true, "", "fetch"}},
      {"plugin:a|b|c", {true, "a", "b"}},
      {"plugin:a||c", {true, "a", ""}},
      {"plugin:", {true, "", ""}},
      {"Plugin:a|b", {false, "", ""}},
      {"plugin", {false, "", ""}},
      {"greet", {false, "", ""}},
  };
  for (const auto& c : cases) {
    const CommandKey parts = split_command_key(c.key);
    EXPECT_EQ(parts.is_module_command, c.expected.is_module_command) << c.key;
    EXPECT_EQ(parts.module_name, c.expected.module_name) << c.key;
    EXPECT_EQ(parts.command_name, c.expected.command_name) << c.key;
  }
}

// Rules of authorisation that the compiled-in tables do not exercise.
TEST(AuthorizeCall, DenyFirstThenContextThenLabels) {
  const GrantEntry local_main = kMainEntry;
  // The window pattern is one that no call below uses, so this entry can match only through its
  // webview pattern.
  const GrantEntry local_webview{LocalContext{}, {"nowhere"}, {"pay*"}};
  const GrantEntry remote_service{RemoteContext{"https://pagos.vorlan.example/*"}, {"*"}, {}};
  PermissionPolicy tables;
  tables.allow_table["k"] = {local_main, local_webview, remote_service};
  tables.allow_table["denied"] = {local_main, remote_service};
  // The label "other" differs from the window used with this key, which lets the test show that
  // labels play no part in a deny row.
  tables.deny_table["denied"] = {GrantEntry{RemoteContext{"https://*"}, {"other"}, {}}};

  using Entries = std::optional<std::vector<GrantEntry>>;
  EXPECT_EQ(authorize_call(tables, "k", "main", "x", LocalOrigin{}), Entries({local_main}));
  // One matching label is enough: window "main" selects the first entry and webview "payments"
  // fits "pay*" in the second. Both come back, in table order.
  EXPECT_EQ(authorize_call(tables, "k", "main", "payments", LocalOrigin{}), Entries({local_main, local_webview}));
  EXPECT_EQ(authorize_call(tables, "k", "other", "payments", LocalOrigin{}), Entries({local_webview}));
  EXPECT_EQ(authorize_call(tables, "k", "other", "x", LocalOrigin{}), std::nullopt);
  // The context filters before the labels count: both local entries fit these labels but drop out
  // for a remote page, leaving the one whose URL pattern covers it.
  EXPECT_EQ(authorize_call(tables, "k", "main", "payments", kRemote), Entries({remote_service}));
  EXPECT_EQ(authorize_call(tables, "k", "main", "x", RemoteOrigin{"https://evil.example/"}), std::nullopt);
  // Keys are compared case-sensitively, so "K" finds no row.
  EXPECT_EQ(authorize_call(tables, "K", "main", "x", LocalOrigin{}), std::nullopt);
  // A deny row refuses on its context alone, whatever the labels.
  EXPECT_EQ(authorize_call(tables, "denied", "main", "x", kRemote), std::nullopt);
  // The deny row covers https pages only, so a local call gets past it and receives the local
  // entry without the remote one.
  EXPECT_EQ(authorize_call(tables, "denied", "main", "x", LocalOrigin{}), Entries({local_main}));
}

TEST(CallDecision, EmptyPolicyRefusesModuleCommands) {
  const PermissionPolicy empty;
  EXPECT_EQ(decide_call(empty, "plugin:window|title", "main", "main", LocalOrigin{}),
            refused("plugin:window|title"));
  // An application command still passes with an empty policy, because the check on such commands
  // is off unless checks_app_commands is set.
  EXPECT_EQ(decide_call(empty, "greet", "main", "main", LocalOrigin{}), CallDecision(AppDispatch{"greet", {}}));
}

TEST(CallDecision, ChecksApplicationCommandsWhenTheFlagIsSet) {
  PermissionPolicy tables;
  tables.checks_app_commands = true;
  tables.allow_table["greet"] = {kMainEntry};
  // Copied before the channel row is added below, so the last check has to make a new copy from
  // the extended tables.
  const PermissionPolicy policy(tables);
  // With the flag set, an application command needs an allow row like a module command, and the
  // matching entry travels along in the dispatch.
  EXPECT_EQ(decide_call(policy, "greet", "main", "", LocalOrigin{}),
            CallDecision(AppDispatch{"greet", {kMainEntry}}));
  EXPECT_EQ(decide_call(policy, "wave", "main", "", LocalOrigin{}), refused("wave"));
  // Granted entries reach dispatch with the channel fetch too.
  tables.allow_table[std::string(kChannelFetchCommand)] = {kMainEntry};
  EXPECT_EQ(decide_call(PermissionPolicy(tables), kChannelFetchCommand, "main", "", LocalOrigin{}),
            module_call("__SHELL_CHANNEL__", "fetch", true));
}

}  // namespace
}  // namespace orvalis
