#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

// Where a call came from, from facts the shell owns.
struct CallSite {
  std::string window_label;
  std::string webview_label;
  DocumentId document = 0;  // 0: no document the bridge knows
};

// A call with a wrong key: never answered.
struct CallDropped {};
// A call past the key check and authorisation, with where it goes.
struct CallAdmitted {
  CallDecision route;
  // Whether dispatch needs the call's body: only a local page's calls that go
  // to a module or command other than the channel fetch.
  bool needs_body = false;
};
using Admission = std::variant<CallDropped, CallAdmitted>;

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

  // Call handling, in order: classify the page URL, compare the key, authorise.
  Admission admit(const BridgeCall& call, const CallSite& site);
  // Dispatch of an admitted call; answers refusals and "not found" itself.
  void dispatch(CallDecision route, BridgeCall call, const CallSite& site, Reply reply);
  // Both, for a call whose body is at hand. `make_reply` runs only for a call
  // that will be answered; returns false for a dropped call.
  bool handle(BridgeCall call, const CallSite& site, const std::function<Reply()>& make_reply);
  // Transport B: a text message from the document `site.document`, whose address is `page_url`.
  void handle_message(std::string_view text, std::string page_url, const CallSite& site);

  // Documents: opened at each committed top-level load, closed when replaced
  // or when the view goes. Main thread.
  DocumentId open_document(std::weak_ptr<ScriptHost> host, std::string window_label);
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
  struct OpenDocument {
    std::weak_ptr<ScriptHost> host;
    std::string window_label;
  };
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
