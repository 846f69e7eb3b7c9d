/*
 * Takes a page's call from key check to handler and carries scripts back to the page. handle
 * compares the key, finds the document's record, settles where the call came from, asks the
 * policy, reads the body if needed and passes the call to dispatch, which picks a module or the
 * application handler. Replies leave through the call's sink, while events and channel data become
 * scripts that go through evaluate_in. The mutex guards the document table; scripts from other
 * threads are posted to the main thread before they touch a host.
 */
#include "bridge/bridge.hpp"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "bridge/command_catalog.hpp"
#include "bridge/json_input.hpp"
#include "bridge/reply_forms.hpp"
#include "bridge/transport_a.hpp"
#include "support/main_thread.hpp"
#include "support/uri_parts.hpp"

namespace orvalis {
namespace {

// Tests ownership of the default main context, not a thread id: while no thread holds the context
// this is false, and scripts are posted instead of run.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// A shell module's place in the registration order; -1 for any other module.
std::ptrdiff_t table_position(std::string_view name) {
  const auto module = shell_module_named(name);
  return module ? static_cast<std::ptrdiff_t>(*module) : -1;
}

}  // namespace

std::optional<std::uint32_t> page_channel_id(const nlohmann::json& value) {
  constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(kPrefix)) return std::nullopt;
  // The text after the prefix has to be a 32-bit number: "__CHANNEL__:42" gives 42.
  return parse_u32(std::string_view(text).substr(kPrefix.size()));
}

Bridge::Bridge(std::string key, PermissionPolicy policy, int report_fd)
    : key_(std::move(key)), policy_(std::move(policy)), mismatches_(report_fd) {}

Bridge::~Bridge() = default;

Result<void> Bridge::register_module(std::unique_ptr<Module> module) {
  const std::string_view name = module->name();
  if (find_module(name)) return fail("a module named `" + std::string(name) + "` is already registered");
  if (const auto position = table_position(name); position >= 0) {
    // Gaps are allowed, going back is not: after position 2 the next must be 3 or more, so
    // position 1 is refused. Modules outside the table have -1 and may come at any point.
    if (static_cast<std::size_t>(position) < next_table_position_)
      return fail("module `" + std::string(name) + "` registered out of the module table's order");
    next_table_position_ = static_cast<std::size_t>(position) + 1;
  }
  modules_.push_back(std::move(module));
  return {};
}

void Bridge::set_application_commands(std::unique_ptr<Module> handler) { application_ = std::move(handler); }

Result<void> Bridge::init_modules() {
  for (auto& module : modules_) {
    if (auto ok = module->init(); !ok) return fail(std::string(module->name()) + ": " + ok.error().message);
  }
  return {};
}

Module* Bridge::find_module(std::string_view name) const {
  for (const auto& module : modules_)
    if (module->name() == name) return module.get();
  return nullptr;
}

CallOutcome Bridge::handle(BridgeCall call, DocumentId document, std::unique_ptr<ReplySink> sink) {
  if (call.key != key_) {
    mismatches_.report();
    sink->dropped();
    return CallOutcome::kDropped;
  }
  // A call whose answer could reach no page never runs (a transport-A call
  // from another origin than the document's would otherwise run here and
  // again when the page retries it over messages).
  std::shared_ptr<const DocumentRecord> known;
  {
    std::lock_guard lock(documents_mutex_);
    // The shared pointer keeps the record alive after the lock is released, even if a handler
    // closes this document while the call runs; facts below refers into it.
    if (auto it = documents_.find(document); it != documents_.end()) known = it->second.record;
  }
  // An opaque origin (no host) equals none.
  if (!known || (!call.page_url.empty() && (!known->origin || origin_of(call.page_url) != known->origin))) {
    sink->withheld();
    return CallOutcome::kWithheld;
  }
  const DocumentFacts& facts = known->facts;
  // Must be read before the next line fills in the address, since an empty page URL is what marks
  // a transport-B call.
  const bool from_message = call.page_url.empty();
  if (from_message) call.page_url = facts.address;

  CallOrigin origin = classify_origin(call.page_url);
  // A message names no sender: a navigating page's late retries can arrive
  // once the next document has committed. It is local only when the bridge
  // of the document it came from says that document had this one's origin.
  if (from_message && is_local(origin) &&
      (!known->origin || !call.document_origin || *call.document_origin != *known->origin))
    origin = RemoteOrigin{call.page_url};
  // Decided before the body is read, so a refused or remote call costs no body parsing.
  CallDecision route = decide_call(policy_, call.command, facts.window_label, facts.webview_label, origin);
  const bool needs_body =
      !std::holds_alternative<Refuse>(route) && is_local(origin) && call.command != kChannelFetchCommand;
  if (auto read_body = std::exchange(call.read_body, nullptr); read_body && needs_body) {
    auto body = read_body();
    if (!body) {
      sink->reject(std::move(body.error()));
      return CallOutcome::kAnswered;
    }
    call.body = std::move(*body);
  }
  dispatch(std::move(route), std::move(call), CallSite{facts, document}, Reply(std::move(sink)));
  return CallOutcome::kAnswered;
}

void Bridge::dispatch(CallDecision route, BridgeCall call, const CallSite& site, Reply reply) {
  if (auto* refused = std::get_if<Refuse>(&route)) {
    reply.error(refused->message);
    return;
  }
  Invocation invocation;
  invocation.payload = std::move(call.body);
  invocation.headers = std::move(call.headers);
  invocation.window_label = site.facts.window_label;
  invocation.webview_label = site.facts.webview_label;
  invocation.document = site.document;
  invocation.reply = std::move(reply);

  Module* target = nullptr;
  std::string declined;
  if (auto* to_module = std::get_if<ModuleDispatch>(&route)) {
    target = find_module(to_module->module_name);
    if (!target) {
      invocation.reply.error("plugin " + to_module->module_name + " not found");
      return;
    }
    invocation.command = to_module->command_name;
    invocation.entries = std::move(to_module->entries);
    declined = "Command " + to_module->command_name + " not found";
  } else {
    auto& to_app = std::get<AppDispatch>(route);
    // Null when no application handler was set; the call then ends as declined below.
    target = application_.get();
    invocation.command = to_app.command;
    invocation.entries = std::move(to_app.entries);
    declined = "Command " + to_app.command + " not found";
  }

  bool accepted = false;
  try {
    // A false result means the handler does not know the command. It must then leave the reply
    // unused, because the declined error is sent through it.
    accepted = target && target->handle(invocation);
  } catch (const std::exception& e) {
    // A handler that throws still answers, if it has not moved its reply away.
    invocation.reply.error(std::string(e.what()));
    return;
  }
  if (!accepted) invocation.reply.error(declined);
}

DocumentId Bridge::open_document(std::weak_ptr<ScriptHost> host, DocumentFacts facts) {
  auto origin = origin_of(facts.address);
  auto record = std::make_shared<const DocumentRecord>(DocumentRecord{std::move(facts), std::move(origin)});
  std::lock_guard lock(documents_mutex_);
  // Ids count up from 1 and are not reused, so a late script for a closed document cannot reach
  // the one that replaced it.
  const DocumentId id = next_document_++;
  documents_.emplace(id, OpenDocument{std::move(host), std::move(record)});
  return id;
}

void Bridge::close_document(DocumentId document) {
  {
    std::lock_guard lock(documents_mutex_);
    // Erasing comes first so that is_open is already false during the cleanup, and a second close
    // returns here. The lock ends with this block: the mutex is not recursive, so a document_gone
    // that called is_open under it would deadlock.
    if (documents_.erase(document) == 0) return;
  }
  channels_.drop_document(document);
  events_.drop_document(document);
  for (auto& module : modules_) module->document_gone(document);
  if (application_) application_->document_gone(document);
}

bool Bridge::is_open(DocumentId document) const {
  std::lock_guard lock(documents_mutex_);
  return documents_.contains(document);
}

void Bridge::evaluate_in(DocumentId document, std::string script) {
  if (!on_main_thread()) {
    auto held = std::make_shared<std::string>(std::move(script));
    // The task holds the bridge as a bare pointer, so the bridge must outlive what it posts. When
    // the task runs, the document is looked up again and may have closed by then.
    post_to_main([this, document, held] { evaluate_in(document, std::move(*held)); });
    return;
  }
  std::shared_ptr<ScriptHost> host;
  {
    std::lock_guard lock(documents_mutex_);
    auto it = documents_.find(document);
    if (it == documents_.end()) return;
    // Only the pointer is taken under the lock; evaluate runs after its release, so a host can
    // call back into the bridge.
    host = it->second.host.lock();
  }
  if (host) host->evaluate(document, script);
}

void Bridge::send_on_channel(DocumentId document, std::uint32_t callback_id, std::optional<std::uint32_t> index,
                             ChannelData data) {
  if (!on_main_thread()) {
    auto held = std::make_shared<ChannelData>(std::move(data));
    post_to_main([=, this] { send_on_channel(document, callback_id, index, std::move(*held)); });
    return;
  }
  // Checked before the data can enter the cache: close_document has already dropped a closed
  // document's entries, and anything stored later would stay.
  if (!is_open(document)) return;
  auto store = [&](ChannelData stored) { return channels_.store(document, std::move(stored)); };
  evaluate_in(document, channel_script(std::move(data), callback_id, index, store));
}

void Bridge::deliver_event(const Hearers& hearers, std::string_view event, const nlohmann::json& payload) {
  if (hearers.empty()) return;
  // The payload is turned into JSON once and shared by the scripts, one per document, each with
  // that document's listener ids.
  const std::string payload_json = dump_lossy(payload);
  for (const auto& [document, ids] : hearers) evaluate_in(document, event_script(event, payload_json, ids));
}

void Bridge::emit(std::string_view window_label, std::string_view event, const nlohmann::json& payload) {
  deliver_event(events_.of_window(window_label, event), event, payload);
}

bool Bridge::has_listener(std::string_view window_label, std::string_view event) const {
  return events_.has_window_listener(window_label, event);
}

void Bridge::emit_to_all(std::string_view event, const nlohmann::json& payload) {
  deliver_event(events_.to_all(event), event, payload);
}

void Bridge::emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload) {
  deliver_event(events_.to_target(event, target), event, payload);
}

}  // namespace orvalis
