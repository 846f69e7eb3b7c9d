/*
 * Reports downloads that have gone quiet: progress times kept per id are compared with a
 * caller-supplied now, without changing them.
 */
#include "window/downloads/download_stall_watch.hpp"

namespace orvalis {

void DownloadStallWatch::restart(Clock::time_point now) {
  for (auto& [id, last] : last_) last = now;
}

std::vector<std::uint64_t> DownloadStallWatch::stalled(Clock::time_point now) const {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, last] : last_)
    if (now - last >= limit_) ids.push_back(id);
  return ids;
}

}  // namespace orvalis
