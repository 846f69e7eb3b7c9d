/*
 * Looks the directory up in a map and makes its context on a miss; a failed creation stores
 * nothing, so the next call tries again.
 */
#include "window/storage_contexts.hpp"

namespace orvalis {

Result<StorageContext*> StorageContexts::for_directory(const std::optional<std::string>& data_directory,
                                                       const AutomationInfo& automation) {
  const std::string key = data_directory.value_or("");
  if (auto it = contexts_.find(key); it != contexts_.end()) return it->second.get();
  AutomationInfo effective = automation;
  // Only the first creation attempted can keep allowed, even if it fails.
  effective.allowed = automation.allowed && !first_made_;
  first_made_ = true;
  auto made = StorageContext::create(data_directory, effective, downloads_);
  if (!made) return std::unexpected(made.error());
  return contexts_.emplace(key, std::move(*made)).first->second.get();
}

}  // namespace orvalis
