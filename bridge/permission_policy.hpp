#pragma once

#include "bridge/call_origin.hpp"
#include "bridge/grant_entry.hpp"
#include "bridge/policy_tables.hpp"
#include "support/error.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// The permission policy: fixed tables behind one lock. A bridge call holds
// the lock only for the table lookups, the filtering of the row and the read
// of the application-command flag; entries leave it as copies.
class PermissionPolicy {
 public:
  // What one locked look-up yields. `entries` is std::nullopt on refusal.
  struct Authorization {
    std::optional<std::vector<GrantEntry>> entries;
    bool checks_app_commands = false;
  };

  // An empty policy refuses every module command.
  PermissionPolicy() = default;
  explicit PermissionPolicy(PolicyTables tables);
  PermissionPolicy(const PermissionPolicy& other);
  PermissionPolicy(PermissionPolicy&& other);
  PermissionPolicy& operator=(const PermissionPolicy& other);
  PermissionPolicy& operator=(PermissionPolicy&& other);
  ~PermissionPolicy() = default;

  // The compiled-in policy: the command catalog's manifests and the tables
  // that the application's grant expands to.
  static Result<PermissionPolicy> compiled_in();

  Authorization authorize(std::string_view key, std::string_view window_label, std::string_view webview_label,
                          const CallOrigin& origin) const;

  // The same, reading the window label while the policy lock is held, so a
  // window's own lock is always taken after this one.
  Authorization authorize(std::string_view key, const std::function<std::string()>& read_window_label,
                          std::string_view webview_label, const CallOrigin& origin) const;

  // A copy of everything the policy holds.
  PolicyTables tables() const;

 private:
  mutable std::mutex mutex_;
  PolicyTables tables_;
};

// Same as PermissionPolicy::compiled_in().
Result<PermissionPolicy> build_permission_policy();

}  // namespace orvalis
