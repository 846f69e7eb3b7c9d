/*
 * Evaluates JavaScript in a `ScriptPage` and checks what the injected scripts do with events, drag
 * regions, zoom keys, mouse buttons and payloads. A test first runs code that sets up page state,
 * then compares the JSON text returned by a later `run()` with a literal; top-level `var`s carry
 * over between runs on the same page. The table-driven tests build a fresh page for each row, so
 * recorded requests, listeners and changed prototypes cannot affect the next row. Outgoing traffic
 * is read from `__test`, the page's record of requests, warnings and history steps.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/bridge/script_page.hpp"

namespace orvalis {
namespace {

TEST(PageScriptEvents, ListenersRunByEventAndId) {
  ScriptPage page;
  // What the shell evaluates when the page listens, then an emitted event.
  page.run(R"(
    var got = []
    var handler = __SHELL_INTERNALS__.transformCallback((e) => got.push(e))
    var registry = window['__internal_unstable_listeners_object_id__']
    registry['shell://resize'] = registry['shell://resize'] || Object.create(null)
    Object.defineProperty(registry['shell://resize'], 7, { value: { target: { kind: 'Any' }, handlerId: handler }, configurable: true })
    window['__internal_unstable_listeners_function_id__']({ event: 'shell://resize', payload: { width: 3 } }, [8, 7])
    window['__internal_unstable_listeners_function_id__']({ event: 'shell://move', payload: 1 }, [7]))");
  // One entry proves that both the unknown id and the other event were skipped. The listener gets
  // the emitted event with its own id, 7, added to it.
  EXPECT_EQ(page.run("got"), R"([{"event":"shell://resize","payload":{"width":3},"id":7}])");
  // With a null prototype, an event name that matches a member of Object.prototype cannot find an
  // inherited value in the registry.
  EXPECT_EQ(page.run("Object.getPrototypeOf(registry)"), "null");

  // Removing id 7 twice, and an id under an event that has no registry entry, must be harmless.
  // The last check of this test also requires that no warning was logged.
  page.run(
      "__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('shell://resize', 7);"
      "__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('shell://resize', 7);"
      "__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('never', 1)");
  // Removal has to clear two places: the callback map, which would otherwise keep the handler
  // alive, and the registry entry for the event. The expression is false only when both are gone.
  EXPECT_EQ(page.run("__SHELL_INTERNALS__.callbacks.has(handler) || 7 in registry['shell://resize']"), "false");
  // An emit that still names the removed id must do nothing: `got` stays at length 1 and no
  // missing-callback warning appears.
  page.run("window['__internal_unstable_listeners_function_id__']({ event: 'shell://resize' }, [7])");
  EXPECT_EQ(page.run("got.length + ':' + __test.warnings.length"), R"("1:0")");
}

// A mousedown on `target` in a small tree; what the drag-region script sent.
struct DragCase {
  const char* name;
  const char* tree;   // JS building `target` (and its ancestors via el(tag, attrs, parent))
  const char* event;  // mousedown fields
  const char* sent;   // the command sent, or "" for none
};

// A 'deep' region covers its descendants, while an empty or 'true' value covers only the element
// that was hit. Between the target and a deep region, an interactive element (link, button, input,
// focusable, editable or switch role) or a 'false' value blocks the drag. A button that carries
// the attribute itself counts as a region, so it drags.
TEST(PageScriptDragRegions, TheComposedPathDecides) {
  // Rows come in near pairs that differ in one attribute value, such as tabindex 0 and -1 or role
  // switch and note, so a failure points to the condition that broke. The last four rows change
  // only the click fields or drop the region.
  const DragCase cases[] = {
      {"deep region itself", "target = el('div', { 'data-shell-drag-region': 'deep' })", "", "start_dragging"},
      {"span inside deep", "target = el('span', {}, el('div', { 'data-shell-drag-region': 'deep' }))", "",
       "start_dragging"},
      {"button inside deep", "target = el('button', {}, el('div', { 'data-shell-drag-region': 'deep' }))", "", ""},
      {"span in a link inside deep",
       "target = el('span', {}, el('a', {}, el('div', { 'data-shell-drag-region': 'deep' })))", "", ""},
      {"button that is a region itself",
       "target = el('button', { 'data-shell-drag-region': '' }, el('div', { 'data-shell-drag-region': 'deep' }))",
       "", "start_dragging"},
      {"empty value, target", "target = el('div', { 'data-shell-drag-region': '' })", "", "start_dragging"},
      {"true value, target", "target = el('div', { 'data-shell-drag-region': 'true' })", "", "start_dragging"},
      {"empty value, child", "target = el('span', {}, el('div', { 'data-shell-drag-region': '' }))", "", ""},
      {"false inside deep",
       "target = el('span', {}, el('div', { 'data-shell-drag-region': 'false' }, el('div', { "
       "'data-shell-drag-region': 'deep' })))",
       "", ""},
      {"tabindex 0", "target = el('div', { tabindex: '0' }, el('div', { 'data-shell-drag-region': 'deep' }))", "",
       ""},
      {"tabindex -1", "target = el('div', { tabindex: '-1' }, el('div', { 'data-shell-drag-region': 'deep' }))", "",
       "start_dragging"},
      {"contenteditable",
       "target = el('div', { contenteditable: '' }, el('div', { 'data-shell-drag-region': 'deep' }))", "", ""},
      {"contenteditable false",
       "target = el('div', { contenteditable: 'false' }, el('div', { 'data-shell-drag-region': 'deep' }))", "",
       "start_dragging"},
      {"role switch", "target = el('div', { role: 'switch' }, el('div', { 'data-shell-drag-region': 'deep' }))", "",
       ""},
      {"role note", "target = el('div', { role: 'note' }, el('div', { 'data-shell-drag-region': 'deep' }))", "",
       "start_dragging"},
      {"input", "target = el('input', {}, el('div', { 'data-shell-drag-region': 'deep' }))", "", ""},
      {"no region", "target = el('span', {}, el('div', {}))", "", ""},
      {"double click", "target = el('div', { 'data-shell-drag-region': 'deep' })", "detail: 2",
       "internal_toggle_maximize"},
      {"triple click", "target = el('div', { 'data-shell-drag-region': 'deep' })", "detail: 3", ""},
      {"secondary button", "target = el('div', { 'data-shell-drag-region': 'deep' })", "button: 2", ""},
  };
  for (const DragCase& c : cases) {
    ScriptPage page;
    // The path runs from the target outwards and ends with document and window, as a browser's
    // composed path does. `c.event` is spliced in after the defaults, and a later duplicate key
    // wins in an object literal: "detail: 2" replaces `detail: 1`, while an empty string leaves
    // just a trailing comma.
    page.run(std::string(R"(
      var el = (tag, attributes, parent) => { const e = new Element(tag, attributes); e.parent = parent; return e }
      var target
      )") + c.tree +
             R"(
      var path = []
      for (let n = target; n; n = n.parent) path.push(n)
      path.push(document, window)
      var down = new MouseEvent('mousedown', { button: 0, detail: 1, path, )" +
             c.event + R"( })
      document.dispatchEvent(down))");
    // The command name is percent-encoded in the URL: "plugin:window|start_dragging" becomes
    // "plugin%3Awindow%7Cstart_dragging". An empty `sent` expects an empty request list, not
    // merely a different command.
    const std::string sent =
        c.sent[0] ? "[\"ipc://localhost/plugin%3Awindow%7C" + std::string(c.sent) + "\"]" : "[]";
    EXPECT_EQ(page.run("__test.requests.map((r) => r.url)"), sent) << c.name;
    // The event is cancelled and its propagation stopped exactly when a command goes out;
    // otherwise the page must receive the mousedown untouched, so that buttons and links keep
    // working.
    const std::string stopped = c.sent[0] ? "true" : "false";
    EXPECT_EQ(page.run("down.defaultPrevented && down.stopped"), stopped) << c.name;
  }
}

// Keys and wheel events with Ctrl; the zoom levels sent, in order.
struct ZoomCase {
  const char* name;
  const char* events;  // JS calling key(k, ctrl) and wheel(deltaY, ctrl)
  // Either the JSON array of values sent, or "last:" followed by the final value when listing them
  // would be too long.
  const char* sent;
};

TEST(PageScriptZoom, StepsAreClampedAndSent) {
  // Values are compared as exact text, so rounding residue fails the test: plain double arithmetic
  // gives 0.6000000000000001 for 0.8 - 0.2, where the table expects 0.6.
  const ZoomCase cases[] = {
      {"in, out, reset", "key('='); key('+'); key('-'); key('0')", "[1.2,1.4,1.2,1]"},
      {"without Ctrl or another key", "key('=', false); key('a'); wheel(-1, false)", "[]"},
      {"up to ten", "for (let i = 0; i < 50; i++) key('=')", "last:10"},
      {"down to a fifth", "for (let i = 0; i < 6; i++) key('-')", "[0.8,0.6,0.4,0.2,0.2,0.2]"},
      {"wheel", "wheel(-3); wheel(-3); wheel(5)", "[1.2,1.4,1.2]"},
  };
  for (const ZoomCase& c : cases) {
    // The fourth field turns on the zoom script, which the plain set of scripts does not contain.
    ScriptPage page(ScriptPage::scripts({"main", "main", false, true}));
    // `fire` calls the recorded window listeners directly. `wheel` also keeps its events, so that
    // their `defaultPrevented` state can be checked afterwards.
    page.run(std::string(R"(
      var fire = (event) => { for (const l of __test.listeners) if (l.target === window && l.type === event.type) l.fn(event); return event }
      var key = (key, ctrlKey = true) => fire(new Event('keydown', { key, ctrlKey }))
      var wheels = []
      var wheel = (deltaY, ctrlKey = true) => wheels.push(fire(new Event('mousewheel', { deltaY, ctrlKey })))
      )") + c.events);
    // `every` is true for an empty list, so the row that sends nothing passes here and is decided
    // by the value comparison below.
    EXPECT_EQ(
        page.run("__test.requests.every((r) => r.url === 'ipc://localhost/plugin%3Awebview%7Cset_webview_zoom')"),
        "true")
        << c.name;
    // "last:" is five characters long, hence `substr(5)`; only the final request is then compared.
    const std::string sent(c.sent);
    if (sent.starts_with("last:"))
      EXPECT_EQ(page.run("JSON.parse(__test.requests[__test.requests.length - 1].body).value"), sent.substr(5))
          << c.name;
    else
      EXPECT_EQ(page.run("__test.requests.map((r) => JSON.parse(r.body).value)"), sent) << c.name;
    // Ctrl with the wheel must suppress the default action, and a wheel without Ctrl must keep it
    // so the page can still scroll. Rows without wheel events pass trivially.
    EXPECT_EQ(page.run("wheels.every((w) => w.defaultPrevented === w.ctrlKey)"), "true") << c.name;
  }
}

// A rendered script dispatches a synthetic event on the element under the pointer and then, if an
// action is named, steps through history unless the page cancelled the event.
TEST(PageScriptMouseButtons, SyntheticEventsAndHistory) {
  ScriptPage page;
  page.run(
      "var target = new Element('div'); document.pointed = target; var seen = [];"
      "target.addEventListener('mouseup', (e) => { seen.push(e.button); if (window.cancel) e.preventDefault() });"
      "target.addEventListener('mousedown', (e) => seen.push('down:' + e.button + ':' + (e.view === window)))");
  // Button 3 with a fractional coordinate; the `init` object is handed to the event as JSON data.
  const nlohmann::json init = {{"button", 3}, {"clientX", 4.5}, {"clientY", 6}, {"bubbles", true}};
  page.run(render_mouse_button_script("mousedown", init, ""));
  page.run(render_mouse_button_script("mouseup", init, "back"));
  // From here the mouseup listener calls preventDefault, so the next "forward" must be dropped
  // although the listener still sees button 4.
  page.run("window.cancel = true");
  page.run(render_mouse_button_script("mouseup", {{"button", 4}}, "forward"));
  page.run("window.cancel = false");
  page.run(render_mouse_button_script("mouseup", {{"button", 4}}, "forward"));
  // One mousedown whose `view` is the window, then three mouseups: 3, the cancelled 4 and the
  // uncancelled 4.
  EXPECT_EQ(page.run("seen"), R"(["down:3:true",3,4,4])");
  // Three mouseups named an action but only two steps remain, because the cancelled one left no
  // trace.
  EXPECT_EQ(page.run("__test.history"), R"(["back","forward"])");
  // A value that could end a string literal stays data.
  page.run(render_mouse_button_script("mouseup", {{"button", "'); history.back(); ('"}}, ""));
  // Still the two steps from above. A third would mean that the quote in the button value had
  // ended its literal and the text after it had run as code.
  EXPECT_EQ(page.run("__test.history.length"), "2");
}

// The serialiser writes a payload the same way whether or not it takes the
// engine's fast path (no replacer): special kinds inside plain values, toJSON
// results, getters (read once), values past the walk's budget, cycles.
struct SerialiseCase {
  const char* name;
  const char* payload;  // JS expression; `reads` counts getter calls
  const char* text;     // the message's data, or "throw" for a refused value
  int reads;
};

// The row with the inherited toJSON alters Object.prototype, which is why rows cannot share a
// page. The cycle row expects a TypeError, as JSON.stringify gives for cycles, rather than endless
// recursion in the walk.
TEST(PageScriptSerialiser, FastAndReplacedPathsWriteTheSameText) {
  // A null `text` marks the row whose output of 81 keys is too long to spell out; only its final
  // member is checked.
  const SerialiseCase cases[] = {
      {"flat", "({ a: 1, b: 'x', c: null, d: true, e: undefined, f: () => 1 })",
       R"({"a":1,"b":"x","c":null,"d":true})", 0},
      {"nested plain", "({ path: 'u'.repeat(8), o: { a: [1, 'z', { b: 2 }] } })",
       R"({"path":"uuuuuuuu","o":{"a":[1,"z",{"b":2}]}})", 0},
      {"Map inside", "({ m: new Map([['k', 1]]) })", R"({"m":{"k":1}})", 0},
      {"bytes inside", "({ u: new Uint8Array([1, 2]), b: new Uint8Array([3]).buffer })", R"({"u":[1,2],"b":[3]})",
       0},
      {"toJSON giving a Map", "({ t: { toJSON: () => new Map([['x', 2]]) } })", R"({"t":{"x":2}})", 0},
      {"inherited toJSON",
       "(Object.prototype.toJSON = function () { return this instanceof Map ? this : 'j' }, { a: 1 })", R"("j")",
       0},
      {"own key conversion", "({ v: { __SHELL_TO_IPC_KEY__: () => 'converted' } })", R"({"v":"converted"})", 0},
      {"getter read once", "({ get g() { reads++; return 5 } })", R"({"g":5})", 1},
      {"Map past the budget",
       "({ ...Object.fromEntries(Array.from({ length: 80 }, (_, i) => ['k' + i, i])), m: new Map([['z', 0]]) })",
       nullptr, 0},
      {"class instance", "new (class { constructor() { this.a = 1 } })()", R"({"a":1})", 0},
      {"cycle", "(() => { const o = { a: {} }; o.a.o = o; return o })()", "throw", 0},
  };
  for (const SerialiseCase& c : cases) {
    ScriptPage page;
    // `reads` has to exist before the payload is evaluated, because the getter row increments it.
    // The function's source is used as an expression, so it can be assigned to a variable.
    page.run("var reads = 0; var serialise = " + std::string(bridge_process_message_fn()));
    // Only a TypeError becomes 'throw'. Another exception comes back as its own text and fails the
    // comparison with a readable message.
    const std::string got =
        page.run(std::string("(() => { try { return serialise(") + c.payload +
                 ").data } catch (e) { return e instanceof TypeError ? 'throw' : String(e) } })()");
    // `got` is JSON text wrapped in a JSON string, so its inner quotes appear with backslashes.
    // The Map sits after 80 plain keys and must still be written as {"z":0}, not as the {} that
    // JSON.stringify gives for a Map.
    if (c.text == nullptr) {
      EXPECT_NE(got.find(R"("m\":{\"z\":0})"), std::string::npos) << c.name << ": " << got;
    } else if (std::string_view(c.text) == "throw") {
      EXPECT_EQ(got, "\"throw\"") << c.name;
    } else {
      // `dump()` applies the same second encoding to the expected text: {"a":1} becomes
      // "{\"a\":1}".
      EXPECT_EQ(got, nlohmann::json(std::string(c.text)).dump()) << c.name;
    }
    // A getter may return something different on a second read, so inspecting a value and then
    // writing it must cost one read in total.
    EXPECT_EQ(page.run("reads"), std::to_string(c.reads)) << c.name;
  }
}

}  // namespace
}  // namespace orvalis
