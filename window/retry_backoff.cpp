/*
 * Doubles each wait up to a cap: 5 s and 60 s give 5, 10, 20, 40, 60, 60.
 */
#include "window/retry_backoff.hpp"

#include <algorithm>

namespace orvalis {

RetryBackoff::Duration RetryBackoff::take() {
  const Duration wait = std::min(next_, longest_);
  next_ = std::min(next_ * 2, longest_);
  return wait;
}

}  // namespace orvalis
