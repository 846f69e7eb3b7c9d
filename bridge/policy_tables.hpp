#pragma once

#include "bridge/call_origin.hpp"
#include "bridge/grant_entry.hpp"
#include "bridge/module_manifest.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// Command key to its grant entries; std::less<> so a string_view key looks
// a row up without a copy.
using GrantTable = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

// The data of the permission policy, unlocked. PermissionPolicy owns one of
// these behind its lock.
struct PolicyTables {
  ManifestMap manifests;
  GrantTable allow_table;
  GrantTable deny_table;
  bool checks_app_commands = false;

  bool operator==(const PolicyTables&) const = default;
};

// The grant entries that authorise a call, as copies, or std::nullopt when
// the call is refused: a matching deny entry, no allow row, or no allow entry
// whose context matches the origin and whose webview or window pattern
// matches the caller's labels.
std::optional<std::vector<GrantEntry>> authorize_call(const PolicyTables& tables, std::string_view key,
                                                      std::string_view window_label, std::string_view webview_label,
                                                      const CallOrigin& origin);

}  // namespace orvalis
