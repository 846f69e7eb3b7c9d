#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace orvalis {

// Where windows raise their events ("shell://resize", "shell://destroyed"…).
// The bridge implements it by delivering each event to the page listeners of
// that window.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view window_label, std::string_view event, const nlohmann::json& payload) = 0;
  // Whether a page of that window listens for the event (a close-requested
  // listener holds the close).
  virtual bool has_listener(std::string_view window_label, std::string_view event) const = 0;
};

}  // namespace orvalis
