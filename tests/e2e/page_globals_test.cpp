// The injected page scripts in the real web view: the globals on local and
// remote pages, before the page's own scripts and never in sub-frames, no
// key in any published function, and drag regions under real clicks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "harness/build_paths.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

// What a page's first script and a sub-frame's script can see of the bridge.
constexpr const char* kSeen = R"js(({
  isShell: window.isShell === true,
  internals: typeof window.__SHELL_INTERNALS__,
  ipc: typeof window.ipc,
  window: window.__SHELL_INTERNALS__ ? __SHELL_INTERNALS__.metadata.currentWindow.label : null,
  webview: window.__SHELL_INTERNALS__ ? __SHELL_INTERNALS__.metadata.currentWebview.label : null,
  invoke: window.__SHELL_INTERNALS__ ? typeof __SHELL_INTERNALS__.invoke : null,
  listeners: typeof window.__internal_unstable_listeners_function_id__,
  events: typeof window.__SHELL_EVENT_PLUGIN_INTERNALS__
}))js";

// Compared as a whole with the object kSeen builds, so a key added to kSeen must be added here and
// to kAbsent as well.
const nlohmann::json kPresent = {{"isShell", true},         {"internals", "object"}, {"ipc", "object"},
                                 {"window", "main"},        {"webview", "main"},     {"invoke", "function"},
                                 {"listeners", "function"}, {"events", "object"}};
// The three null entries come from kSeen's own fallback when the internals object is missing,
// while typeof yields the string "undefined". No field is left undefined, since JSON would drop it
// and the comparison would fail on a missing key.
const nlohmann::json kAbsent = {{"isShell", false},         {"internals", "undefined"}, {"ipc", "undefined"},
                                {"window", nullptr},        {"webview", nullptr},       {"invoke", nullptr},
                                {"listeners", "undefined"}, {"events", "undefined"}};

// kSeen is a parenthesised expression, so it can be assigned here, assigned to the parent in the
// frame and put after "return" in a driver call. It is evaluated in the head, before any other
// script of the page. The mousedown listener works in the bubbling phase, so a press that the
// shell's handler stops earlier is not recorded.
std::string fixture_page() {
  return std::string("<!doctype html><html><head><title>fixture</title><script>window.early = ") + kSeen +
         R"js(;
  window.downs = []; addEventListener('mousedown', (e) => downs.push(e.target.id + ':' + e.detail));
  window.rejections = []; addEventListener('unhandledrejection', (e) => rejections.push(String(e.reason)));
  </script></head><body style="margin:0">
  <div id=deep data-shell-drag-region=deep style="position:absolute;left:0;top:0;width:400px;height:100px;background:#ccc">
    <span id=label style="position:absolute;left:10px;top:10px;width:100px;height:40px">drag</span>
    <button id=button style="position:absolute;left:200px;top:10px;width:100px;height:40px">b</button>
  </div>
  <iframe id=frame src="/frame" style="position:absolute;top:300px"></iframe>
  </body></html>)js";
}

// Serves a fixture page with a same-origin sub-frame and opens it in a fresh shell for each test.
// The page records what it sees in window variables, which the tests then read through the driver.
class PageGlobals : public testing::Test {
 protected:
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    standin_->route("/", StandinResponse::html(fixture_page()));
    // The frame can write to parent.frameSaw because its relative address gives it the same origin
    // as the fixture page. From another origin the browser would block the write and the wait for
    // it would run out.
    standin_->route("/frame", StandinResponse::html(std::string("<!doctype html><script>parent.frameSaw = ") +
                                                    kSeen + "</script>frame"));
    auto session = start_standin_session(home_, *standin_);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
  }

  // Clicks `count` times at a point of the page (the view fills the window)
  // once it has loaded and painted.
  void click_page(int x, int y, int count) {
    session_->execute_async(
        "const done = arguments[0];"
        "const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"
        "document.readyState === 'complete' ? painted() : addEventListener('load', painted)");
    // The X connection is opened on the first click and kept for the rest of the test, so tests
    // that never click do not open one.
    if (!x_) {
      auto probe = X11Probe::open();
      ASSERT_TRUE(probe) << probe.error().message;
      x_.emplace(std::move(*probe));
    }
    auto windows = x_->windows_titled(kProductName);
    ASSERT_EQ(windows.size(), 1u);
    // Looked up for each call, so a window that has moved between two calls is still hit. The page
    // point is added to the window's corner.
    auto geometry = x_->geometry(windows.front());
    ASSERT_TRUE(geometry);
    for (int i = 0; i < count; ++i) ASSERT_TRUE(x_->click(geometry->x + x, geometry->y + y, 1));
  }

  // Polls until the expression is something other than null; false, 0 or an empty list would end
  // the wait at once. The expression must therefore yield null while the value is not ready. On a
  // timeout null is returned and the caller's comparison fails.
  nlohmann::json wait_for_value(const std::string& expression) {
    nlohmann::json value;
    wait_until(
        10s,
        [&] {
          value = session_->execute("return " + expression);
          return !value.is_null();
        },
        50ms);
    return value;
  }

  // Members are destroyed in reverse order, so the session goes before the service it talks to,
  // and the home directory goes last.
  TestHome home_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> x_;
};

TEST_F(PageGlobals, PresentBeforeThePagesFirstScriptAndAbsentFromSubFrames) {
  EXPECT_EQ(session_->execute("return window.early"), kPresent) << "the remote page";
  // Polled, unlike window.early, because the frame loads on its own after the parent's script has
  // run.
  EXPECT_EQ(wait_for_value("window.frameSaw || null"), kAbsent) << "a sub-frame";

  session_->navigate("shell://localhost/error.html");
  ASSERT_TRUE(
      session_->wait_for_url([](const std::string& at) { return at == "shell://localhost/error.html"; }, 15s));
  // This page has no fixture script, so the driver evaluates kSeen after navigation. That shows
  // the globals are there, not that they came before the page's own scripts.
  EXPECT_EQ(session_->execute(std::string("return ") + kSeen), kPresent) << "the offline page";
  EXPECT_EQ(
      session_->execute("return [__SHELL_INTERNALS__.plugins.path.sep, __SHELL_INTERNALS__.plugins.path.delimiter,"
                        " __SHELL_INTERNALS__.__SHELL_PATTERN__.pattern]"),
      (nlohmann::json{"/", ":", "brownfield"}));
}

TEST_F(PageGlobals, PublishedFunctionsHoldNoKeyAndCannotBeReplaced) {
  // Walks own properties from the four published globals, up to four levels down, and collects the
  // source text of each function it meets. The seen set ends cycles such as a function and its
  // prototype's constructor. Only data properties are followed, so no getter runs.
  // Function.prototype.toString is called directly, so a toString property on the function itself
  // cannot change the text.
  const nlohmann::json result = session_->execute(R"js(
    const sources = []
    const seen = new Set()
    const visit = (value, depth) => {
      if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value) || depth > 4) return
      seen.add(value)
      if (typeof value === 'function') sources.push(Function.prototype.toString.call(value))
      for (const name of Reflect.ownKeys(value)) {
        const d = Object.getOwnPropertyDescriptor(value, name)
        if (d && 'value' in d) visit(d.value, depth + 1)
      }
    }
    for (const name of ['ipc', '__SHELL_INTERNALS__', '__SHELL_EVENT_PLUGIN_INTERNALS__',
                        '__internal_unstable_listeners_function_id__']) visit(window[name], 0)
    // A key would be a quoted literal of 20 Z85 characters.
    const literal = /["'`][0-9a-zA-Z.\-:+=^!\/*?&<>()\[\]{}@%$#]{20}["'`]/
    const postMessage = window.ipc.postMessage
    try { window.ipc.postMessage = () => {} } catch (_) {}
    try { window.__SHELL_INTERNALS__.invoke = () => {} } catch (_) {}
    try { window.__SHELL_INTERNALS__ = {} } catch (_) {}
    return {
      published: ['function sendMessage(', 'function invoke(', 'function runCallback(', 'function listeners(',
                  'function unregisterListener(', '(text) =>'].filter((f) => !sources.some((s) => s.startsWith(f))),
      keyLike: sources.filter((s) => literal.test(s) || s.includes("JSON.parse('")),
      kept: window.ipc.postMessage === postMessage && typeof __SHELL_INTERNALS__.invoke === 'function' &&
            __SHELL_INTERNALS__.invoke.name === 'invoke'
    })js");
  // Lists the expected functions that the walk did not find. It has to be empty for the next check
  // to mean anything: a walk that reached nothing would also find no key.
  EXPECT_EQ(result["published"], nlohmann::json::array()) << "functions not found";
  // The pattern needs exactly 20 allowed characters between quotes. A literal with a space, an
  // underscore or a vertical bar does not match, so a command name such as "plugin:event|listen"
  // is no false alarm.
  EXPECT_EQ(result["keyLike"], nlohmann::json::array());
  // Writing to a read-only property either throws or is silently ignored, depending on strict
  // mode. The script therefore swallows exceptions and judges by reading the values back.
  EXPECT_EQ(result["kept"], true);
}

TEST_F(PageGlobals, DragRegionsStopTheMousedownOnlyOutsideClickableElements) {
  // The label is clicked first on purpose: if its press reached the page, the list would start
  // with "label:1" by the time the button's press is seen. No fixed delay is needed to show that
  // something did not happen.
  click_page(50, 30, 1);   // the label inside the "deep" region
  click_page(250, 30, 1);  // the button inside it
  // An empty list is not null and would end the wait too early, so the expression maps it to null.
  // "button:1" is the target's id and the click count.
  EXPECT_EQ(wait_for_value("downs.length ? downs : null"), (nlohmann::json{"button:1"}))
      << "the drag region's own mousedown does not reach the page";
}

}  // namespace
}  // namespace orvalis::e2e
