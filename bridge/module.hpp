#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_call.hpp"
#include "bridge/permission_policy.hpp"
#include "bridge/reply.hpp"
#include "support/error.hpp"

namespace orvalis {

// Identifies one document shown in one web view: a process-wide counter,
// new for every top-level document (navigation, reload). Replies, events and
// per-document objects are keyed by it.
using DocumentId = std::uint64_t;

// One call handed to a module once the bridge has checked and authorised it.
struct Invocation {
  std::string command;  // the command name inside the module ("inner_size")
  CallBody payload;
  HeaderList headers;
  std::vector<GrantEntry> entries;  // what authorisation returned
  std::string window_label;         // the calling window
  std::string webview_label;        // the calling web view
  DocumentId document = 0;          // the calling document
  Reply reply;                      // settle exactly once, now or later
};

// A command module of the shell. Modules are registered in a fixed order;
// that order is also the order of their initialisation and of the search
// for a call's module.
class Module {
 public:
  virtual ~Module() = default;
  virtual std::string_view name() const = 0;
  // Runs once, in registration order, while the shell is built.
  virtual Result<void> init() { return {}; }
  // Accepts the call (returns true and settles `invocation.reply`, now or
  // later) or declines it (returns false and leaves the reply untouched; the
  // bridge then answers "Command <name> not found").
  virtual bool handle(Invocation& invocation) = 0;
  // A document is gone (navigated away, reloaded, its view destroyed): drop
  // what belongs to it.
  virtual void document_gone(DocumentId) {}
};

}  // namespace orvalis
