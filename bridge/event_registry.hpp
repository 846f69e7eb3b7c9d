#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/module.hpp"

namespace orvalis {

// Whom a listener listens for: {kind: "Any"}, or a kind with a label
// ("Window", "Webview", "AnyLabel"…).
struct EventTarget {
  std::string kind;
  std::string label;
  bool operator==(const EventTarget&) const = default;
  nlohmann::json to_json() const;
  // Parses {kind, label?}; nothing for anything else.
  static std::optional<EventTarget> from_json(const nlohmann::json& value);
};

// Listener ids per document that hear one event.
using Hearers = std::map<DocumentId, std::vector<std::uint32_t>>;

// The page listeners of every document, by the window and web view that
// hold the document. Any thread; one lock.
class EventRegistry {
 public:
  // Records a listener and returns its event id (a per-registry counter).
  std::uint32_t add(DocumentId document, std::string window_label, std::string event, EventTarget target);
  // Removes the listener if that document registered it.
  bool remove(DocumentId document, std::string_view event, std::uint32_t event_id);
  void drop_document(DocumentId document);

  // Emitted to everyone: every listener of the event.
  Hearers to_all(std::string_view event) const;
  // Emitted to a target: listeners for Any, or for that target.
  Hearers to_target(std::string_view event, const EventTarget& target) const;
  // Raised by a window: listeners of documents in that window whose target
  // is Any or names that window.
  Hearers of_window(std::string_view window_label, std::string_view event) const;
  bool has_window_listener(std::string_view window_label, std::string_view event) const;

 private:
  struct Listener {
    std::uint32_t id;
    DocumentId document;
    std::string window_label;
    std::string event;
    EventTarget target;
  };
  template <typename Match>
  Hearers collect(std::string_view event, Match&& match) const;

  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

// Event names a page may use: alphanumerics, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace orvalis
