#include "bridge/message_queue.hpp"

#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "bridge/message_transport.hpp"
#include "bridge/transport_b.hpp"
#include "support/main_thread.hpp"

namespace orvalis {

namespace {

std::string_view view_of(const GBytesPtr& bytes) {
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string_view(data ? data : "", size);
}

}  // namespace

struct MessageQueue::State {
  struct Message {
    DocumentId document = 0;
    GBytesPtr text;                                                 // released once checked
    std::optional<std::expected<MessageCall, std::string>> parsed;  // set once checked
  };

  std::mutex mutex;
  Bridge* bridge = nullptr;       // null once the queue is gone
  std::deque<Message> messages;   // in arrival order, checked or not
  std::size_t next_to_check = 0;  // messages[0, next_to_check) are checked
  bool checking = false;          // a checker thread runs

  // The checker: checks messages in order until none is left unchecked.
  static void check_all(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    while (state->next_to_check < state->messages.size()) {
      // Taken out: the checked document keeps no reference to the text,
      // which is freed here rather than on the main thread.
      GBytesPtr owned = std::move(state->messages[state->next_to_check].text);
      lock.unlock();
      auto parsed = parse_script_message(view_of(owned));
      owned.reset();
      lock.lock();
      // The deque only grows at its end and shrinks at its front while
      // checked messages are handed out, and this one is not checked yet.
      state->messages[state->next_to_check].parsed = std::move(parsed);
      ++state->next_to_check;
      post_to_main([state] { state->hand_out(); });
    }
    state->checking = false;
  }

  // Main thread: the checked messages at the front go to the bridge, in order.
  void hand_out() {
    while (true) {
      Message message;
      {
        std::lock_guard lock(mutex);
        if (!bridge || messages.empty() || !messages.front().parsed) return;
        message = std::move(messages.front());
        messages.pop_front();
        --next_to_check;
      }
      handle_parsed_message(*bridge, message.document, std::move(*message.parsed));
    }
  }
};

MessageQueue::MessageQueue(Bridge& bridge) : state_(std::make_shared<State>()) { state_->bridge = &bridge; }

MessageQueue::~MessageQueue() {
  std::lock_guard lock(state_->mutex);
  state_->bridge = nullptr;
}

void MessageQueue::receive(DocumentId document, GBytesPtr text) {
  std::unique_lock lock(state_->mutex);
  if (state_->messages.empty() && view_of(text).size() < kOffThreadMessageBytes) {
    lock.unlock();
    handle_script_message(*state_->bridge, document, view_of(text));
    return;
  }
  state_->messages.push_back(State::Message{document, std::move(text), std::nullopt});
  if (state_->checking) return;
  try {
    // The thread holds the state: a queue destroyed meanwhile only stops
    // the hand-out.
    std::thread([state = state_] { State::check_all(state); }).detach();
    state_->checking = true;
  } catch (const std::system_error&) {
    // No thread: check here, in order, as if it had run.
    lock.unlock();
    State::check_all(state_);
  }
}

}  // namespace orvalis
