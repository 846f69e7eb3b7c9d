#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace orvalis {

// How many times a page may be brought back after its web process died: at
// most `limit` reloads within any `window` of time, so that a page which
// kills its renderer again and again is not reloaded in a loop. Time is
// passed in, so that the rule can be checked without waiting for it.
class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  ReloadBudget(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

  // Whether one more reload may happen at `now`; a granted one is counted.
  bool take(Clock::time_point now);

  std::size_t limit() const { return limit_; }
  Clock::duration window() const { return window_; }

 private:
  std::size_t limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> granted_;  // oldest first
};

}  // namespace orvalis
