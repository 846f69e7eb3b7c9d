#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/error.hpp"
#include "window/storage_context.hpp"

namespace orvalis {

// The shell's storage contexts, one per data directory, made on first use
// and kept until the shell ends, so they outlive every web view.
class StorageContexts {
 public:
  explicit StorageContexts(DownloadRegistry& downloads) : downloads_(downloads) {}

  // The context for `data_directory` (nullopt: the engine's default storage).
  // Only the first context made may accept automation.
  Result<StorageContext*> for_directory(const std::optional<std::string>& data_directory,
                                        const AutomationInfo& automation);

 private:
  // The engine default is keyed by the empty string, which no real directory has.
  DownloadRegistry& downloads_;
  std::map<std::string, std::unique_ptr<StorageContext>> contexts_;
  bool first_made_ = false;
};

}  // namespace orvalis
