/*
 * Turns replies, channel data and events into JavaScript text for a page to evaluate. JSON is
 * spliced in as source code, so callback_data chooses between a plain literal and a JSON.parse
 * call. message_reply_script picks the error or the success callback and passes direct objects,
 * arrays and bytes on to channel_script, which writes small data inline and gives the rest to the
 * store. A script for stored data carries only an id, with which the page fetches the content by a
 * second command.
 */
#include "bridge/reply_forms.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "bridge/call_decision.hpp"
#include "bridge/json_input.hpp"

namespace orvalis {
namespace {

constexpr std::string_view kInternals = "window.__SHELL_INTERNALS__";
constexpr std::string_view kListenersFunction = "__internal_unstable_listeners_function_id__";
constexpr std::string_view kListenersObject = "__internal_unstable_listeners_object_id__";

// Looks at the first byte only, so text that starts with whitespace counts as neither.
bool is_object_or_array(std::string_view json_text) {
  return !json_text.empty() && (json_text.front() == '{' || json_text.front() == '[');
}

// In a script literal a "__proto__" key (also written with escapes) sets the
// object's prototype instead of making a member, so the page would get other
// data than JSON.parse gives; such text goes in the JSON.parse form.
bool may_hold_proto_key(std::string_view json_text) {
  return json_text.find("__proto__") != std::string_view::npos || json_text.find("\\u") != std::string_view::npos;
}

std::string json_string(std::string_view text) { return dump_lossy(nlohmann::json(std::string(text))); }

// A JSON string's contents written between single quotes.
std::string single_quoted(std::string_view text) {
  const std::string encoded = json_string(text);
  std::string out = "'";
  // The outer double quotes are dropped. JSON's own escapes mean the same between single quotes,
  // so only the single quote needs a backslash: it's becomes 'it\'s'.
  for (char c : std::string_view(encoded).substr(1, encoded.size() - 2)) {
    if (c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// The result is a JavaScript expression, not JSON: data "5" with index 2 gives {message: 5, index:
// 2}. The data must already be valid source, since it is not escaped here.
std::string wrap(std::string_view data, std::optional<std::uint32_t> index) {
  if (!index) return std::string(data);
  return "{message: " + std::string(data) + ", index: " + std::to_string(*index) + "}";
}

}  // namespace

std::string callback_script(std::uint32_t id, std::string_view data) {
  std::string out(kInternals);
  out += ".runCallback(";
  out += std::to_string(id);
  out += ", ";
  out += data;
  out += ")";
  return out;
}

// Positions of the backslashes and single quotes of a text, in order; each
// kind found with memchr, so a long run without any is one fast scan.
class EscapeScan {
 public:
  explicit EscapeScan(std::string_view text) : text_(text), backslash_(text.find('\\')), quote_(text.find('\'')) {}
  std::size_t next() {
    // npos is the largest size_t, so min prefers a kind that still has a match and gives npos only
    // when both have run out.
    const std::size_t at = std::min(backslash_, quote_);
    if (at == std::string_view::npos) return at;
    // Only the kind just returned is searched again; the other position still lies ahead. In a\'b
    // the backslash at 1 comes first, then the quote at 2, then npos.
    if (at == backslash_)
      backslash_ = text_.find('\\', at + 1);
    else
      quote_ = text_.find('\'', at + 1);
    return at;
  }

 private:
  std::string_view text_;
  std::size_t backslash_, quote_;
};

std::string callback_data(std::string_view json_text, std::size_t limit) {
  // Exactly 10240 bytes stays plain and 10241 does not. Strings and numbers stay plain at any
  // length unless the prototype check below catches them.
  const bool long_form = json_text.size() > kJsonParseFormAbove && is_object_or_array(json_text);
  if (!long_form && !may_hold_proto_key(json_text)) return std::string(json_text);
  std::size_t escapes = 0;
  // A first pass counts the escapes, so the limit is tested before anything large is allocated and
  // the reserve below is exact. {"__proto__":1} has 15 characters and no escapes, and with the 14
  // of the empty form makes 29.
  for (EscapeScan scan(json_text); scan.next() != std::string_view::npos;) ++escapes;
  const std::size_t form_length = json_text.size() + escapes + std::string_view("JSON.parse('')").size();
  if (form_length >= limit) return std::string(json_text);
  // Replies run to many MiB: the runs between escapes are copied whole.
  std::string out;
  out.reserve(form_length);
  out += "JSON.parse('";
  std::size_t from = 0;
  EscapeScan scan(json_text);
  for (std::size_t at = scan.next(); at != std::string_view::npos; at = scan.next()) {
    out.append(json_text, from, at - from);
    out.push_back('\\');
    // The escaped character itself starts the next run, so it is copied after its backslash: a'b
    // is written as a, then a backslash, then 'b.
    from = at;
  }
  out.append(json_text, from);
  out += "')";
  return out;
}

std::string bytes_as_json_array(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  // A byte takes at most three digits and a comma, and the brackets take two more, so the text
  // never outgrows this reserve.
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(',');
    out += std::to_string(bytes[i]);
  }
  out.push_back(']');
  return out;
}

std::string console_error_script(std::string_view text) { return "console.error(" + json_string(text) + ")"; }

std::string event_script(std::string_view event, std::string_view payload_json,
                         std::span<const std::uint32_t> listener_ids) {
  std::string ids = "[";
  for (std::size_t i = 0; i < listener_ids.size(); ++i) {
    if (i) ids.push_back(',');
    ids += std::to_string(listener_ids[i]);
  }
  ids.push_back(']');
  // A page without the listeners function ignores the event, because fn is tested before it is
  // called.
  return "(function () { const fn = window['" + std::string(kListenersFunction) +
         "']; fn && fn({event: " + single_quoted(event) + ", payload: " + callback_data(payload_json) + "}, " +
         ids + ") })()";
}

std::string fetch_script(std::uint32_t data_id, std::uint32_t callback_id, std::optional<std::uint32_t> index) {
  // The data id travels as a header and the command's payload is null. A failed fetch ends in
  // console.error, and the callback is then not run.
  return std::string(kInternals) + ".invoke('" + std::string(kChannelFetchCommand) +
         "', null, { headers: { 'Shell-Channel-Id': '" + std::to_string(data_id) + "' } }).then((response) => " +
         callback_script(callback_id, wrap("response", index)) + ").catch(console.error)";
}

std::string channel_script(ChannelData data, std::uint32_t callback_id, std::optional<std::uint32_t> index,
                           const std::function<std::uint32_t(ChannelData)>& store) {
  // 1023 bytes go inline and 1024 are stored. Both ways are meant to hand the callback an
  // ArrayBuffer rather than an array of numbers.
  if (auto* raw = std::get_if<OkRaw>(&data); raw && raw->bytes.size() < kInlineRawLimit) {
    return callback_script(callback_id,
                           wrap("new Uint8Array(" + bytes_as_json_array(raw->bytes) + ").buffer", index));
  }
  // This bound lies below kJsonParseFormAbove, so here callback_data uses JSON.parse only for a
  // possible prototype key, not for length.
  if (auto* json = std::get_if<OkJson>(&data); json && json->text.size() <= kInlineJsonMax) {
    return callback_script(callback_id, wrap(callback_data(json->text), index));
  }
  // The data is moved into the store, so the pointers taken above must not be used after this. The
  // id has to exist before the script that names it.
  const std::uint32_t id = store(std::move(data));
  return fetch_script(id, callback_id, index);
}

std::string message_reply_script(BridgeReply reply, std::uint32_t callback_id, std::uint32_t error_id, bool direct,
                                 const std::function<std::uint32_t(ChannelData)>& store) {
  // Errors go inline whatever their size and whatever `direct` says, so they never depend on a
  // second fetch.
  if (auto* error = std::get_if<ErrorValue>(&reply))
    return callback_script(error_id, callback_data(dump_lossy(error->value)));
  if (auto* json = std::get_if<OkJson>(&reply)) {
    // A fetch's own reply has to come with direct false: stored again, it would only make the page
    // fetch once more. Strings, numbers and other plain values go inline at any size.
    if (direct && is_object_or_array(json->text))
      return channel_script(std::move(*json), callback_id, std::nullopt, store);
    return callback_script(callback_id, callback_data(json->text));
  }
  auto& raw = std::get<OkRaw>(reply);
  if (direct) return channel_script(std::move(raw), callback_id, std::nullopt, store);
  // Without direct, the page gets an array of numbers here instead of an ArrayBuffer.
  return callback_script(callback_id, callback_data(bytes_as_json_array(raw.bytes)));
}

std::string listen_script(std::string_view event, std::uint32_t event_id, std::string_view target_json,
                          std::uint32_t handler_id) {
  const std::string registry = "window['" + std::string(kListenersObject) + "']";
  const std::string name = json_string(event);
  // Objects without a prototype keep an event named "constructor" from finding an inherited
  // member. defineProperty leaves the entry non-enumerable, and configurable lets unlisten_script
  // delete it.
  return "(function () { if (!" + registry + ") " + registry +
         " = Object.create(null);"
         " const listeners = " +
         registry +
         ";"
         " if (!listeners[" +
         name + "]) listeners[" + name +
         "] = Object.create(null);"
         " Object.defineProperty(listeners[" +
         name + "], " + std::to_string(event_id) + ", { value: { target: " + callback_data(target_json) +
         ", handlerId: " + std::to_string(handler_id) + " }, configurable: true }) })()";
}

std::string unlisten_script(std::string_view event, std::uint32_t event_id) {
  const std::string registry = "window['" + std::string(kListenersObject) + "']";
  const std::string id = std::to_string(event_id);
  // The entry is held in a local, so its handlerId is still readable after the delete. With no
  // registry, event or id the script does nothing, so a repeated unlisten has no effect.
  return "(function () { const listeners = " + registry + " && " + registry + "[" + json_string(event) +
         "];"
         " const listener = listeners && listeners[" +
         id +
         "];"
         " if (listener) { delete listeners[" +
         id + "]; " + std::string(kInternals) + ".unregisterCallback(listener.handlerId) } })()";
}

}  // namespace orvalis
