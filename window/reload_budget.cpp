/*
 * Grants reloads in a sliding window: a grant exactly `window_` old no longer counts, and refusals
 * are not recorded.
 */
#include "window/reload_budget.hpp"

namespace orvalis {

bool ReloadBudget::take(Clock::time_point now) {
  while (!granted_.empty() && now - granted_.front() >= window_) granted_.pop_front();
  if (granted_.size() >= limit_) return false;
  granted_.push_back(now);
  return true;
}

}  // namespace orvalis
