#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/command_catalog.hpp"
#include "bridge/permission_policy.hpp"
#include "config/internal_origin.hpp"

namespace orvalis {

// A page of the shell's own origin (or of a scheme the shell itself serves).
struct LocalOrigin {
  bool operator==(const LocalOrigin&) const = default;
};

// Any other page; carries the page URL as the transport reported it.
struct RemoteOrigin {
  std::string url;
  bool operator==(const RemoteOrigin&) const = default;
};

using CallOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// Classifies the URL of the page that sent a bridge call. The URL is parsed;
// an unparsable URL is remote.
CallOrigin classify_origin(std::string_view page_url);

inline bool is_local(const CallOrigin& origin) { return std::holds_alternative<LocalOrigin>(origin); }

// A command key split into its parts. Views into the key.
struct CommandKey {
  bool is_module_command = false;  // begins with "plugin:" (case-sensitive)
  std::string_view module_name;    // after the prefix, up to the first "|"
  std::string_view command_name;   // after that "|", up to the next "|" or the end; empty without "|"
};

inline constexpr std::string_view kModuleCommandPrefix = "plugin:";

CommandKey split_command_key(std::string_view key);

// Whole-label wildcard match: "*" matches any run of characters (also none),
// "?" exactly one; every other character must equal the label's, bytewise and
// case-sensitively.
bool label_pattern_matches(std::string_view pattern, std::string_view label);

// The grant entries that authorise a call, as copies, or std::nullopt when
// the call is refused: a matching deny entry, no allow row, or no allow entry
// whose context matches the origin and whose webview or window pattern
// matches the caller's labels.
std::optional<std::vector<GrantEntry>> authorize_call(const PermissionPolicy& policy, std::string_view key,
                                                      std::string_view window_label, std::string_view webview_label,
                                                      const CallOrigin& origin);

// Send to the module of that name; the entries are what authorisation
// returned (none when the channel-fetch exception was taken).
struct ModuleDispatch {
  std::string module_name;
  std::string command_name;
  std::vector<GrantEntry> entries;
  bool operator==(const ModuleDispatch&) const = default;
};

// Send to the application's command handler with the whole key.
struct AppDispatch {
  std::string command;
  std::vector<GrantEntry> entries;
  bool operator==(const AppDispatch&) const = default;
};

// Answer with an error reply carrying this text.
struct Refuse {
  std::string message;
  bool operator==(const Refuse&) const = default;
};

using CallDecision = std::variant<ModuleDispatch, AppDispatch, Refuse>;

// "Command <key> not allowed by ACL".
std::string refusal_text(std::string_view key);

// Authorises one bridge call (whose key already passed the bridge-key check)
// and says where it goes: a pure function of the policy and the call.
CallDecision decide_call(const PermissionPolicy& policy, std::string_view key, std::string_view window_label,
                         std::string_view webview_label, const CallOrigin& origin);

}  // namespace orvalis
