#pragma once

#include "bridge/call_origin.hpp"
#include "bridge/command_catalog.hpp"
#include "bridge/grant_entry.hpp"
#include "bridge/permission_policy.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvalis {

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
// and says where it goes. The policy lock is held only inside.
CallDecision decide_call(const PermissionPolicy& policy, std::string_view key, std::string_view window_label,
                         std::string_view webview_label, const CallOrigin& origin);

// The same, reading the calling window's label under the policy lock.
CallDecision decide_call(const PermissionPolicy& policy, std::string_view key,
                         const std::function<std::string()>& read_window_label, std::string_view webview_label,
                         const CallOrigin& origin);

// The decision from an authorisation result already taken.
CallDecision decide_call(std::string_view key, const CallOrigin& origin,
                         PermissionPolicy::Authorization authorization);

}  // namespace orvalis
