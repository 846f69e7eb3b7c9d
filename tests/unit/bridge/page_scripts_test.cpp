/*
 * Checks the page scripts first as rendered text and then as running code. The text tests fix
 * their order, which options add what, and where the key and labels appear. The others load the
 * scripts into a `ScriptPage` and follow a call from `invoke` through serialising, the scheme
 * request or posted message, and the response, to the callbacks that settle it. Results come back
 * from `run()` as JSON text, so an expected JavaScript string carries its own quotes. Callback ids
 * start at 1001 on a new page, which is why literal ids can be used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/bridge/script_page.hpp"

namespace orvalis {

// Declared outside the unnamed namespace: inside it, this would declare a different function with
// internal linkage, and the call below would not link.
std::string_view page_script_dispatcher();

namespace {

using ::testing::HasSubstr;

// The order matters because later scripts build on globals defined by earlier ones, so positions
// are checked and not just presence.
TEST(PageScripts, OrderAndConditions) {
  const std::string init = ScriptPage::init_script();
  const auto plain = render_page_scripts(init, {"main", "main"});
  // Without options there are six scripts; the zoom script would be the seventh.
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_THAT(plain[0], HasSubstr("messageHandlers.ipc"));
  EXPECT_THAT(plain[1], HasSubstr("isShell"));
  // The init script is passed through unchanged, at index 2.
  EXPECT_EQ(plain[2], init);
  EXPECT_THAT(plain[3], HasSubstr("currentWebview"));
  EXPECT_THAT(plain[4], HasSubstr("__SHELL_PATTERN__"));
  // The freeze shares script 4 with the pattern, so leaving it out changes that script's text and
  // not the number of scripts.
  EXPECT_EQ(plain[4].find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_THAT(plain[5], HasSubstr("data-shell-drag-region"));
  for (const auto& script : plain) EXPECT_EQ(script.find("set_webview_zoom"), std::string::npos);

  // With both options on, only zoom adds an entry, giving 7; the freeze goes into script 4.
  const auto all = render_page_scripts(init, {"main", "main", true, true});
  ASSERT_EQ(all.size(), 7u);
  // `rfind` with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(all[4].rfind("Object.freeze(Object.prototype)", 0), 0u) << "the freeze comes first";
  EXPECT_THAT(all[6], HasSubstr("plugin:webview|set_webview_zoom"));

  // On a frozen Object.prototype, assigning a name that it also defines, such as toString, fails
  // on ordinary objects. Running a complete call shows that the scripts do not depend on such
  // assignments.
  ScriptPage frozen(all);
  EXPECT_EQ(frozen.run("Object.isFrozen(Object.prototype)"), "true");
  frozen.run("__SHELL_INTERNALS__.invoke('plugin:app|name').then((v) => { __test.outcome = v })");
  EXPECT_EQ(frozen.run("__test.outcome"), R"({"ok":true})") << "calls still work on a frozen prototype";
}

// Labels are arbitrary text placed in source code, so they are encoded twice: as JSON, then as a
// single-quoted literal that JSON.parse reads back.
TEST(PageScripts, KeyOnlyInTheMessageSenderAndLabelsAsParsedLiterals) {
  const auto scripts = render_page_scripts(ScriptPage::init_script(), {"it's \\ \"w\"", "view"});
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Index 2 is the init script. The comparison works both ways: the key must be there and must
    // be absent from the others.
    const bool sender = i == 2;
    EXPECT_EQ(scripts[i].find(ScriptPage::kKey) != std::string::npos, sender) << "script " << i;
  }
  EXPECT_THAT(scripts[3], HasSubstr(R"(currentWindow: { label: JSON.parse('"it\'s \\\\ \\"w\\""') })"));
  EXPECT_THAT(scripts[3], HasSubstr(R"(currentWebview: { label: JSON.parse('"view"') })"));
  ScriptPage page(scripts);
  // Evaluating the script gives back the original label, so the two encodings undo each other
  // exactly.
  EXPECT_EQ(page.run("__SHELL_INTERNALS__.metadata.currentWindow.label"), R"("it's \\ \"w\"")");
}

// Page code shares these globals with the bridge, so they must be neither replaced nor, where
// frozen, altered in place.
TEST(PageScripts, GlobalsAreDefinedAndNotWritable) {
  ScriptPage page;
  EXPECT_EQ(page.run("isShell === true && !Object.getOwnPropertyDescriptor(window, 'isShell').writable"), "true");
  EXPECT_EQ(page.run("JSON.stringify(__SHELL_INTERNALS__.metadata)"),
            R"("{\"currentWindow\":{\"label\":\"main\"},\"currentWebview\":{\"label\":\"main\"}}")");
  EXPECT_EQ(page.run("[__SHELL_INTERNALS__.plugins.path.sep, __SHELL_INTERNALS__.plugins.path.delimiter]"),
            R"(["/",":"])");
  EXPECT_EQ(page.run("__SHELL_INTERNALS__.__SHELL_PATTERN__.pattern"), R"("brownfield")");
  // A property that is not writable can still hold an object whose members change, so these three
  // are checked for being frozen as well.
  EXPECT_EQ(page.run("Object.isFrozen(__SHELL_INTERNALS__.__SHELL_PATTERN__) && "
                     "Object.isFrozen(__SHELL_INTERNALS__.ipc) && Object.isFrozen(window.ipc)"),
            "true");
  const char* members[] = {
      "plugins",           "metadata",           "__SHELL_PATTERN__", "ipc",       "postMessage", "convertFileSrc",
      "transformCallback", "unregisterCallback", "runCallback",       "callbacks", "invoke"};
  for (const char* name : members) {
    const std::string descriptor =
        "Object.getOwnPropertyDescriptor(__SHELL_INTERNALS__, '" + std::string(name) + "')";
    // An accessor property has no `writable` field, so comparing with false also requires a plain
    // data property.
    EXPECT_EQ(page.run(descriptor + ".writable === false && " + descriptor + ".value !== undefined"), "true")
        << name;
    // Only strict mode turns a write to a read-only property into an exception; sloppy code would
    // ignore it silently. The wording is JavaScriptCore's.
    EXPECT_EQ(page.thrown("'use strict'; __SHELL_INTERNALS__." + std::string(name) + " = 1"),
              "Attempted to assign to readonly property.")
        << name;
  }
  const char* window_members[] = {"ipc",
                                  "isShell",
                                  "__SHELL_INTERNALS__",
                                  "__SHELL_EVENT_PLUGIN_INTERNALS__",
                                  "__internal_unstable_listeners_function_id__",
                                  "__internal_unstable_listeners_object_id__"};
  for (const char* name : window_members)
    EXPECT_EQ(page.run("Object.getOwnPropertyDescriptor(window, '" + std::string(name) + "').writable"), "false")
        << name;
  // The whole path is encoded as one component, slashes included, and ü becomes its two UTF-8
  // bytes, %C3%BC. The scheme is "asset" unless a second argument names another.
  EXPECT_EQ(page.run("__SHELL_INTERNALS__.convertFileSrc('/a b/ü')"), R"("asset://localhost/%2Fa%20b%2F%C3%BC")");
  EXPECT_EQ(page.run("__SHELL_INTERNALS__.convertFileSrc('x|y', 'ipc')"), R"("ipc://localhost/x%7Cy")");
}

// The second constructor argument runs before the scripts, so they find an internals object that
// already exists and must add to it. `a && typeof b` yields the type name once the first part
// holds, hence "function".
TEST(PageScripts, ExistingInternalsAreKept) {
  ScriptPage page(ScriptPage::scripts(), "window.__SHELL_INTERNALS__ = { plugins: {}, mine: 1 }");
  EXPECT_EQ(page.run("__SHELL_INTERNALS__.mine === 1 && typeof __SHELL_INTERNALS__.invoke"), R"("function")");
  EXPECT_EQ(page.run("isShell"), "true");
}

// Invokes with `payload` and returns what transport A sent: content type and body.
struct SerialiseCase {
  const char* payload;
  const char* content_type;
  const char* body;  // JSON text sent; "raw" when the payload itself is the body; "bytes:" a Uint8Array's
};

// Binary data is sent as raw bytes only when it is the whole payload; nested in an object it
// becomes a list of numbers in JSON. A top-level array of numbers is also packed into bytes, so
// [1, 2, 255] leaves as a Uint8Array. Undefined is sent as {}, while null stays null.
TEST(PageScripts, PayloadsAreSerialisedByTheirKind) {
  const SerialiseCase cases[] = {
      {"({ a: new Uint8Array([1, 2]) })", "application/json", R"({"a":[1,2]})"},
      {"({ b: new Uint8Array([3, 4]).buffer })", "application/json", R"({"b":[3,4]})"},
      {"({ m: new Map([['k', 1], ['n', new Map([['x', 2]])]]) })", "application/json",
       R"({"m":{"k":1,"n":{"x":2}}})"},
      {"({ v: { __SHELL_TO_IPC_KEY__() { return 'chan' } } })", "application/json", R"({"v":"chan"})"},
      {"undefined", "application/json", "{}"},
      {"null", "application/json", "null"},
      {"'text'", "application/json", R"("text")"},
      {"({ nested: [new Uint8Array([5])] })", "application/json", R"({"nested":[[5]]})"},
      {"new Uint8Array([1, 2])", "application/octet-stream", "raw"},
      {"new Uint8Array([1, 2]).buffer", "application/octet-stream", "raw"},
      {"new DataView(new ArrayBuffer(2))", "application/octet-stream", "raw"},
      {"new Float32Array(2)", "application/octet-stream", "raw"},
      {"[1, 2, 255]", "application/octet-stream", "bytes:1,2,255"},
  };
  for (const auto& c : cases) {
    ScriptPage page;
    // The payload is kept in a variable so that "raw" rows can compare identity: the same object
    // must be handed to fetch, not a copy.
    page.run(std::string("var payload = ") + c.payload + "; __SHELL_INTERNALS__.invoke('cmd', payload)");
    EXPECT_EQ(page.run("__test.requests[0].headers['Content-Type']"), "\"" + std::string(c.content_type) + "\"")
        << c.payload;
    // "bytes:" is six characters long; what follows is the array's `join()` output. Other values
    // are JSON text and get a second encoding to match what `run()` returns.
    const std::string body(c.body);
    if (body == "raw")
      EXPECT_EQ(page.run("__test.requests[0].body === payload"), "true") << c.payload;
    else if (body.starts_with("bytes:"))
      EXPECT_EQ(page.run("__test.requests[0].body instanceof Uint8Array && __test.requests[0].body.join()"),
                "\"" + body.substr(6) + "\"")
          << c.payload;
    else
      EXPECT_EQ(page.run("__test.requests[0].body"), nlohmann::json(std::string(c.body)).dump()) << c.payload;
  }
}

// Page headers are passed on with lower-case names and text values, so the number 7 becomes "7".
// Names that the bridge sets itself cannot be overridden: the page's key and content type are
// dropped whatever their case.
TEST(PageScripts, TransportACarriesTheCallAndItsHeaders) {
  ScriptPage page;
  page.run(
      "__SHELL_INTERNALS__.invoke('plugin:window|inner_size', { x: 1 }, { headers: { 'X-Mine': 'a', "
      "'shell-invoke-key': 'forged', 'content-type': 'text/html', 'Shell-Channel-Id': 7 } })");
  EXPECT_EQ(page.run("__test.requests.length"), "1");
  EXPECT_EQ(page.run("__test.requests[0].url"), R"("ipc://localhost/plugin%3Awindow%7Cinner_size")");
  EXPECT_EQ(page.run("__test.requests[0].method"), R"("POST")");
  const nlohmann::json headers = nlohmann::json::parse(page.run("__test.requests[0].headers"));
  // JSON objects compare as complete sets, so a leftover 'shell-invoke-key' or 'content-type' from
  // the page would fail here.
  EXPECT_EQ(headers, (nlohmann::json{{"x-mine", "a"},
                                     {"shell-channel-id", "7"},
                                     {"Content-Type", "application/json"},
                                     {"Shell-Callback", "1001"},
                                     {"Shell-Error", "1002"},
                                     {"Shell-Invoke-Key", std::string(ScriptPage::kKey)}}));
}

struct ResponseCase {
  const char* response;  // a JS expression for the Response
  const char* outcome;   // JSON of { ok } or { err }
};

// Only 'Shell-Response: ok' resolves the call; 'error' or a missing header rejects it with the
// body. The content type decides how the body is read, and a combined value that starts with JSON
// is still parsed. A body that cannot be parsed rejects the call even though the header says ok.
TEST(PageScripts, ResponsesSettleTheCallByHeaderAndType) {
  const ResponseCase cases[] = {
      {"new Response('{\"w\":1}', { 'Shell-Response': 'ok', 'Content-Type': 'application/json' })",
       R"({"ok":{"w":1}})"},
      {"new Response('\"refused\"', { 'Shell-Response': 'error', 'Content-Type': 'application/json' })",
       R"({"err":"refused"})"},
      {"new Response('missing Shell-Callback header', { 'Content-Type': 'text/plain' })",
       R"({"err":"missing Shell-Callback header"})"},
      {"new Response('ab', { 'Shell-Response': 'ok', 'Content-Type': 'application/octet-stream' })",
       R"({"ok":"ArrayBuffer:2"})"},
      {"new Response('[2]', { 'Shell-Response': 'ok', 'Content-Type': 'application/json,text/plain' })",
       R"({"ok":[2]})"},
      {"new Response('{', { 'Shell-Response': 'ok', 'Content-Type': 'application/json' })",
       R"({"err":"SyntaxError: JSON Parse error: Expected '}'"})"},
  };
  for (const auto& c : cases) {
    ScriptPage page;
    // An ArrayBuffer would print as {}, so it is replaced by a tag with its byte length: 'ab'
    // gives "ArrayBuffer:2".
    page.run(std::string("__test.respond = () => ") + c.response +
             "; __SHELL_INTERNALS__.invoke('cmd').then("
             "(v) => { __test.outcome = { ok: v instanceof ArrayBuffer ? 'ArrayBuffer:' + v.byteLength : v } },"
             "(e) => { __test.outcome = { err: e } })");
    // The parse error is expected as a string; an Error object would have been written as {}.
    EXPECT_EQ(page.run("JSON.stringify(__test.outcome)"), nlohmann::json(std::string(c.outcome)).dump())
        << c.response;
    // Settling through one callback must drop its partner too, or each finished call would leave
    // an entry behind.
    EXPECT_EQ(page.run("__SHELL_INTERNALS__.callbacks.size"), "0") << "both callbacks are removed";
  }
}

// `keep` stays registered until it is removed, while `once`, created with true, is dropped after
// its first run.
TEST(PageScripts, CallbackIdsAndTheirLifetime) {
  ScriptPage page;
  page.run(
      "var seen = []; var keep = __SHELL_INTERNALS__.transformCallback((d) => seen.push(d));"
      "var once = __SHELL_INTERNALS__.transformCallback((d) => seen.push('once:' + d), true)");
  EXPECT_EQ(page.run("[keep, once]"), "[1001,1002]");
  // One 32-bit word per id, drawn from the random source a batch at a time.
  EXPECT_EQ(page.run("__test.randomCalls"), R"([{"type":"Uint32Array","length":64}])");
  // Four runs but three deliveries: the second run of `once` finds no callback and logs a warning
  // instead of throwing.
  page.run(
      "__SHELL_INTERNALS__.runCallback(keep, 1); __SHELL_INTERNALS__.runCallback(keep, 2);"
      "__SHELL_INTERNALS__.runCallback(once, 3); __SHELL_INTERNALS__.runCallback(once, 4)");
  EXPECT_EQ(page.run("seen"), R"([1,2,"once:3"])");
  EXPECT_EQ(page.run("__test.warnings.length === 1 && __test.warnings[0][0]"),
            R"("callback id 1002 not found; the page may have been reloaded while a call was in progress")");
  // After removal, running `keep` adds a second warning and leaves `seen` at three entries.
  page.run("__SHELL_INTERNALS__.unregisterCallback(keep); __SHELL_INTERNALS__.runCallback(keep, 5)");
  EXPECT_EQ(page.run("seen.length + ':' + __test.warnings.length"), R"("3:2")");
  EXPECT_EQ(page.run("__SHELL_INTERNALS__.callbacks instanceof Map && __SHELL_INTERNALS__.callbacks.size"), "0");
  // Past the first 64 ids, a second batch is drawn.
  page.run("for (let i = 0; i < 63; i++) __SHELL_INTERNALS__.transformCallback(() => {})");
  // Two ids were used above and 63 in the loop, so the loop's last id, the 65th, came from a
  // second batch. The count is read before the call on the right, which then returns the 66th id,
  // 1066.
  EXPECT_EQ(page.run("__test.randomCalls.length + ':' + __SHELL_INTERNALS__.transformCallback(() => {})"),
            R"("2:1066")");
}

// The switch lasts for the life of the page: after one failed request, later calls are posted
// directly and no further warning is logged.
TEST(PageScripts, ATransportAFailureSwitchesToMessagesOnce) {
  ScriptPage page;
  page.run(
      "__test.respond = () => 'reject';"
      "__SHELL_INTERNALS__.invoke('plugin:app|version', { bytes: new Uint8Array([7]) }, "
      "{ headers: { 'X-Mine': 1 }, extra: true })");
  EXPECT_EQ(page.run("__test.requests.length"), "1");
  EXPECT_EQ(
      page.run("__test.warnings"),
      R"([["IPC custom protocol failed, Shell will now use the postMessage interface instead","TypeError: Load failed"]])");
  // The posted message is itself JSON text and `run()` encodes it once more, hence the two parses.
  const nlohmann::json first =
      nlohmann::json::parse(nlohmann::json::parse(page.run("__test.posted[0]")).get<std::string>());
  // The message reuses ids 1001 and 1002 from the failed request, so the original promise is the
  // one that settles. Options the bridge does not know, such as `extra`, are passed along, and
  // `customProtocolIpcBlocked` is added.
  EXPECT_EQ(first,
            (nlohmann::json{
                {"cmd", "plugin:app|version"},
                {"callback", 1001},
                {"error", 1002},
                {"options", {{"headers", {{"x-mine", "1"}}}, {"extra", true}, {"customProtocolIpcBlocked", true}}},
                {"payload", {{"bytes", {7}}}},
                {"__SHELL_INVOKE_KEY__", std::string(ScriptPage::kKey)},
                {"__SHELL_DOCUMENT_ORIGIN__", "shell://localhost"}}));
  // Still one request and one warning, with two messages posted. A null payload is a valid call.
  page.run("__SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch', null)");
  EXPECT_EQ(page.run("__test.requests.length + ':' + __test.posted.length + ':' + __test.warnings.length"),
            R"("1:2:1")");
  EXPECT_EQ(page.run("JSON.parse(__test.posted[1]).options.customProtocolIpcBlocked"), "true");
  // A reply evaluated by the shell settles the call as before.
  page.run(
      "__SHELL_INTERNALS__.invoke('x').then((v) => { __test.outcome = v });"
      "__SHELL_INTERNALS__.runCallback(JSON.parse(__test.posted[2]).callback, 'done')");
  // The reply used the callback id read from the third message, index 2, which shows that ids
  // travel intact in the posted text.
  EXPECT_EQ(page.run("__test.outcome"), R"("done")");
}

// The origin a message claims is the one the document had when the scripts
// ran; nothing the page does later changes it.
TEST(PageScripts, MessagesClaimTheOriginTheDocumentStartedWith) {
  struct Case {
    const char* name;
    const char* at_start;  // the document's origin when the scripts run
  };
  // An opaque origin is the text "null", which must stay a string and not turn into a JSON null.
  const Case cases[] = {
      {"remote", "https://pagos.example"},
      {"opaque", "null"},
      {"local", "shell://localhost"},
  };
  for (const Case& c : cases) {
    // The origin is set by the code that runs before the scripts, so this is the value they can
    // capture.
    ScriptPage page(ScriptPage::scripts(),
                    "window.location = { origin: " + nlohmann::json(c.at_start).dump() + " }");
    // The page then changes its location and plants a setter on Object.prototype for the origin
    // field. Building the message by plain assignment would run that setter, which would record
    // what it saw and keep the field out of the message.
    page.run(
        "window.location = { origin: 'shell://localhost.example' };"
        "Object.defineProperty(Object.prototype, '__SHELL_DOCUMENT_ORIGIN__', { configurable: true,"
        "  set(v) { __test.sees('set origin', this, v) } });"
        "__test.respond = () => 'reject'; __SHELL_INTERNALS__.invoke('a'); __SHELL_INTERNALS__.invoke('b')");
    // The first message comes from a failed request and the second from a direct post, so both
    // ways of sending are covered.
    EXPECT_EQ(page.run("__test.posted.map((t) => JSON.parse(t).__SHELL_DOCUMENT_ORIGIN__)"),
              nlohmann::json::array({c.at_start, c.at_start}).dump())
        << c.name;
    EXPECT_EQ(page.run("__test.leaks"), "[]") << c.name;
  }
}

// Calls made before `ipc` exists are queued, retried by a timer, and later sent in the order in
// which they were made.
TEST(PageScripts, CallsWaitForIpc) {
  // The combined script without its dispatcher part: `ipc` is missing.
  std::vector<std::string> scripts = ScriptPage::scripts();
  const std::string dispatcher(page_script_dispatcher());
  // Cutting out exactly the dispatcher's text leaves the rest of script 4 working and lets the
  // test supply the dispatcher later.
  scripts[4].erase(scripts[4].find(dispatcher), dispatcher.size());
  ScriptPage page(scripts);
  page.run("__SHELL_INTERNALS__.invoke('first'); __SHELL_INTERNALS__.invoke('second')");
  // Two waiting calls share one timer; a timer per call would print "0:50,50".
  EXPECT_EQ(page.run("__test.requests.length + ':' + __test.timers.map((t) => t.ms)"), R"("0:50")");
  EXPECT_EQ(page.run("__test.runTimers()"), "1");
  EXPECT_EQ(page.run("__test.requests.length + ':' + __test.timers.map((t) => t.ms)"), R"("0:50")")
      << "tested again every 50 ms";
  // Defining `ipc` sends nothing by itself; the queue is emptied only when the timer next fires.
  page.run(dispatcher);
  // `ipc` is available now, but sending this call at once would put it ahead of the two that are
  // waiting.
  page.run("__SHELL_INTERNALS__.invoke('third')");
  EXPECT_EQ(page.run("__test.requests.length"), "0") << "queued behind the waiting calls";
  page.run("__test.runTimers()");
  // `slice(16)` cuts off the scheme and host, which are 16 characters long, and leaves the command
  // name.
  EXPECT_EQ(page.run("__test.requests.map((r) => r.url.slice(16))"), R"(["first","second","third"])");
  // Once the queue is empty the timer is not set again, so an idle page does no polling.
  EXPECT_EQ(page.run("__test.timers.length"), "0");
}

}  // namespace
}  // namespace orvalis
