#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <variant>

#include "bridge/bridge_call.hpp"

namespace orvalis {

// A reply's content. JSON bodies are carried as JSON text.
struct OkJson {
  std::string text;
};
struct OkRaw {
  RawBytes bytes;
};
struct ErrorValue {
  nlohmann::json value;  // an error text is a JSON string
};
using BridgeReply = std::variant<OkJson, OkRaw, ErrorValue>;

// Where a settled reply goes (transport A: the HTTP response; transport B: an
// evaluated script or a channel). `deliver` is called exactly once, on the
// main thread. A sink whose document has gone drops the reply.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void deliver(BridgeReply reply) = 0;
  // The call's body could not be read or parsed: answered as the transport
  // answers a malformed call. Main thread.
  virtual void reject(std::string text) { deliver(ErrorValue{std::move(text)}); }
  // A wrong key: the call is never answered. Main thread.
  virtual void dropped() {}
  // The call did not run: it is not from the document it names, or that
  // document has gone. Main thread.
  virtual void withheld() {}
};

// The answer to one call: move-only, settled exactly once, from any thread.
// Settling off the main thread hands delivery to the main thread. A reply
// destroyed unsettled answers with an error, so no page waits for ever.
class Reply {
 public:
  Reply() = default;
  explicit Reply(std::unique_ptr<ReplySink> sink);
  Reply(Reply&&) noexcept;
  Reply& operator=(Reply&&) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  // Serialises `value`; a value that cannot be serialised (invalid UTF-8)
  // sends the serialisation failure's text to the error id instead.
  void ok(const nlohmann::json& value);
  void ok_raw(RawBytes bytes);
  void error(nlohmann::json value);
  void settle(BridgeReply reply);

  // True until settled (or for a default-constructed reply, never).
  explicit operator bool() const { return sink_ != nullptr; }

 private:
  std::unique_ptr<ReplySink> sink_;
};

}  // namespace orvalis
