#include "bridge/permission_policy.hpp"

#include "bridge/permission_grant.hpp"

#include <utility>

namespace orvalis {

PermissionPolicy::PermissionPolicy(PolicyTables tables) : tables_(std::move(tables)) {}

PermissionPolicy::PermissionPolicy(const PermissionPolicy& other) : tables_(other.tables()) {}

PermissionPolicy::PermissionPolicy(PermissionPolicy&& other) {
  const std::lock_guard lock(other.mutex_);
  tables_ = std::move(other.tables_);
}

PermissionPolicy& PermissionPolicy::operator=(const PermissionPolicy& other) {
  if (this != &other) {
    const std::scoped_lock lock(mutex_, other.mutex_);
    tables_ = other.tables_;
  }
  return *this;
}

PermissionPolicy& PermissionPolicy::operator=(PermissionPolicy&& other) {
  if (this != &other) {
    const std::scoped_lock lock(mutex_, other.mutex_);
    tables_ = std::move(other.tables_);
  }
  return *this;
}

Result<PermissionPolicy> PermissionPolicy::compiled_in() {
  auto tables = expand_grants(build_manifests(), {application_grant()});
  if (!tables) return std::unexpected(tables.error());
  return PermissionPolicy(std::move(*tables));
}

PermissionPolicy::Authorization PermissionPolicy::authorize(std::string_view key, std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const CallOrigin& origin) const {
  const std::lock_guard lock(mutex_);
  return Authorization{authorize_call(tables_, key, window_label, webview_label, origin),
                       tables_.checks_app_commands};
}

PermissionPolicy::Authorization PermissionPolicy::authorize(std::string_view key,
                                                            const std::function<std::string()>& read_window_label,
                                                            std::string_view webview_label,
                                                            const CallOrigin& origin) const {
  const std::lock_guard lock(mutex_);
  const std::string window_label = read_window_label();
  return Authorization{authorize_call(tables_, key, window_label, webview_label, origin),
                       tables_.checks_app_commands};
}

PolicyTables PermissionPolicy::tables() const {
  const std::lock_guard lock(mutex_);
  return tables_;
}

Result<PermissionPolicy> build_permission_policy() { return PermissionPolicy::compiled_in(); }

}  // namespace orvalis
