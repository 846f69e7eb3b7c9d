#include "bridge/call_decision.hpp"

#include "bridge/command_key.hpp"

#include <utility>

namespace orvalis {

std::string refusal_text(std::string_view key) {
  std::string text = "Command ";
  text += key;
  text += " not allowed by ACL";
  return text;
}

CallDecision decide_call(std::string_view key, const CallOrigin& origin,
                         PermissionPolicy::Authorization authorization) {
  const CommandKey parts = split_command_key(key);
  const bool applies = parts.is_module_command || !is_local(origin) || authorization.checks_app_commands;

  std::vector<GrantEntry> entries;
  if (applies) {
    if (authorization.entries) {
      entries = std::move(*authorization.entries);
    } else if (key != kChannelFetchCommand) {
      return Refuse{refusal_text(key)};
    }
  }

  if (parts.is_module_command) {
    return ModuleDispatch{std::string(parts.module_name), std::string(parts.command_name), std::move(entries)};
  }
  return AppDispatch{std::string(key), std::move(entries)};
}

CallDecision decide_call(const PermissionPolicy& policy, std::string_view key, std::string_view window_label,
                         std::string_view webview_label, const CallOrigin& origin) {
  return decide_call(key, origin, policy.authorize(key, window_label, webview_label, origin));
}

CallDecision decide_call(const PermissionPolicy& policy, std::string_view key,
                         const std::function<std::string()>& read_window_label, std::string_view webview_label,
                         const CallOrigin& origin) {
  return decide_call(key, origin, policy.authorize(key, read_window_label, webview_label, origin));
}

}  // namespace orvalis
