/*
 * Each way of ending a reply, including its destruction or being assigned over, goes through
 * settle, which gives up the sink and delivers at once on the main thread or through a posted
 * closure from any other.
 */
#include "bridge/reply.hpp"

#include <glib.h>

#include <utility>

#include "bridge/json_input.hpp"
#include "support/main_thread.hpp"

namespace orvalis {

namespace {

// The main thread is the one running the default main context's loop.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

constexpr const char* kUnsettled = "the command ended without a reply";

}  // namespace

Reply::Reply(std::unique_ptr<ReplySink> sink) : sink_(std::move(sink)) {}

Reply::Reply(Reply&& other) noexcept : sink_(std::move(other.sink_)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    if (sink_) settle(ErrorValue{kUnsettled});
    sink_ = std::move(other.sink_);
  }
  return *this;
}

Reply::~Reply() {
  if (sink_) settle(ErrorValue{kUnsettled});
}

void Reply::ok(const nlohmann::json& value) {
  std::string text;
  try {
    text = write_json(value);
  } catch (const nlohmann::json::exception& e) {
    settle(ErrorValue{std::string(e.what())});
    return;
  }
  settle(OkJson{std::move(text)});
}

void Reply::ok_raw(RawBytes bytes) { settle(OkRaw{std::move(bytes)}); }

void Reply::error(nlohmann::json value) { settle(ErrorValue{std::move(value)}); }

void Reply::settle(BridgeReply reply) {
  // The sink is taken before delivery, so a second settle finds none and returns, and the
  // destructor has nothing left to answer.
  std::unique_ptr<ReplySink> sink = std::move(sink_);
  if (!sink) return;
  if (on_main_thread()) {
    sink->deliver(std::move(reply));
    return;
  }
  // std::function needs copyable captures.
  std::shared_ptr<ReplySink> shared(std::move(sink));
  // The lambda's captures are const, so the reply sits behind a pointer that lets it be moved out;
  // the closure can deliver it only once.
  auto held = std::make_shared<BridgeReply>(std::move(reply));
  post_to_main([shared, held] { shared->deliver(std::move(*held)); });
}

}  // namespace orvalis
