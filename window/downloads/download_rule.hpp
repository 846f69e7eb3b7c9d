#pragma once

#include <webkit2/webkit2.h>

#include "support/signal_connection.hpp"
#include "window/downloads/download_registry.hpp"

namespace orvalis {

// Accepts every download that a view of one storage context starts and hands
// it to the process's DownloadRegistry, which saves it in the user's download
// folder. Owned by the storage context, so it outlives the views that start
// downloads; the registry outlives both.
class DownloadRule {
 public:
  DownloadRule(WebKitWebContext* context, DownloadRegistry& registry);

 private:
  SignalConnection started_;
};

}  // namespace orvalis
