#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace orvalis {

// Which downloads have received nothing for a while. Time is passed in, so
// that the rule can be checked without waiting for it.
class DownloadStallWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DownloadStallWatch(Clock::duration limit) : limit_(limit) {}

  // A download began, or received bytes, at `now`.
  void progressed(std::uint64_t id, Clock::time_point now) { last_[id] = now; }
  void forget(std::uint64_t id) { last_.erase(id); }
  // Starts every download's wait afresh (the watch begins to matter from now).
  void restart(Clock::time_point now);

  // The downloads whose last progress is `limit` or more before `now`.
  std::vector<std::uint64_t> stalled(Clock::time_point now) const;

 private:
  Clock::duration limit_;
  std::map<std::uint64_t, Clock::time_point> last_;
};

}  // namespace orvalis
