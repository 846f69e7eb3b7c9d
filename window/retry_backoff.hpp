#pragma once

#include <chrono>

namespace orvalis {

// The waits between automatic retries of a failed load: `first`, doubling
// each time, never more than `longest`. Plain values, so the rule can be
// checked without a clock.
class RetryBackoff {
 public:
  using Duration = std::chrono::milliseconds;

  RetryBackoff(Duration first, Duration longest) : first_(first), longest_(longest), next_(first) {}

  // The wait before the next retry; the one after it grows.
  Duration take();
  // Back to the first wait (another address failed, or a load succeeded).
  void reset() { next_ = first_; }

 private:
  Duration first_;
  Duration longest_;
  Duration next_;
};

}  // namespace orvalis
