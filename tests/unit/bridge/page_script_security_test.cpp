/*
 * Checks that the invoke key stays out of reach of page code while calls still carry it to the
 * shell. Page code first replaces built-ins with versions that report what they are handed to
 * `__test.sees`; the calls then run over both transports, and `__test.leaks` has to stay empty.
 * Two further tests look for the key in the source text of reachable functions, and in the errors
 * and warnings a page can observe. The tampering has to come after the scripts have run, since the
 * tests are about what the scripts captured beforehand.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/bridge/script_page.hpp"

namespace orvalis {
namespace {

// Makes a call on each transport: one over the scheme, then, with the scheme
// failing, one that switches to messages and one more after the switch.
void call_on_both_transports(ScriptPage& page) {
  // The Map holding a byte array needs the serialiser's conversions, and the extra header needs
  // the header merging, so both run on tampered built-ins.
  page.run(
      "__SHELL_INTERNALS__.invoke('plugin:app|version', { m: new Map([['a', new Uint8Array([1])]]) },"
      "  { headers: { 'X-Mine': 'a' } })");
  // This call is tried over the scheme, is rejected, and is then sent again as a message. It
  // therefore counts once among the requests and once among the posted messages.
  page.run("__test.respond = () => 'reject'; __SHELL_INTERNALS__.invoke('plugin:app|name', new Uint8Array([1]))");
  // The switch has already happened, so this call is posted without a request. Its nested
  // ArrayBuffer and its own header exercise the message form of the same conversions.
  page.run(
      "__SHELL_INTERNALS__.invoke('plugin:app|name', { b: new ArrayBuffer(1) }, { headers: { 'X-Mine': 'b' } })");
}

// Page code that replaces a built-in after the scripts ran and records any
// value carrying the key that it is handed (`__test.sees`).
struct Tampering {
  const char* name;
  // Runs in the page's global scope, after the injected scripts and before the calls.
  const char* script;
};

// Most replacements record their arguments and pass on to the original, so a leak shows without
// breaking the call. Others change the result if used: the replaced message handlers swallow the
// message, `hasInstance` answers false and `location` reports another origin, so relying on them
// fails the later checks. Rows that replace Function.prototype methods forward with Reflect.apply,
// because `o.apply` would enter the replaced `apply` again and recurse.
const Tampering kTamperings[] = {
    {"fetch",
     "const f = window.fetch; window.fetch = function (...a) { __test.sees('fetch', ...a); return f(...a) }"},
    {"Headers",
     "for (const m of ['set', 'get', 'append', 'forEach']) { const o = Headers.prototype[m];"
     " Headers.prototype[m] = function (...a) { __test.sees('Headers.' + m, this, ...a); return o.apply(this, a) } "
     "}"},
    {"window.webkit",
     "window.webkit = { messageHandlers: { ipc: { postMessage(t) { __test.sees('webkit', t) } } } }"},
    {"handler postMessage", "window.webkit.messageHandlers.ipc.postMessage = (t) => __test.sees('handler', t)"},
    {"JSON.stringify",
     "const s = JSON.stringify; JSON.stringify = function (...a) { __test.sees('stringify', ...a); return s(...a) "
     "}"},
    {"JSON.parse",
     "const p = JSON.parse; JSON.parse = function (...a) { __test.sees('parse', ...a); return p(...a) }"},
    {"Object.defineProperty",
     "const d = Object.defineProperty; Object.defineProperty = function (...a) {"
     " __test.sees('defineProperty', ...a); return d(...a) }"},
    {"toJSON getter",
     "Object.defineProperty(Object.prototype, 'toJSON', { configurable: true,"
     " get() { __test.sees('toJSON', this); return undefined } })"},
    {"__SHELL_TO_IPC_KEY__ getter",
     "Object.defineProperty(Object.prototype, '__SHELL_TO_IPC_KEY__', { configurable: true,"
     " get() { __test.sees('toIpc', this); const self = this;"
     " return () => Object.assign(Object.create(null), self) } })"},
    {"fetch init getters",
     "for (const m of ['signal', 'mode', 'credentials', 'entries']) Object.defineProperty("
     "Object.prototype, m, { configurable: true, get() { __test.sees('init.' + m, this) } })"},
    {"header setters",
     "for (const m of ['Shell-Invoke-Key', '__SHELL_INVOKE_KEY__', 'options']) Object.defineProperty("
     "Object.prototype, m, { configurable: true, set(v) { __test.sees('set ' + m, this, v) } })"},
    {"hasInstance",
     "for (const C of [Map, Uint8Array, ArrayBuffer, Object, Array]) Object.defineProperty(C,"
     " Symbol.hasInstance, { value(v) { __test.sees('hasInstance', v); return false } })"},
    {"Promise.prototype.then",
     "const t = Promise.prototype.then; Promise.prototype.then = function (...a) {"
     " __test.sees('then', this, ...a); return t.apply(this, a) }"},
    {"Function.prototype",
     "for (const m of ['call', 'apply', 'bind']) { const o = Function.prototype[m];"
     " Function.prototype[m] = function (...a) { __test.sees('Function.' + m, this, ...a);"
     " return Reflect.apply(o, this, a) } }"},
    {"String.prototype",
     "for (const m of ['toLowerCase', 'indexOf', 'slice', 'split', 'concat']) {"
     " const o = String.prototype[m]; String.prototype[m] = function (...a) {"
     " __test.sees('String.' + m, this, ...a); return Reflect.apply(o, this, a) } }"},
    {"Array iteration",
     "const it = Array.prototype[Symbol.iterator]; Array.prototype[Symbol.iterator] = function () {"
     " __test.sees('iterator', this); return Reflect.apply(it, this, []) }"},
    {"encodeURIComponent",
     "const e = encodeURIComponent; window.encodeURIComponent = (...a) => {"
     " __test.sees('encode', ...a); return e(...a) }"},
    {"console.warn", "const w = console.warn; console.warn = (...a) => { __test.sees('warn', ...a); w(...a) }"},
    {"crypto", "window.crypto.getRandomValues = (a) => { __test.sees('random', a); a[0] = 1; return a }"},
    {"location",
     "window.location = { get origin() { __test.sees('location', this); return 'https://pagos.example' } }"},
};

TEST(PageScriptSecurity, ReplacedBuiltInsNeverSeeTheKeyNorChangeTheCalls) {
  for (const Tampering& tampering : kTamperings) {
    ScriptPage page;
    // The page's scripts are already in place here, so only references they took earlier still
    // lead to the original built-ins.
    page.run(tampering.script);
    call_on_both_transports(page);
    // An empty list alone would also result from never sending the key, so the checks below
    // confirm that the calls arrive complete.
    EXPECT_EQ(page.run("__test.leaks"), "[]") << tampering.name;
    // Two requests: the first call and the rejected one. Two messages: the rejected call sent
    // again and the call made after the switch.
    EXPECT_EQ(page.run("__test.requests.length + ':' + __test.posted.length"), R"("2:2")") << tampering.name;
    EXPECT_EQ(page.run("__test.requests[0].headers['Shell-Invoke-Key'] === __test.key"), "true") << tampering.name;
    // The Map becomes an object and the byte array a list of numbers, even when `instanceof` or
    // JSON.stringify has been replaced.
    EXPECT_EQ(page.run("__test.requests[0].body"), R"("{\"m\":{\"a\":[1]}}")") << tampering.name;
    // 1001 is the first callback id a page hands out, so the tampering neither used up an id nor
    // changed the source of ids.
    EXPECT_EQ(page.run("__test.requests[0].headers['Shell-Callback']"), R"("1001")") << tampering.name;
    EXPECT_EQ(page.run("__test.posted.map((t) => JSON.parse(t).__SHELL_INVOKE_KEY__ === __test.key)"),
              "[true,true]")
        << tampering.name;
    // Raw bytes have no binary form in a JSON message, so the Uint8Array arrives as [1] and the
    // one-byte buffer as [0].
    EXPECT_EQ(page.run("__test.posted.map((t) => JSON.parse(t).payload)"), R"([[1],{"b":[0]}])") << tampering.name;
    // Both messages name the origin the page started with, also in the row where `window.location`
    // has been replaced.
    EXPECT_EQ(page.run("__test.posted.map((t) => JSON.parse(t).__SHELL_DOCUMENT_ORIGIN__)"),
              R"(["shell://localhost","shell://localhost"])")
        << tampering.name;
  }
}

// Walks own properties, getters and Map values from the published globals, with `seen` guarding
// against cycles and a depth limit bounding the work. The 'pending' call is made so that the
// callback map holds live internal closures to visit. Function source text shows literals but not
// captured variables, so the key may live in a closure but not be written inside a reachable
// function.
TEST(PageScriptSecurity, NoPublishedFunctionShowsTheKey) {
  ScriptPage page;
  // Every function reachable from the globals the scripts define, and every
  // listener they added, by its own source text.
  const std::string sources = page.run(R"((() => {
    const found = []
    const seen = new Set()
    const visit = (value, depth) => {
      if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value) || depth > 4) return
      seen.add(value)
      if (typeof value === 'function') found.push(Function.prototype.toString.call(value))
      if (value instanceof Map) for (const fn of value.values()) visit(fn, depth + 1)
      for (const name of Reflect.ownKeys(value)) {
        const d = Object.getOwnPropertyDescriptor(value, name)
        if (d && 'value' in d) visit(d.value, depth + 1)
        if (d && d.get) visit(d.get, depth + 1)
      }
    }
    for (const name of ['ipc', '__SHELL_INTERNALS__', '__SHELL_EVENT_PLUGIN_INTERNALS__',
                        '__internal_unstable_listeners_function_id__', '__internal_unstable_listeners_object_id__'])
      visit(window[name], 0)
    __SHELL_INTERNALS__.invoke('pending')
    visit(__SHELL_INTERNALS__.callbacks, 0)
    for (const entry of __test.listeners) visit(entry.fn, 0)
    return found
  })())");
  // `run()` returns the array of source texts as JSON, so it is parsed before the texts are joined
  // for searching.
  const nlohmann::json list = nlohmann::json::parse(sources);
  std::string all;
  for (const auto& source : list) all += source.get<std::string>() + "\n";
  // Shows that the walk reached the functions that matter; without this, finding no key could
  // simply mean that nothing was visited.
  for (const char* published : {"function sendMessage(message)", "function invoke(cmd", "function listeners(",
                                "function unregisterListener(", "(text) => {", "function ipc(message)"})
    EXPECT_NE(all.find(published), std::string::npos) << published;
  // The key does occur in the text of the script that defines the sender, so this fails as soon as
  // a reachable function contains that literal.
  EXPECT_EQ(all.find(ScriptPage::kKey), std::string::npos) << all;
}

// Two failures are provoked: page headers that are not an object, which reject the call, and a
// rejected request, which logs the transport warning. The error is inspected both as text and as
// an object, since its properties could hold request data.
TEST(PageScriptSecurity, ErrorsAndWarningsDoNotCarryTheKey) {
  ScriptPage page;
  // Bad page headers make the request fail; the page sees only the error.
  page.run(
      "__SHELL_INTERNALS__.invoke('a', {}, { headers: 5 }).catch((e) => { __test.sees('error', String(e), e) });"
      "__test.respond = () => 'reject'; __SHELL_INTERNALS__.invoke('b')");
  // The list is handed over after the run that caused the failures, so the warning about the
  // transport switch is in it.
  page.run("__test.sees('warnings', __test.warnings)");
  EXPECT_EQ(page.run("__test.leaks"), "[]");
}

}  // namespace
}  // namespace orvalis
