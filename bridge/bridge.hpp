#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/bridge_call.hpp"
#include "bridge/call_decision.hpp"
#include "bridge/channel_cache.hpp"
#include "bridge/event_registry.hpp"
#include "bridge/event_sink.hpp"
#include "bridge/key_mismatch_reporter.hpp"
#include "bridge/module.hpp"
#include "bridge/permission_policy.hpp"
#include "bridge/reply.hpp"
#include "support/error.hpp"

namespace orvalis {

// One web view's top document as the bridge reaches it; implemented by the
// window layer. Main thread only.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // Evaluates `script` in the view's top document if that is still `document`.
  virtual void evaluate(DocumentId document, const std::string& script) = 0;
};

// What the bridge records of one document when it opens: where it is shown
// and the address it was committed at. These are the facts a call from it is
// classified and authorised by, never anything the page writes.
struct DocumentFacts {
  std::string window_label;
  std::string webview_label;
  std::string address;
};

// What became of a call.
enum class CallOutcome {
  kDropped,   // wrong key: never answered
  kWithheld,  // not from the document it names, or that document has gone: not run
  kAnswered,  // refused, dispatched or rejected: its sink is or will be answered
};

// The callback id of a channel a page created and passed in a payload as
// "__CHANNEL__:<id>".
std::optional<std::uint32_t> page_channel_id(const nlohmann::json& value);

// The shell side of the script bridge: the key, the policy, the modules, the
// channel-data cache and the event listeners. One per shell; each window gets
// a reference. Calls arrive and replies leave on the main thread; modules may
// settle from any thread.
class Bridge final : public EventSink {
 public:
  Bridge(std::string key, PermissionPolicy policy, int report_fd);
  ~Bridge() override;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Modules, in registration order. The shell's modules must come in the
  // order of the module table; names are unique.
  Result<void> register_module(std::unique_ptr<Module> module);
  // The application's command handler; without one every application command is declined.
  void set_application_commands(std::unique_ptr<Module> handler);
  Result<void> init_modules();

  // Handles one call that `document` sent, in order: compares the key (a
  // mismatch: one line on stderr, `sink->dropped()`); checks that the
  // document is open and, for a call that carries its page URL (transport
  // A's engine-set Origin), that the URL has the document's origin, else
  // `sink->withheld()` and nothing runs; a call without one (transport B)
  // counts as coming from the document's address, and is remote unless the
  // origin its message claims (`call.document_origin`) is that document's
  // too; classifies that URL and authorises the call; reads the body through `call.read_body` only for a
  // call that needs it (a local page's call that goes to dispatch and is not
  // the channel fetch; a failure goes to `sink->reject`); dispatches. The
  // reply goes to `sink`. Main thread.
  CallOutcome handle(BridgeCall call, DocumentId document, std::unique_ptr<ReplySink> sink);

  // Documents: opened at each committed top-level load, closed when replaced
  // or when the view goes. Main thread.
  // The bridge is the only record of documents: a view keeps just the id.
  DocumentId open_document(std::weak_ptr<ScriptHost> host, DocumentFacts facts);
  void close_document(DocumentId document);
  bool is_open(DocumentId document) const;
  // Evaluates into the document if it is still shown; from any thread.
  void evaluate_in(DocumentId document, std::string script);
  // Sends data through a channel of that document ("__CHANNEL__:<id>" when
  // `index` is set, else a callback channel); from any thread.
  void send_on_channel(DocumentId document, std::uint32_t callback_id, std::optional<std::uint32_t> index,
                       ChannelData data);

  ChannelCache& channels() { return channels_; }
  EventRegistry& events() { return events_; }

  // Events to page listeners.
  void emit(std::string_view window_label, std::string_view event, const nlohmann::json& payload) override;
  bool has_listener(std::string_view window_label, std::string_view event) const override;
  void emit_to_all(std::string_view event, const nlohmann::json& payload);
  void emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload);

 private:
  // The facts with the address's origin worked out once; shared, so a call
  // takes them out of the lock without copying.
  struct DocumentRecord {
    DocumentFacts facts;
    std::optional<std::string> origin;
  };
  struct OpenDocument {
    std::weak_ptr<ScriptHost> host;
    std::shared_ptr<const DocumentRecord> record;
  };
  struct CallSite {
    const DocumentFacts& facts;
    DocumentId document;
  };
  void dispatch(CallDecision route, BridgeCall call, const CallSite& site, Reply reply);
  void deliver_event(const Hearers& hearers, std::string_view event, const nlohmann::json& payload);
  Module* find_module(std::string_view name) const;

  const std::string key_;
  const PermissionPolicy policy_;
  KeyMismatchReporter mismatches_;
  std::vector<std::unique_ptr<Module>> modules_;
  std::size_t next_table_position_ = 0;
  std::unique_ptr<Module> application_;
  ChannelCache channels_;
  EventRegistry events_;
  mutable std::mutex documents_mutex_;
  std::map<DocumentId, OpenDocument> documents_;
  DocumentId next_document_ = 1;
};

}  // namespace orvalis
