// Calls through the injected scripts to the real shell: what the internal
// origin and the remote page may call, the switch to script messages on a
// page whose content-security policy blocks the "ipc" scheme, wrapped
// built-ins that never see a call, and drag regions that send their commands.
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

// Invokes each [cmd, payload] of arguments[0] in turn; the outcomes in order.
constexpr const char* kInvokeAll = R"js(
  const [calls, done] = arguments
  const outcomes = []
  // Wrapped built-ins count only while the calls run (the driver itself
  // serialises the result with JSON.stringify).
  window.recording = true
  const next = (i) => {
    if (i === calls.length) {
      window.recording = false
      return done(outcomes)
    }
    __SHELL_INTERNALS__.invoke(calls[i][0], calls[i][1]).then(
      (value) => { outcomes.push({ ok: value }); next(i + 1) },
      (error) => { outcomes.push({ err: error }); next(i + 1) })
  }
  next(0))js";

// Wraps, in the page's first script, every page-visible built-in a careless
// bridge would hand the key to, counting the calls they get.
constexpr const char* kWrappers = R"js(<script>
  window.wrapped = []
  const wrap = (owner, name) => {
    const original = owner[name]
    owner[name] = function (...a) { if (window.recording) window.wrapped.push(name + ': ' + String(a[0]).slice(0, 40)); return original.apply(this, a) }
  }
  wrap(window, 'fetch')
  for (const m of ['set', 'append', 'get']) wrap(Headers.prototype, m)
  wrap(window.webkit.messageHandlers.ipc, 'postMessage')
  wrap(Object.getPrototypeOf(window.webkit.messageHandlers.ipc), 'postMessage')
  wrap(JSON, 'stringify')
  wrap(Object, 'defineProperty')
  try { wrap(window.ipc, 'postMessage') } catch (_) {}
  window.violations = 0
  addEventListener('securitypolicyviolation', () => { window.violations++ })
  window.rejections = []
  addEventListener('unhandledrejection', (e) => { rejections.push(String(e.reason)) })
  window.downs = []
  addEventListener('mousedown', (e) => { downs.push(e.detail) }, true)
</script>)js";

// Builds one [cmd, payload] pair in the shape kInvokeAll reads as calls[i][0] and calls[i][1]. A
// null payload stays in the pair as null, so the pair has two elements either way.
nlohmann::json call(const std::string& command, nlohmann::json payload) {
  return nlohmann::json::array({command, std::move(payload)});
}

// The full refusal text, compared for equality: refusal("plugin:app|version") gives "Command
// plugin:app|version not allowed by ACL". A change to the shell's wording must be made here too.
std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

class PageBridge : public testing::Test {
 protected:
  // Routes are registered before the session starts, because the shell loads "/" as part of
  // starting. A fatal failure here makes GoogleTest skip the test body, so the bodies can use
  // standin_ and session_ without null checks.
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    // The zero margin makes the absolute offsets equal to view coordinates. The label covers x 10
    // to 110 and the button x 200 to 300, both y 10 to 50, so a click at (50, 30) hits the label
    // and one at (250, 30) the button. Move the elements and the click points must follow.
    standin_->route("/", StandinResponse::html(std::string("<!doctype html><title>remote</title>") + kWrappers +
                                               R"(<body style="margin:0">
      <div data-shell-drag-region=deep style="position:absolute;left:0;top:0;width:400px;height:100px">
        <span style="position:absolute;left:10px;top:10px;width:100px;height:40px">drag</span>
        <button style="position:absolute;left:200px;top:10px;width:100px;height:40px">b</button>
      </div></body>)"));
    // Only connect-src is restricted, so the inline wrapper script still runs while requests made
    // with fetch are blocked. The policy stands before the script and is in force from its first
    // line.
    standin_->route("/csp",
                    StandinResponse::html(
                        "<!doctype html><meta http-equiv='Content-Security-Policy' content=\"connect-src 'none'\">"
                        "<title>csp</title>" +
                        std::string(kWrappers)));
    auto session = start_standin_session(home_, *standin_);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
  }

  // The URL must match exactly, in the form the browser reports it. A failed assertion leaves only
  // this helper, so the calling test goes on and fails at its own checks.
  void go(const std::string& url) {
    session_->navigate(url);
    ASSERT_TRUE(session_->wait_for_url([&](const std::string& at) { return at == url; }, 15s));
  }

  // The script unpacks its arguments as [calls, done], so the whole list is passed as one argument
  // and the driver adds its callback after it.
  nlohmann::json invoke_all(const nlohmann::json& calls) { return session_->execute_async(kInvokeAll, {calls}); }

  // Turns page coordinates into screen coordinates by adding the window's position: with the
  // window at (100, 50), the page point (50, 30) is clicked at (150, 80). This holds only while
  // the view starts at the window's top-left corner. Exactly one window may carry the product
  // title, or the target would be ambiguous.
  void click_page(int x, int y, int count) {
    wait_for_layout();
    auto probe = X11Probe::open();
    ASSERT_TRUE(probe) << probe.error().message;
    auto windows = probe->windows_titled(kProductName);
    ASSERT_EQ(windows.size(), 1u);
    auto geometry = probe->geometry(windows.front());
    ASSERT_TRUE(geometry);
    for (int i = 0; i < count; ++i) ASSERT_TRUE(probe->click(geometry->x + x, geometry->y + y, 1));
  }

  // The page has loaded and painted, so a click lands on its elements.
  void wait_for_layout() {
    // The callback of a first animation frame runs before that frame is painted, so the second one
    // is awaited. A complete page is not given a load listener, since its load event may already
    // have passed and the wait would never end.
    session_->execute_async(
        "const done = arguments[0];"
        "const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"
        "document.readyState === 'complete' ? painted() : addEventListener('load', painted)");
  }

  // Returns the last list read even when the ten seconds run out, so a shortfall shows up in the
  // caller's comparison. The list grows over the page's life: the count must include rejections
  // from earlier clicks.
  nlohmann::json wait_for_rejections(std::size_t count) {
    nlohmann::json value;
    wait_until(
        10s,
        [&] {
          value = session_->execute("return window.rejections");
          return value.size() >= count;
        },
        50ms);
    return value;
  }

  TestHome home_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
};

TEST_F(PageBridge, TheRemotePageIsRefusedEveryModuleCommand) {
  // The explicit array() matters: nlohmann::json turns a plain brace list of two-element arrays
  // that each start with a string into an object, and the script needs a list with a length and an
  // order.
  const nlohmann::json calls = nlohmann::json::array(
      {call("plugin:app|version", nullptr),
       call("plugin:event|listen", {{"event", "x"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}),
       call("plugin:window|set_title", {{"title", "t"}}), call("plugin:path|resolve_directory", {{"directory", 1}}),
       call("plugin:nothing|here", nlohmann::json::object()), call("an_app_command", nlohmann::json::object())});
  nlohmann::json expected = nlohmann::json::array();
  // The double braces make an object with the single key "err", the shape kInvokeAll records for a
  // rejected call. The calls run one after another, so outcomes line up with commands by position.
  for (const auto& call : calls) expected.push_back({{"err", refusal(call[0])}});
  EXPECT_EQ(invoke_all(calls), expected);
  EXPECT_EQ(session_->execute("return window.wrapped"), nlohmann::json::array())
      << "a wrapped built-in was handed a call";
}

TEST_F(PageBridge, TheInternalOriginCallsGrantedCommandsAndEventsComeBack) {
  go("shell://localhost/error.html");
  // The refused call comes first and its catch lets the chain go on to listen and emit. The id is
  // stored before emit is sent, so it is set by the time the handler reports back. A failure later
  // in the chain ends the script with "error" instead of leaving it to time out.
  const nlohmann::json got = session_->execute_async(R"js(
    const done = arguments[0]
    const { invoke, transformCallback } = __SHELL_INTERNALS__
    const events = []
    const handler = transformCallback((e) => {
      events.push(e)
      if (events.length === 1) done({ id, events, refused })
    })
    let id, refused
    invoke('plugin:window|set_title', { title: 'no' }).catch((e) => { refused = e })
      .then(() => invoke('plugin:event|listen', { event: 'ping', target: { kind: 'Any' }, handler }))
      .then((eventId) => {
        id = eventId
        return invoke('plugin:event|emit', { event: 'ping', payload: { bytes: new Uint8Array([1, 2, 3]), m: new Map([['k', 'v']]) } })
      })
      .catch((e) => done({ error: String(e) })))js");
  // Checked before the other fields are read, because a broken chain sends back nothing but
  // "error".
  ASSERT_FALSE(got.contains("error")) << got;
  EXPECT_EQ(got["refused"], refusal("plugin:window|set_title"));
  ASSERT_TRUE(got["id"].is_number_unsigned()) << got;
  ASSERT_EQ(got["events"].size(), 1u);
  const auto& event = got["events"][0];
  EXPECT_EQ(event["event"], "ping");
  EXPECT_EQ(event["id"], got["id"]);
  // Plain JSON.stringify would turn the typed array into {"0":1,"1":2,"2":3} and the Map into {}.
  // The bridge has to deliver them as a list and as an object with the Map's entries.
  EXPECT_EQ(event["payload"], (nlohmann::json{{"bytes", {1, 2, 3}}, {"m", {{"k", "v"}}}}));
}

TEST_F(PageBridge, APolicyThatBlocksTheSchemeSwitchesToMessagesOnce) {
  go(standin_->url("/csp"));
  const nlohmann::json calls = nlohmann::json::array(
      {call("plugin:app|version", nullptr), call("plugin:app|name", nullptr), call("plugin:app|name", nullptr)});
  EXPECT_EQ(invoke_all(calls), (nlohmann::json{{{"err", refusal("plugin:app|version")}},
                                               {{"err", refusal("plugin:app|name")}},
                                               {{"err", refusal("plugin:app|name")}}}));
  // Three calls, one violation: the first call runs into the policy and still gets its answer, and
  // the later two go straight to messages. A count of 3 would mean the switch was not remembered.
  EXPECT_EQ(session_->execute("return window.violations"), 1) << "only the first call tried the scheme";
  EXPECT_EQ(session_->execute("return window.wrapped"), nlohmann::json::array())
      << "a wrapped built-in was handed a call";
}

TEST_F(PageBridge, DragRegionsSendTheirCommands) {
  click_page(50, 30, 1);   // inside the region
  click_page(250, 30, 1);  // the button: no drag
  // Commands sent by the drag script are refused on the remote page, and the unhandled rejections
  // are what makes them visible here. Braces around a single string give a one-element array,
  // which matches the page's list.
  EXPECT_EQ(wait_for_rejections(1), nlohmann::json{refusal("plugin:window|start_dragging")})
      << "mousedowns seen: " << session_->execute("return window.downs");
  // A double click adds two entries to the one already there, hence the wait for three: its first
  // press asks for a drag, its second for the maximize toggle. A late rejection from the button
  // click would also spoil this exact list.
  click_page(50, 30, 2);
  EXPECT_EQ(wait_for_rejections(3),
            (nlohmann::json{refusal("plugin:window|start_dragging"), refusal("plugin:window|start_dragging"),
                            refusal("plugin:window|internal_toggle_maximize")}));
}

}  // namespace
}  // namespace orvalis::e2e
