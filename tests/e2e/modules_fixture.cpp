/*
 * Starts a shell under a WebDriver session and lets tests call its commands by running JavaScript
 * in its page. Start-up fills the members in order (service, session, X11 probe), and the other
 * helpers dereference them, so it has to succeed first. Command calls go through one function that
 * turns a settled promise into a JSON reply, which two wrappers check for success or refusal.
 * Event helpers share a record kept in the page itself, so it is lost with the document. The
 * window manager is optional and is started only by tests that call for it.
 */
#include "modules_fixture.hpp"

#include <chrono>
#include <cstdlib>

#include "harness/deadline.hpp"
#include "harness/files.hpp"

namespace orvalis::e2e {

using namespace std::chrono_literals;
using nlohmann::json;

// Both outcomes of the promise go to done, the extra last argument of an async script, so a
// refusal comes back as data and not as a script error. An ArrayBuffer has no JSON form of its
// own, hence the copy: bytes ff 00 arrive as [255, 0].
json invoke(WebDriverSession& session, const std::string& command, json payload) {
  return session.execute_async(R"js(
    const [command, payload, done] = arguments;
    window.__SHELL_INTERNALS__.invoke(command, payload).then(
      (value) => done({ok: value instanceof ArrayBuffer ? Array.from(new Uint8Array(value)) : value}),
      (e) => done({error: typeof e === 'string' ? e : String(e)}));
  )js",
                               json::array({command, payload}));
}

// A failed ASSERT returns from here with the later members still empty. Called from SetUp, that
// makes gtest skip the test body but still run TearDown.
void ModulesFixture::start(const char* binary, std::vector<std::string> args) {
  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  standin_ = std::move(*service);
  standin_->route("/", StandinResponse::html("<!doctype html><title>servicio</title>service root"));

  BrowserOptions options{.binary = binary, .args = std::move(args), .env = home_.environment()};
  options.env.set("SHELL_WEBVIEW_AUTOMATION", "true");
  auto session = WebDriverSession::start(options);
  ASSERT_TRUE(session) << session.error().message;
  session_ = std::move(*session);
  const std::string service_root = standin_->url("/");
  // The shell loads the service's root by itself; navigating before that has settled could let its
  // own load replace the local page.
  ASSERT_TRUE(session_->wait_for_url([&](const std::string& at) { return at == service_root; }, 15s))
      << "at " << session_->current_url();
  session_->navigate(kLocalPage);
  ASSERT_TRUE(session_->wait_for_url([](const std::string& at) { return at == kLocalPage; }, 15s));
  auto probe = X11Probe::open();
  ASSERT_TRUE(probe) << probe.error().message;
  probe_.emplace(std::move(*probe));
}

void ModulesFixture::TearDown() {
  // Ends the session while the window manager still runs; the remaining members go afterwards,
  // with the fixture.
  session_.reset();
  if (window_manager_) window_manager_->stop();
}

// EXPECT, since ASSERT cannot be used in a function that returns a value. After a refusal the
// caller goes on with null.
json ModulesFixture::ok(const std::string& command, json payload) {
  json reply = invoke(*session_, command, std::move(payload));
  EXPECT_TRUE(reply.contains("ok")) << command << ": " << reply.dump();
  return reply.value("ok", json());
}

std::string ModulesFixture::error(const std::string& command, json payload) {
  json reply = invoke(*session_, command, std::move(payload));
  EXPECT_TRUE(reply.contains("error")) << command << ": " << reply.dump();
  return reply.value("error", std::string());
}

// The list exists before the listener does, so no event finds it missing. Success gives a number,
// failure an object, which is why callers test is_number().
json ModulesFixture::listen(const std::string& event) {
  return session_->execute_async(R"js(
    const [event, done] = arguments;
    const internals = window.__SHELL_INTERNALS__;
    window.__seen = window.__seen || {};
    window.__seen[event] = [];
    const handler = internals.transformCallback((e) => window.__seen[event].push(e.payload));
    internals.invoke('plugin:event|listen', {event, target: {kind: 'Any'}, handler})
      .then(done, (e) => done({error: String(e)}));
  )js",
                                 json::array({event}));
}

json ModulesFixture::seen(const std::string& event) {
  return session_->execute("return (window.__seen || {})[arguments[0]] || [];", json::array({event}));
}

// Met by more than count payloads too; compare seen() to catch extras.
bool ModulesFixture::wait_seen(const std::string& event, std::size_t count) {
  return wait_until(
      10s, [&] { return seen(event).size() >= count; }, 50ms);
}

XWindowId ModulesFixture::shell_window() {
  auto window = probe_->wait_for_window_titled(kProductName, 10s);
  EXPECT_TRUE(window) << window.error().message;
  // 0 is no valid window id in X11.
  return window.value_or(0);
}

void ModulesFixture::start_window_manager() {
  SpawnOptions options;
  options.argv = {"openbox", "--sm-disable"};
  options.env.set("HOME", home_.home().string());
  auto wm = ChildProcess::spawn(options);
  ASSERT_TRUE(wm) << "openbox could not be started: " << wm.error().message;
  // Stored before the waits, so that TearDown stops it even if one of them fails.
  window_manager_.emplace(std::move(*wm));
  // Running once it announces itself on the root window.
  const auto out = home_.root() / "wm-check.txt";
  ASSERT_TRUE(wait_until(
      10s,
      [&] {
        SpawnOptions check;
        check.argv = {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"};
        check.stdout_file = out;
        auto xprop = ChildProcess::spawn(check);
        if (!xprop || !xprop->wait_for(5s)) return false;
        return read_file(out).value_or("").find("window id") != std::string::npos;
      },
      100ms))
      << "the window manager never started";
  // It announces itself before it has taken over the windows already there;
  // until it has framed the shell's window, that window may still move.
  const XWindowId window = shell_window();
  const auto extents = home_.root() / "wm-extents.txt";
  // xprop prints " = " only when the property is set, as in "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1,
  // 20, 5".
  ASSERT_TRUE(wait_until(
      10s,
      [&] {
        SpawnOptions check;
        check.argv = {"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"};
        check.stdout_file = extents;
        auto xprop = ChildProcess::spawn(check);
        if (!xprop || !xprop->wait_for(5s)) return false;
        return read_file(extents).value_or("").find(" = ") != std::string::npos;
      },
      100ms))
      << "the window manager never framed the shell's window";
}

}  // namespace orvalis::e2e
