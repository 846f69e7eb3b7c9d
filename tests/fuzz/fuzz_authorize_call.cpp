// authorize_call on the compiled-in tables, and the decision taken from it.
//
// Properties: the decision refuses exactly when authorisation returns
// nothing (the channel fetch aside, which is never refused, and application
// commands while the policy does not check them, which go to the
// application's handler from local pages) and otherwise
// carries the entries authorisation returned; every returned entry is one of
// the key's allow row (keys are exact text), of the origin's kind, and names
// the calling window or web view by one of its patterns; a deny entry of the
// origin's kind for the key, or no allow row for it, refuses the call.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/call_decision.hpp"
#include "bridge/permission_policy.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

const PermissionPolicy& policy() {
  static const PermissionPolicy instance = [] {
    auto built = build_permission_policy();
    require(built.has_value(), "the compiled-in policy builds");
    return std::move(*built);
  }();
  return instance;
}

const PermissionPolicy& tables() { return policy(); }

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const auto& pattern : patterns)
    if (label_pattern_matches(pattern, label)) return true;
  return false;
}

const std::vector<GrantEntry>* entries_of(const CallDecision& decision) {
  if (const auto* module = std::get_if<ModuleDispatch>(&decision)) return &module->entries;
  if (const auto* app = std::get_if<AppDispatch>(&decision)) return &app->entries;
  return nullptr;
}

}  // namespace

// Input: command key ("#" and a byte: that row of the allow table), NUL,
// window label, NUL, web view label, NUL, page URL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[4];
  fuzz::split_fields(input, fields);
  std::string key(fields[0]);
  if (key.size() == 2 && key[0] == '#' && !tables().allow_table.empty()) {
    auto row = tables().allow_table.begin();
    std::advance(row, static_cast<unsigned char>(key[1]) % tables().allow_table.size());
    key = row->first;
  }
  const std::string_view window = fields[1], webview = fields[2];
  const CallOrigin origin = classify_origin(fields[3]);
  const bool local = is_local(origin);

  const auto granted = authorize_call(tables(), key, window, webview, origin);
  const CallDecision decision = decide_call(policy(), key, window, webview, origin);
  const bool checked = split_command_key(key).is_module_command || !local || tables().checks_app_commands;
  if (key == kChannelFetchCommand) {
    require(!std::holds_alternative<Refuse>(decision), "the channel fetch is never refused");
  } else if (!checked) {
    require(decision == CallDecision{AppDispatch{key, {}}}, "unchecked application commands go to the handler");
  } else if (!granted) {
    require(decision == CallDecision{Refuse{refusal_text(key)}}, "no grant is a refusal with the policy's text");
  } else {
    const auto* entries = entries_of(decision);
    require(entries && *entries == *granted, "a granted call carries the entries it was granted by");
  }

  if (granted) {
    const auto row = tables().allow_table.find(key);
    require(row != tables().allow_table.end(), "only keys of the allow table, as exact text, are granted");
    require(!granted->empty(), "a grant has at least one entry");
    for (const GrantEntry& entry : *granted) {
      require(std::find(row->second.begin(), row->second.end(), entry) != row->second.end(),
              "a granted entry is one of the key's row");
      require(std::holds_alternative<LocalContext>(entry.context) == local, "an entry is of the origin's kind");
      require(any_matches(entry.window_patterns, window) || any_matches(entry.webview_patterns, webview),
              "an entry names the calling window or web view");
    }

    PermissionPolicy denied = tables();
    GrantEntry deny;
    if (local)
      deny.context = LocalContext{};
    else
      deny.context = RemoteContext{"*"};
    denied.deny_table[key].push_back(deny);
    require(!authorize_call(denied, key, window, webview, origin), "a deny entry of the origin's kind refuses");

    PermissionPolicy without = tables();
    without.allow_table.erase(key);
    require(!authorize_call(without, key, window, webview, origin), "without an allow row nothing is granted");
  }
  return 0;
}
