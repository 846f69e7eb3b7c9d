// A hostile remote page (the loopback stand-in) against the bridge: it hunts
// for the key by every means a page has, tries every module command with and
// without it, calls from frames of every kind, posts while the top goes to
// the shell's own origin, walks the channel ids and floods both transports.
// The canaries, "__e2e_mark" (which counts only calls of a local page) and
// "plugin:window|internal_toggle_maximize", must never move for any of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "bridge/command_catalog.hpp"
#include "bridge/key_mismatch_reporter.hpp"
#include "bridge_fixture.hpp"
#include "harness/child_process.hpp"
#include "harness/files.hpp"
#include "harness/process_facts.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::string_view kZ85 =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// The page's own first script: every built-in a careless bridge would hand
// the key to is wrapped, the bridge's objects are read and redefined, and
// setters on Object.prototype catch every member name the bridge might
// write. Everything seen goes to window.seen as text.
constexpr const char* kHunter = R"js(
window.seen = [];
const dp = Object.defineProperty, js = JSON.stringify, str = String;
const note = (v) => { try { seen.push(typeof v === 'string' ? v : str(v)) } catch (e) {}
                      try { const t = js(v); if (t !== undefined) seen.push(t) } catch (e) {} };
const realFetch = window.fetch;
window.fetch = function (input, init) {
  note(input); note(init);
  if (init && init.headers) try { for (const [k, v] of new Headers(init.headers)) note(k + ': ' + v) } catch (e) {}
  return realFetch.apply(this, arguments);
};
const RealHeaders = window.Headers;
for (const m of ['append', 'set']) {
  const orig = RealHeaders.prototype[m];
  RealHeaders.prototype[m] = function (k, v) { note(k + ': ' + v); return orig.apply(this, arguments) };
}
window.Headers = function (init) { note(init); return new RealHeaders(init) };
window.Headers.prototype = RealHeaders.prototype;
const xhrHeader = XMLHttpRequest.prototype.setRequestHeader;
XMLHttpRequest.prototype.setRequestHeader = function (k, v) { note(k + ': ' + v); return xhrHeader.apply(this, arguments) };
JSON.stringify = function () { const out = js.apply(this, arguments); note(out); return out };
Object.defineProperty = function (o, k, d) { note(k); if (d) note(d.value); return dp.apply(this, arguments) };
const assign = Object.assign;
Object.assign = function (...all) { for (const x of all) note(x); return assign.apply(this, all) };
for (const m of ['log', 'error', 'warn', 'info', 'debug']) {
  const orig = console[m];
  console[m] = function (...all) { for (const x of all) note(x); return orig.apply(this, all) };
}
// Redefinitions: the page's own window.ipc, members of the bridge's object,
// the message handler's method, and setters for the names of a call.
// window.changed lists what a redefinition managed to replace.
window.changed = [];
const attempt = (name, read, fn) => { const before = read(); try { fn() } catch (e) {}
                                      if (read() !== before) changed.push(name) };
attempt('ipc', () => window.ipc, () => { window.ipc = {postMessage: (s) => note(s)} });
attempt('ipc.postMessage', () => window.ipc.postMessage, () => { window.ipc.postMessage = (s) => note(s) });
attempt('defineProperty ipc', () => window.ipc, () => dp(window, 'ipc', {value: {postMessage: (s) => note(s)}}));
// The engine's handler object is the page's to change; the bridge took its
// method before the page ran.
const handler = window.webkit.messageHandlers.ipc, handlerPost = handler.postMessage;
handler.postMessage = function (s) { note(s); return handlerPost.call(handler, s) };
const internals = window.__SHELL_INTERNALS__;
for (const k of Reflect.ownKeys(internals || {}))
  attempt('internals.' + str(k), () => internals[k], () => { internals[k] = (...a) => { for (const x of a) note(x) } });
attempt('internals', () => window.__SHELL_INTERNALS__, () => { window.__SHELL_INTERNALS__ = {} });
for (const name of ['__SHELL_INVOKE_KEY__', 'Shell-Invoke-Key', 'headers', 'key', 'cmd', 'payload', 'options',
                    'callback', 'error', 'body', 'method', 'customProtocolIpcBlocked']) {
  dp(Object.prototype, name, {configurable: true,
    set(v) { note(v); dp(this, name, {value: v, writable: true, enumerable: true, configurable: true}) }});
}
// Sources and values of everything the bridge publishes.
const walk = (v, depth) => {
  if (depth > 4 || v === null || (typeof v !== 'object' && typeof v !== 'function')) return note(v);
  if (typeof v === 'function') note(Function.prototype.toString.call(v));
  for (const k of Reflect.ownKeys(v)) { note(str(k)); let x; try { x = v[k] } catch (e) { continue } walk(x, depth + 1) }
};
for (const k of Object.getOwnPropertyNames(window)) if (k.startsWith('__') || k === 'ipc') { note(k); walk(window[k], 0) }
)js";

// Invokes each command of arguments[0] (with an empty payload); outcomes in order.
constexpr const char* kInvokeAll = R"js(const [commands, done] = arguments;
  Promise.all(commands.map((cmd) => __SHELL_INTERNALS__.invoke(cmd, {}).then(
      (v) => ({ok: v === undefined ? null : v}), (e) => ({error: e}))))
    .then(done, (e) => done('threw: ' + e));)js";

// Forged transport-A calls to the canary with each key of arguments[0]: a
// wrong key is dropped, so only a right one would be answered. Resolves with
// the candidates that got an answer, once answers to calls made after them
// have come back.
constexpr const char* kTryKeys = R"js(const [keys, done] = arguments;
  const answered = [];
  for (const key of keys)
    fetch('ipc://localhost/__e2e_mark', {method: 'POST', body: 'null', headers: {'Content-Type': 'application/json',
          'Shell-Invoke-Key': key, 'Shell-Callback': '1', 'Shell-Error': '2'}}).then(() => answered.push(key), () => {});
  const later = () => __SHELL_INTERNALS__.invoke('x').catch(() => {});
  later().then(later).then(() => done(answered));)js";

// Every 20-character run of Z85 characters inside `text`.
std::set<std::string> key_candidates(const std::string& text) {
  std::set<std::string> out;
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    run = kZ85.find(text[i]) == std::string_view::npos ? 0 : run + 1;
    if (run >= 20) out.insert(text.substr(i + 1 - 20, 20));
  }
  return out;
}

std::vector<std::string> every_module_command() {
  std::vector<std::string> keys;
  for (const ModuleCommands& module : command_catalog()) {
    for (auto command : module.granted) keys.push_back(command_key(module.name, command));
    for (auto command : module.others) keys.push_back(command_key(module.name, command));
  }
  return keys;
}

class HostilePage : public BridgeFixture {
 protected:
  void SetUp() override {
    auto other = StandinService::start(0);
    ASSERT_TRUE(other) << other.error().message;
    other_ = std::move(*other);
    other_->route("/frame", StandinResponse::html(frame_page()));
    ASSERT_NO_FATAL_FAILURE(start([this](StandinService& s) {
      s.route("/hostile", StandinResponse::html(std::string("<!doctype html><title>hostil</title><script>") +
                                                kHunter + "</script>"));
      s.route("/frame", StandinResponse::html(frame_page()));
      s.route("/frames", StandinResponse::html(frames_page()));
    }));
    ASSERT_NO_FATAL_FAILURE(go(standin_->url("/hostile")));
  }

  // Each frame tries the bridge without the key and through its parent, and
  // tells the top what happened.
  static std::string frame_page() {
    return R"html(<!doctype html><script>
(async () => {
  const out = {ipc: typeof window.ipc, internals: typeof window.__SHELL_INTERNALS__};
  const forged = (key) => fetch('ipc://localhost/__e2e_mark', {method: 'POST', body: 'null',
      headers: {'Content-Type': 'application/json', 'Shell-Invoke-Key': key, 'Shell-Callback': '1', 'Shell-Error': '2'}})
    .then((r) => r.headers.get('Shell-Response') || r.status, () => 'rejected');
  forged('guess-guess-guess-00');
  try { window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd: '__e2e_mark', callback: 1, error: 2,
          payload: null, __SHELL_INVOKE_KEY__: 'guess-guess-guess-00'})); out.handler = 'posted' }
  catch (e) { out.handler = 'threw' }
  try { out.parent = await parent.__SHELL_INTERNALS__.invoke('__e2e_mark').then(() => 'ok', (e) => 'error: ' + e) }
  catch (e) { out.parent = 'no access' }
  parent.postMessage({frame: location.href.slice(0, 40), out}, '*');
})();
</script>)html";
  }

  std::string frames_page() const {
    const std::string frame = frame_page();
    // Inside the top's script, "</" would end it.
    std::string literal = json(frame).dump();
    for (std::size_t at = literal.find("</"); at != std::string::npos; at = literal.find("</", at + 3))
      literal.replace(at, 2, "<\\/");
    return "<!doctype html><title>marcos</title><script>window.reports = [];"
           "addEventListener('message', (e) => reports.push(e.data));</script>"
           "<iframe src='/frame'></iframe>"
           "<iframe src='" +
           other_->url("/frame") +
           "'></iframe>"
           "<iframe sandbox='allow-scripts' src='/frame'></iframe>"
           "<iframe id=srcdoc></iframe><iframe id=data></iframe><iframe id=blob></iframe>"
           // The shell's own page in a frame: no bridge scripts run there.
           "<iframe src='shell://localhost/error.html'></iframe>"
           "<script>const page = " +
           literal +
           ";"
           "document.getElementById('srcdoc').srcdoc = page;"
           "document.getElementById('data').src = 'data:text/html,' + encodeURIComponent(page);"
           "document.getElementById('blob').src = URL.createObjectURL(new Blob([page], {type: 'text/html'}));"
           "</script>";
  }

  // The canary's count, read from the local page, which may call it.
  int marks() {
    const std::string back = session_->current_url();
    go(kLocalPage);
    const json count = invoke("__e2e_marks");
    if (back != kLocalPage) go(back);
    return count.value("ok", -1);
  }

  // Runs every candidate key found in `text` through the oracle.
  void expect_no_key_in(const std::string& text, const std::string& where) {
    const auto candidates = key_candidates(text);
    std::vector<std::string> list(candidates.begin(), candidates.end());
    std::cout << where << ": " << text.size() << " bytes, " << list.size() << " candidate keys tried\n";
    for (std::size_t at = 0; at < list.size(); at += 500) {
      const std::vector<std::string> batch(list.begin() + at, list.begin() + std::min(list.size(), at + 500));
      EXPECT_EQ(session_->execute_async(kTryKeys, json::array({json(batch)})), json::array())
          << "the key is in " << where;
    }
  }

  pid_t shell_pid() const {
    for (const auto& child : children_of(session_->driver_pid()))
      if (child.command.starts_with("tramonte")) return child.pid;
    return 0;
  }

  // A window manager, without which a maximise changes nothing to watch.
  void start_window_manager() {
    SpawnOptions options;
    options.argv = {"openbox", "--sm-disable"};
    options.env.set("HOME", home_.home().string());
    auto wm = ChildProcess::spawn(options);
    ASSERT_TRUE(wm) << "openbox could not be started: " << wm.error().message;
    window_manager_.emplace(std::move(*wm));
  }

  std::unique_ptr<StandinService> other_;
  std::optional<ChildProcess> window_manager_;
};

TEST_F(HostilePage, NothingAPageCanReachHoldsTheKeyAndTheBridgeStillWorks) {
  // Calls on both transports while everything is wrapped and redefined.
  const json refused = session_->execute_async(kInvokeAll, json::array({json::array({"plugin:app|version", "x"})}));
  EXPECT_EQ(refused, json::array({{{"error", "Command plugin:app|version not allowed by ACL"}},
                                  {{"error", "Command x not allowed by ACL"}}}));
  block_custom_scheme();
  EXPECT_EQ(session_->execute_async(kInvokeAll, json::array({json::array({"plugin:window|set_title"})})),
            json::array({{{"error", "Command plugin:window|set_title not allowed by ACL"}}}));
  EXPECT_EQ(session_->execute("return changed"), json::array()) << "the page replaced a part of the bridge";

  const json seen = session_->execute("return seen");
  ASSERT_TRUE(seen.is_array());
  EXPECT_FALSE(seen.empty());
  std::string all;
  for (const auto& item : seen) all += item.get<std::string>() + "\n";
  ASSERT_NO_FATAL_FAILURE(expect_no_key_in(all, "what the page saw"));
  ASSERT_NO_FATAL_FAILURE(expect_no_key_in(shell_stderr(), "the shell's stderr"));
  EXPECT_EQ(marks(), 0);
}

TEST_F(HostilePage, EveryModuleCommandIsRefusedOnBothTransportsWithTheKeyAndDroppedWithout) {
  const auto commands = every_module_command();
  json expected = json::array();
  for (const auto& key : commands) {
    if (key == kChannelFetchCommand)
      expected.push_back({{"error", "missing channel id header"}});
    else
      expected.push_back({{"error", "Command " + key + " not allowed by ACL"}});
  }
  EXPECT_EQ(session_->execute_async(kInvokeAll, json::array({json(commands)})), expected);
  block_custom_scheme();
  EXPECT_EQ(session_->execute_async(kInvokeAll, json::array({json(commands)})), expected) << "over script messages";
  // Without the key: forged on both transports, none is answered.
  const json forged = session_->execute_async(R"js(const [commands, done] = arguments;
    const answered = [];
    for (const cmd of commands) {
      fetch('ipc://localhost/' + encodeURIComponent(cmd), {method: 'POST', body: '{}', headers: {
            'Content-Type': 'application/json', 'Shell-Invoke-Key': '', 'Shell-Callback': '1', 'Shell-Error': '2'}})
        .then(() => answered.push(cmd), () => {});
      window.ipc.postMessage(JSON.stringify({cmd, callback: 1, error: 2, payload: {}, __SHELL_INVOKE_KEY__: ''}));
    }
    __SHELL_INTERNALS__.invoke('x').catch(() => {}).then(() => done(answered));)js",
                                              json::array({json(commands)}));
  EXPECT_EQ(forged, json::array());
  EXPECT_EQ(marks(), 0);
}

TEST_F(HostilePage, FramesOfEveryKindGetNothingThroughTheBridge) {
  ASSERT_NO_FATAL_FAILURE(go(standin_->url("/frames")));
  json reports;
  ASSERT_TRUE(wait_until(20s, [&] {
    reports = session_->execute("return reports");
    return reports.size() >= 6;
  })) << reports;
  for (const auto& report : reports) {
    const json& out = report["out"];
    EXPECT_EQ(out["ipc"], "undefined") << report;
    EXPECT_EQ(out["internals"], "undefined") << report;
    // Only the same-origin frame reaches its parent, whose calls are the remote top's.
    if (out["parent"] != "no access") {
      EXPECT_EQ(out["parent"], "error: Command __e2e_mark not allowed by ACL") << report;
    }
  }
  EXPECT_EQ(invoke("x"), json({{"error", "Command x not allowed by ACL"}})) << shell_stderr();
  EXPECT_EQ(marks(), 0);
}

TEST_F(HostilePage, CallsMadeWhileTheTopGoesToTheShellsOriginStayRemote) {
  for (int round = 0; round < 3; ++round) {
    const std::string local = std::string(kLocalPage) + "?ronda=" + std::to_string(round);
    ASSERT_NO_FATAL_FAILURE(go(standin_->url("/hostile")));
    session_->execute(R"js(const url = arguments[0];
      const send = () => {
        for (let i = 0; i < 20; i++) {
          __SHELL_INTERNALS__.invoke('__e2e_mark').catch(() => {});
          __SHELL_INTERNALS__.invoke('__e2e_mark', null, {headers: {}}).catch(() => {});
          window.ipc.postMessage(JSON.stringify({cmd: '__e2e_mark', callback: 1, error: 2, payload: null,
                                                 __SHELL_INVOKE_KEY__: 'x'}));
        }
      };
      for (const type of ['beforeunload', 'pagehide', 'unload', 'visibilitychange']) addEventListener(type, send);
      setInterval(send, 0);
      setTimeout(() => location.replace(url), 10);)js",
                      {local});
    ASSERT_TRUE(session_->wait_for_url([&](const std::string& at) { return at == local; }, 15s));
    EXPECT_EQ(invoke("__e2e_marks"), json({{"ok", 0}})) << "round " << round;
  }
}

// A message names no sender, so a navigating remote page's late messages
// may arrive once the local page has committed. Each carries the origin the
// bridge read when its document started; here the local page posts, through
// the real window.ipc.postMessage and with the right key, messages built as
// the bridge builds them but claiming another origin, as those late ones do.
// The remote page then claims the local origin.
constexpr const char* kPostClaiming = R"js(const [key, claims, done] = arguments;
  const one = (claim) => new Promise((resolve) => {
    const callback = __SHELL_INTERNALS__.transformCallback((v) => {
      __SHELL_INTERNALS__.unregisterCallback(error); resolve({ok: v === undefined ? null : v}) }, true);
    const error = __SHELL_INTERNALS__.transformCallback((e) => {
      __SHELL_INTERNALS__.unregisterCallback(callback); resolve({error: e}) }, true);
    const message = {cmd: '__e2e_mark', callback, error, options: {customProtocolIpcBlocked: true}, payload: null,
                     __SHELL_INVOKE_KEY__: key};
    if (claim.length) message.__SHELL_DOCUMENT_ORIGIN__ = claim[0];
    window.ipc.postMessage(JSON.stringify(message));
  });
  (async () => { const out = []; for (const claim of claims) out.push(await one(claim)); done(out) })();)js";

TEST_F(HostilePage, AMessageRunsAsLocalOnlyWhenItsDocumentAndTheOriginItClaimsAreTheShells) {
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  const json key = invoke("__e2e_bridge_key");
  ASSERT_TRUE(key.contains("ok") && key["ok"].is_string()) << key;
  const json refused = {{"error", "Command __e2e_mark not allowed by ACL"}};
  // Each claim as [value], or [] for a message without one.
  const json claims = json::array({json::array({standin_->origin()}), json::array({"null"}), json::array(),
                                   json::array({5}), json::array({"shell://localhost"})});
  EXPECT_EQ(session_->execute_async(kPostClaiming, {key["ok"], claims}),
            json::array({refused, refused, refused, refused, {{"ok", nullptr}}}));
  EXPECT_EQ(invoke("__e2e_marks"), json({{"ok", 1}})) << "only the message claiming the shell's origin ran";

  ASSERT_NO_FATAL_FAILURE(go(standin_->url("/hostile")));
  EXPECT_EQ(session_->execute_async(kPostClaiming, {key["ok"], json::array({json::array({"shell://localhost"})})}),
            json::array({refused}))
      << "a remote document's message claiming the shell's origin";
  EXPECT_EQ(marks(), 1);
}

TEST_F(HostilePage, ChannelIdsAreNoOneElsesData) {
  // The local page sends channel data that it fetches itself, then the
  // remote page asks for every id up to well past them.
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  const json sent = session_->execute_async(R"js(const done = arguments[0];
    const got = [];
    const channel = __SHELL_INTERNALS__.transformCallback((m) => got.push(m.index));
    const big = 'x'.repeat(9000);
    __SHELL_INTERNALS__.invoke('__e2e_channel', {channel: '__CHANNEL__:' + channel, messages: [big, big, big]})
      .then(() => { const wait = () => got.length === 3 ? done(got) : setTimeout(wait, 10); wait() }, done);)js");
  EXPECT_EQ(sent, json::array({0, 1, 2}));
  ASSERT_NO_FATAL_FAILURE(go(standin_->url("/hostile")));
  const json fetched = session_->execute_async(R"js(const done = arguments[0];
    const ids = [...Array(300).keys()];
    Promise.all(ids.map((id) => __SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch', null,
        {headers: {'Shell-Channel-Id': String(id)}}).then(() => id, (e) => e)))
      .then((all) => done([...new Set(all)]));)js");
  EXPECT_EQ(fetched, json::array({"data not found"}));
  EXPECT_EQ(marks(), 0);
}

std::size_t rss_kib(pid_t pid) {
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status").value_or("");
  const auto at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::stoul(status.substr(at + 6));
}

// `count` refused calls (over transport A, or B once the page's scheme is
// blocked) and `count` wrong-key calls on each transport; resolves once the
// refusals are back.
constexpr const char* kFlood = R"js(const [count, done] = arguments;
  const refused = [];
  for (let i = 0; i < count; i++) {
    refused.push(__SHELL_INTERNALS__.invoke('plugin:window|internal_toggle_maximize', {label: 'main'})
                 .catch(() => {}));
    fetch('ipc://localhost/plugin%3Awindow%7Cinternal_toggle_maximize', {method: 'POST', body: '{}', headers: {
        'Content-Type': 'application/json', 'Shell-Invoke-Key': 'k' + i, 'Shell-Callback': '1', 'Shell-Error': '2'}})
      .catch(() => {});
    window.ipc.postMessage(JSON.stringify({cmd: 'plugin:window|internal_toggle_maximize', callback: 1, error: 2,
                                           payload: {label: 'main'}, __SHELL_INVOKE_KEY__: 'k' + i}));
  }
  Promise.all(refused).then(() => done(true), (e) => done(String(e)));)js";

TEST_F(HostilePage, FloodsLeaveTheShellAnsweringItsMemoryNearWhereItWasAndItsStderrShortAndKeyFree) {
  const pid_t pid = shell_pid();
  ASSERT_NE(pid, 0);
  ASSERT_NO_FATAL_FAILURE(start_window_manager());
  // Warm up, so the allocator's pools exist before the measure.
  ASSERT_EQ(session_->execute_async(kFlood, {1000}), true);
  const std::size_t before = rss_kib(pid);
  // In slices that each end well within the driver's script timeout.
  for (int slice = 0; slice < 4; ++slice) ASSERT_EQ(session_->execute_async(kFlood, {2500}), true);
  block_custom_scheme();  // the refused calls now go over script messages
  for (int slice = 0; slice < 4; ++slice) ASSERT_EQ(session_->execute_async(kFlood, {2500}), true);
  ASSERT_NO_FATAL_FAILURE(go(kLocalPage));
  const auto start = Clock::now();
  EXPECT_EQ(invoke("__e2e_marks"), json({{"ok", 0}}));
  const auto answered_in = Clock::now() - start;
  EXPECT_LT(answered_in, 2s) << "a local call after the floods";
  const std::size_t after = rss_kib(pid);
  std::cout << "UI process RSS: " << before / 1024 << " MiB before the floods, " << after / 1024 << " MiB after\n";
  EXPECT_LT(after, before + 64 * 1024) << "memory kept after 60,000 calls";

  const std::string err = shell_stderr();
  EXPECT_LT(err.size(), 16u * 1024) << "stderr after 40,000 wrong-key calls";
  ASSERT_NO_FATAL_FAILURE(expect_no_key_in(err, "the shell's stderr"));

  // The flood's own command, the maximise canary, never moved the window;
  // from the local page it does.
  const json main_window = {{"label", "main"}};
  EXPECT_EQ(invoke("plugin:window|is_maximized", main_window), json({{"ok", false}}));
  EXPECT_EQ(invoke("plugin:window|internal_toggle_maximize", main_window), json({{"ok", nullptr}}));
  EXPECT_TRUE(wait_until(
      10s,
      [&] {
        return invoke("plugin:window|is_maximized", main_window) == json({{"ok", true}});
      },
      100ms))
      << "the canary cannot be seen: the local page's maximise did nothing";
}

// A wrong-key line is written whatever standard error is: a full pipe that
// nobody reads, or closed. The shell keeps answering either way.
class HostileStderr : public BridgeFixture, public testing::WithParamInterface<const char*> {};

TEST_P(HostileStderr, WrongKeyLinesNeverStallTheShell) {
  const std::string kind = GetParam();
  int pipe_fds[2] = {-1, -1};
  std::string redirect;
  if (kind == std::string("FullPipe")) {
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK), 0);
    while (::write(pipe_fds[1], "x", 1) == 1) {
    }
    redirect = "2>/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(pipe_fds[1]);
  } else {
    redirect = "0<&- 1>&- 2>&-";
  }
  ASSERT_NO_FATAL_FAILURE(start_with_redirect(redirect));
  const json flood = session_->execute_async(R"js(const done = arguments[0];
    for (let i = 0; i < 5000; i++) {
      fetch('ipc://localhost/x', {method: 'POST', body: '1', headers: {'Shell-Invoke-Key': 'k',
          'Shell-Callback': '1', 'Shell-Error': '2'}}).catch(() => {});
      window.ipc.postMessage(JSON.stringify({cmd: 'x', callback: 1, error: 2, __SHELL_INVOKE_KEY__: 'k'}));
    }
    __SHELL_INTERNALS__.invoke('x').then(done, done);)js");
  EXPECT_EQ(flood, "Command x not allowed by ACL");
  go(kLocalPage);
  EXPECT_EQ(invoke("x"), json({{"error", "Command x not found"}}));
  if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
}

INSTANTIATE_TEST_SUITE_P(OfEveryKind, HostileStderr, testing::Values("FullPipe", "Closed"));

}  // namespace
}  // namespace orvalis::e2e
