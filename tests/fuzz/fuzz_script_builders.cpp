// The scripts the shell evaluates in a page, run for real in JavaScriptCore:
// the callback form with the JSON.parse('…') escaper, the event form, the
// listen and unlisten forms and the console-error form.
//
// Property: each script evaluates without an exception and makes exactly one
// call (runCallback, the listeners function, unregisterCallback,
// console.error) or one listener record, whose argument deep-equals the
// value the shell meant (same own keys in the same order, same prototypes,
// same primitives): the JSON value for data, the name for event names.
// (Data past the engine's string limit can only be written plain; there a
// "__proto__" key would set the prototype, so that case is not checked.)
#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/json_input.hpp"
#include "bridge/reply_forms.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

// A page's side of the forms, recording what each script calls.
constexpr const char* kPrelude = R"JS(
var window = globalThis;
var calls = [];
window.__SHELL_INTERNALS__ = {
  runCallback: (id, data) => calls.push({fn: 'runCallback', args: [id, data]}),
  unregisterCallback: (id) => calls.push({fn: 'unregisterCallback', args: [id]}),
};
window.__internal_unstable_listeners_function_id__ = (event, ids) => calls.push({fn: 'listeners', args: [event, ids]});
var console = {error: (...args) => calls.push({fn: 'console.error', args})};
function same(a, b) {
  if (typeof a !== typeof b) return false;
  if (a === null || b === null || typeof a !== 'object') return Object.is(a, b);
  if (Array.isArray(a) !== Array.isArray(b) || Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return false;
  const ka = Reflect.ownKeys(a), kb = Reflect.ownKeys(b);
  if (ka.length !== kb.length) return false;
  for (let i = 0; i < ka.length; ++i) {
    if (ka[i] !== kb[i]) return false;
    const da = Object.getOwnPropertyDescriptor(a, ka[i]), db = Object.getOwnPropertyDescriptor(b, kb[i]);
    if (!('value' in da) || !('value' in db) || !same(da.value, db.value)) return false;
  }
  return true;
}
function one(fn) { return calls.length === 1 && calls[0].fn === fn; }
)JS";

struct Js {
  JSCContext* context = jsc_context_new();
  Js() { run(kPrelude, "the prelude"); }

  // Evaluates `code`; an exception breaks the property.
  bool run(const std::string& code, std::string_view what) {
    JSCValue* value = jsc_context_evaluate(context, code.c_str(), static_cast<gssize>(code.size()));
    if (JSCException* exception = jsc_context_get_exception(context)) {
      std::fprintf(stderr, "%.*s threw: %s\nscript: %.300s\n", static_cast<int>(what.size()), what.data(),
                   jsc_exception_get_message(exception), code.c_str());
      jsc_context_clear_exception(context);
      if (value) g_object_unref(value);
      require(false, "a built script evaluates without an exception");
    }
    const bool truthy = value && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    return truthy;
  }

  void set_text(const char* name, const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    jsc_context_set_value(context, name, value);
    g_object_unref(value);
  }
};

Js& js() {
  static Js instance;
  return instance;
}

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | (at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0u);
  return value;
}

// The callback form with `form` as its data delivers the value of `json_text`.
void check_callback(std::uint32_t id, const std::string& form, const std::string& json_text,
                    std::string_view what) {
  Js& page = js();
  page.set_text("expectedText", json_text);
  page.run("calls = []", "reset");
  page.run(callback_script(id, form), what);
  require(page.run("one('runCallback') && calls[0].args[0] === " + std::to_string(id) +
                       " && same(calls[0].args[1], JSON.parse(expectedText))",
                   what),
          "the callback form delivers exactly the value, once, to its id");
}

}  // namespace

// Input: JSON text (or any text, taken as a string value), NUL, an event
// name, NUL, 12 bytes of ids.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[3];
  fuzz::split_fields(input, fields);
  auto parsed = parse_json_input(fields[0]);
  const nlohmann::json value = parsed ? std::move(*parsed) : nlohmann::json(std::string(fields[0]));
  const std::string text = dump_lossy(value);
  const std::string name(fields[1]);
  const std::uint32_t id = read_u32(fields[2], 0), other = read_u32(fields[2], 4), third = read_u32(fields[2], 8);

  // As written for a reply, and in a reply long enough for the JSON.parse form.
  check_callback(id, callback_data(text), text, "the callback form");
  const std::string long_text =
      "[" + text + "," + nlohmann::json(std::string(kJsonParseFormAbove, '\'')).dump() + ",\"\\\\'\"]";
  const std::string parse_form = callback_data(long_text);
  require(parse_form.starts_with("JSON.parse('"), "a long array is written as JSON.parse('…')");
  check_callback(id, parse_form, long_text, "the JSON.parse form");
  // Past the string limit only the plain form is left, in which a "__proto__"
  // key cannot be a member.
  if (long_text.find("__proto__") == std::string::npos && long_text.find("\\u") == std::string::npos)
    check_callback(id, callback_data(long_text, parse_form.size()), long_text, "the plain form past the limit");

  Js& page = js();
  const std::string name_json = dump_lossy(nlohmann::json(name));
  page.set_text("expectedText", text);
  page.set_text("expectedName", name_json);
  const std::uint32_t ids[] = {other, third};
  page.run("calls = []", "reset");
  page.run(event_script(name, text, ids), "the event form");
  require(page.run("one('listeners') && same(calls[0].args[0], {event: JSON.parse(expectedName), payload: "
                   "JSON.parse(expectedText)}) && same(calls[0].args[1], [" +
                       std::to_string(other) + ", " + std::to_string(third) + "])",
                   "the event form"),
          "the event form calls the listeners function once with the event and the ids");

  page.run("calls = []; delete window.__internal_unstable_listeners_object_id__", "reset");
  page.run(listen_script(name, other, text, third), "the listen form");
  require(
      page.run("(() => { const all = window.__internal_unstable_listeners_object_id__;"
               " const name = JSON.parse(expectedName);"
               " if (!all || Object.getPrototypeOf(all) !== null) return false;"
               " const listeners = all[name];"
               " if (!listeners || Object.getPrototypeOf(listeners) !== null) return false;"
               " if (Reflect.ownKeys(all).length !== 1 || Reflect.ownKeys(listeners).length !== 1) return false;"
               " const d = Object.getOwnPropertyDescriptor(listeners, '" +
                   std::to_string(other) +
                   "');"
                   " return calls.length === 0 && !!d && d.configurable &&"
                   " same(d.value, {target: JSON.parse(expectedText), handlerId: " +
                   std::to_string(third) + "}) })()",
               "the listen form"),
      "the listen form records exactly one listener with its target and handler");
  page.run(unlisten_script(name, other), "the unlisten form");
  require(
      page.run("one('unregisterCallback') && calls[0].args[0] === " + std::to_string(third) +
                   " && Reflect.ownKeys(window.__internal_unstable_listeners_object_id__[JSON.parse(expectedName)])"
                   ".length === 0",
               "the unlisten form"),
      "the unlisten form removes the listener and its callback once");

  page.run("calls = []", "reset");
  page.run(console_error_script(fields[0]), "the console-error form");
  page.set_text("expectedText", dump_lossy(nlohmann::json(std::string(fields[0]))));
  require(page.run(
              "one('console.error') && calls[0].args.length === 1 && calls[0].args[0] === JSON.parse(expectedText)",
              "the console-error form"),
          "the console-error form logs the text once");
  return 0;
}
