#pragma once

#include <chrono>
#include <thread>

namespace orvalis::e2e {

using Clock = std::chrono::steady_clock;

// A point in time after which a wait gives up.
class Deadline {
 public:
  explicit Deadline(Clock::duration budget) : end_(Clock::now() + budget) {}
  bool expired() const { return Clock::now() >= end_; }
  Clock::duration remaining() const {
    auto left = end_ - Clock::now();
    return left > Clock::duration::zero() ? left : Clock::duration::zero();
  }

 private:
  Clock::time_point end_;
};

// Polls `condition` until it holds or the budget is spent; returns whether it
// held. The poll interval is short so that waits end promptly, not a delay.
template <typename Condition>
bool wait_until(Clock::duration budget, Condition&& condition,
                Clock::duration interval = std::chrono::milliseconds(20)) {
  Deadline deadline(budget);
  while (true) {
    if (condition()) return true;
    if (deadline.expired()) return false;
    std::this_thread::sleep_for(std::min(interval, deadline.remaining()));
  }
}

}  // namespace orvalis::e2e
