/*
 * Keeps page listeners in one flat list and answers, for an event name, which listener ids in
 * which documents hear it. The queries differ in the predicate they hand to collect, which does
 * the name comparison, the locking and the grouping by document. Their answers are copies, so a
 * listener removed just after a query can still be in its result.
 */
#include "bridge/event_registry.hpp"

#include <algorithm>

namespace orvalis {

nlohmann::json EventTarget::to_json() const {
  nlohmann::json out = {{"kind", kind}};
  if (kind != "Any") out["label"] = label;
  return out;
}

// A label sent along with "Any" is dropped, so parsed Any targets compare equal. Other kinds need
// a string label, but the kind itself is not checked against a list.
std::optional<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return std::nullopt;
  EventTarget target{kind->get<std::string>(), {}};
  if (target.kind == "Any") return target;
  auto label = value.find("label");
  if (label == value.end() || !label->is_string()) return std::nullopt;
  target.label = label->get<std::string>();
  return target;
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

std::uint32_t EventRegistry::add(DocumentId document, std::string window_label, std::string event,
                                 EventTarget target) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  listeners_.push_back({id, document, std::move(window_label), std::move(event), std::move(target)});
  return id;
}

bool EventRegistry::remove(DocumentId document, std::string_view event, std::uint32_t event_id) {
  std::lock_guard lock(mutex_);
  // The right id with another event name removes nothing and gives false.
  return std::erase_if(listeners_, [&](const Listener& l) {
           return l.id == event_id && l.document == document && l.event == event;
         }) > 0;
}

void EventRegistry::drop_document(DocumentId document) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.document == document; });
}

template <typename Match>
Hearers EventRegistry::collect(std::string_view event, Match&& match) const {
  // The predicate runs with this non-recursive mutex held, so it must not call back into the
  // registry. Documents without a match get no entry, which lets has_window_listener test for an
  // empty map.
  std::lock_guard lock(mutex_);
  Hearers out;
  for (const Listener& l : listeners_)
    if (l.event == event && match(l)) out[l.document].push_back(l.id);
  return out;
}

Hearers EventRegistry::to_all(std::string_view event) const {
  return collect(event, [](const Listener&) { return true; });
}

Hearers EventRegistry::to_target(std::string_view event, const EventTarget& target) const {
  return collect(event, [&](const Listener& l) {
    // A target {Window, "main"} reaches listeners for {AnyLabel, "main"} but not for {Webview,
    // "main"}.
    if (l.target.kind == "Any" || l.target == target) return true;
    // A listener for a label hears whatever kind carries it, and the reverse.
    return (l.target.kind == "AnyLabel" || target.kind == "AnyLabel") && l.target.label == target.label;
  });
}

Hearers EventRegistry::of_window(std::string_view window_label, std::string_view event) const {
  return collect(event, [&](const Listener& l) {
    // The target's kind is not compared with the window's: a {Webview, "main"} listener in window
    // "main" passes too.
    return l.window_label == window_label && (l.target.kind == "Any" || l.target.label == window_label);
  });
}

bool EventRegistry::has_window_listener(std::string_view window_label, std::string_view event) const {
  return !of_window(window_label, event).empty();
}

}  // namespace orvalis
