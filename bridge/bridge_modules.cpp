/*
 * Builds two command modules as tables that map a command name to a handler. An event handler
 * checks its payload members first, answers with an error at the first bad one, and only then
 * touches the bridge's listeners or emits. The channel handler reads an id from the request
 * headers, takes the stored data for the calling document and settles the reply with it. The
 * handlers hold the bridge by reference, so it has to outlive the modules.
 */
#include "bridge/bridge_modules.hpp"

#include "bridge/bridge.hpp"
#include "bridge/command_catalog.hpp"
#include "bridge/reply_forms.hpp"
#include "bridge/table_module.hpp"
#include "bridge/transport_a.hpp"

namespace orvalis {
namespace {

using nlohmann::json;

// The named member of a JSON object payload, or null.
const json& member(const Invocation& call, const char* name) {
  // The result refers either to this shared null or into the call's own payload, so it is good
  // only while the call lives. A raw-bytes payload reads as having no members, so event names and
  // integer arguments fail their type check.
  static const json kNull;
  const auto* payload = std::get_if<json>(&call.payload);
  if (!payload || !payload->is_object()) return kNull;
  auto it = payload->find(name);
  return it == payload->end() ? kNull : *it;
}

std::string invalid_args(const Invocation& call, const char* name, const char* what) {
  return "invalid args `" + std::string(name) + "` for command `" + call.command + "`: " + what;
}

// The event name of a payload, checked; empty with the error already answered.
std::string event_name(Invocation& call) {
  const json& event = member(call, "event");
  if (!event.is_string() || !is_valid_event_name(event.get<std::string>())) {
    call.reply.error(invalid_args(call, "event",
                                  "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
    return {};
  }
  return event.get<std::string>();
}

std::optional<std::uint32_t> u32_member(const Invocation& call, const char* name) {
  const json& value = member(call, name);
  // An unsigned JSON value above the signed 64-bit range turns negative in the conversion and is
  // refused by the first bound. 4294967295 passes, 4294967296 does not, and 3.0 fails earlier
  // because it is stored as a float.
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 0xFFFFFFFFll)
    return std::nullopt;
  return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

TableModule::Table event_commands(Bridge& bridge) {
  TableModule::Table table;
  table["listen"] = [&bridge](Invocation& call) {
    const std::string event = event_name(call);
    if (event.empty()) return;
    auto target = EventTarget::from_json(member(call, "target"));
    if (!target) return call.reply.error(invalid_args(call, "target", "expected {kind, label}"));
    auto handler = u32_member(call, "handler");
    if (!handler) return call.reply.error(invalid_args(call, "handler", "expected a callback id"));
    if (!bridge.is_open(call.document)) return call.reply.error("the calling document is gone");
    // Registration comes before the script because the script needs the id it returns; the reply
    // gives the page that same id for a later unlisten.
    const std::uint32_t id = bridge.events().add(call.document, call.window_label, event, *target);
    bridge.evaluate_in(call.document, listen_script(event, id, target->to_json().dump(), *handler));
    call.reply.ok(id);
  };
  table["unlisten"] = [&bridge](Invocation& call) {
    const std::string event = event_name(call);
    if (event.empty()) return;
    auto id = u32_member(call, "eventId");
    if (!id) return call.reply.error(invalid_args(call, "eventId", "expected an event id"));
    // When nothing was removed the page gets no script, but the reply is still ok, so a repeated
    // unlisten is not an error.
    if (bridge.events().remove(call.document, event, *id))
      bridge.evaluate_in(call.document, unlisten_script(event, *id));
    call.reply.ok(nullptr);
  };
  table["emit"] = [&bridge](Invocation& call) {
    const std::string event = event_name(call);
    if (event.empty()) return;
    bridge.emit_to_all(event, member(call, "payload"));
    call.reply.ok(nullptr);
  };
  table["emit_to"] = [&bridge](Invocation& call) {
    const std::string event = event_name(call);
    if (event.empty()) return;
    auto target = EventTarget::from_json(member(call, "target"));
    if (!target) return call.reply.error(invalid_args(call, "target", "expected {kind, label}"));
    bridge.emit_to(*target, event, member(call, "payload"));
    call.reply.ok(nullptr);
  };
  return table;
}

}  // namespace

std::unique_ptr<Module> make_event_module(Bridge& bridge) {
  return std::make_unique<TableModule>(std::string(module_name(ShellModule::kEvent)), event_commands(bridge));
}

std::unique_ptr<Module> make_channel_module(Bridge& bridge) {
  TableModule::Table table;
  table[std::string(kChannelFetchName)] = [&bridge](Invocation& call) {
    auto header = find_header(call.headers, "Shell-Channel-Id");
    auto id = header ? parse_u32(*header) : std::nullopt;
    if (!id) return call.reply.error("missing channel id header");
    // Taking removes the entry, so a second fetch of the same id answers "data not found", as does
    // an id owned by another document.
    auto data = bridge.channels().take(call.document, *id);
    if (!data) return call.reply.error("data not found");
    if (auto* json_text = std::get_if<OkJson>(&*data)) return call.reply.settle(std::move(*json_text));
    call.reply.settle(std::move(std::get<OkRaw>(*data)));
  };
  return std::make_unique<TableModule>(std::string(kChannelModuleName), std::move(table));
}

}  // namespace orvalis
