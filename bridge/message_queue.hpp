#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "bridge/bridge.hpp"
#include "support/glib_ptr.hpp"

namespace orvalis {

// Transport B's messages of one view, handled in arrival order. A text of
// kOffThreadMessageBytes or more is checked and its envelope read on a
// thread of its own, so that the main thread's share of a huge message (a
// flood's) stays small; while one is there, every later message waits
// behind it and goes the same way. Parse errors, the key check and the
// replies stay what handle_script_message gives, in the same order.
class MessageQueue {
 public:
  static constexpr std::size_t kOffThreadMessageBytes = std::size_t{4} << 20;

  explicit MessageQueue(Bridge& bridge);
  // Messages still being checked are dropped.
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Main thread: a message posted while `document` was shown.
  void receive(DocumentId document, GBytesPtr text);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orvalis
