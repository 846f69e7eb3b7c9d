// The operator's keys in the real window, pressed through X: reload (and
// reload bypassing the cache), back and forward, stop, print and find. The
// page has every key first: a key its keydown listener keeps with
// preventDefault does nothing in the shell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

#include "harness/build_paths.hpp"
#include "harness/process_facts.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"
#include "modules_fixture.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Presses `key` with `modifiers` held, as an operator does.
void chord(X11Probe& x, std::initializer_list<const char*> modifiers, const char* key) {
  for (const char* modifier : modifiers) ASSERT_TRUE(x.hold_key(modifier, true)) << modifier;
  ASSERT_TRUE(x.tap_key(key)) << key;
  for (const char* modifier : modifiers) ASSERT_TRUE(x.hold_key(modifier, false)) << modifier;
}

// Ends once the stand-in has answered a fetch started now, after two frames:
// what the page queued before has had its turn.
constexpr const char* kRoundTrip =
    "const done = arguments[arguments.length - 1];"
    "requestAnimationFrame(() => requestAnimationFrame(() =>"
    " fetch('/after').then(() => done(true), e => done(String(e)))));";

// The stand-in shell under the driver on the stand-in's pages, with the X
// focus on its window.
class ServiceKeys : public testing::Test {
 protected:
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    standin_->route("/", StandinResponse::html("<!doctype html><title>A</title>inicio"));
    standin_->route("/b", StandinResponse::html("<!doctype html><title>B</title>segunda"));
    standin_->route("/after", StandinResponse::text(200, "ok"));
    standin_->route("/report", StandinResponse::text(200, "ok"));
    // Keeps Alt+Left for itself.
    standin_->route("/keeps-alt", StandinResponse::html(
                                      "<!doctype html><title>C</title><script>window.kept = [];"
                                      "addEventListener('keydown', e => { if (e.altKey && e.key === 'ArrowLeft')"
                                      " { e.preventDefault(); kept.push(e.key); } });</script>propia"));

    auto session = start_standin_session(home_, *standin_);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    auto windows = x_->windows_titled(kProductName);
    ASSERT_EQ(windows.size(), 1u);
    window_ = windows.front();
    ASSERT_TRUE(x_->focus(window_));
  }

  bool wait_for(const std::string& url) {
    return session_->wait_for_url([&](const std::string& at) { return at == url; }, 15s);
  }
  std::vector<std::string> reports() const {
    std::vector<std::string> bodies;
    for (const auto& request : standin_->requests_for("/report")) bodies.push_back(request.body);
    return bodies;
  }

  TestHome home_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> x_;
  XWindowId window_ = 0;
};

TEST_F(ServiceKeys, ReloadKeysLoadTheGetPageAgain) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> modifiers;
    const char* key;
    bool bypass_cache;
  };
  const Case cases[] = {
      {"F5", {}, "F5", false},
      {"Ctrl+R", {"Control_L"}, "r", false},
      {"Shift+F5", {"Shift_L"}, "F5", true},
      {"Ctrl+Shift+R", {"Control_L", "Shift_L"}, "r", true},
  };
  for (const Case& c : cases) {
    const std::size_t before = standin_->requests_for("/").size();
    ASSERT_NO_FATAL_FAILURE(chord(*x_, c.modifiers, c.key));
    ASSERT_TRUE(wait_until(10s, [&] { return standin_->requests_for("/").size() > before; }))
        << c.what << " did not load the page again";
    const auto requests = standin_->requests_for("/");
    EXPECT_EQ(requests.size(), before + 1) << c.what;
    EXPECT_EQ(requests.back().method, "GET") << c.what;
    const auto found = find_header(requests.back().headers, "Cache-Control");
    const std::string cache_control = found ? std::string(*found) : "";
    EXPECT_EQ(cache_control.find("no-cache") != std::string::npos, c.bypass_cache)
        << c.what << ": Cache-Control " << cache_control;
    ASSERT_EQ(session_->execute_async(kRoundTrip), true) << c.what;
  }

  // With Caps Lock on, Ctrl+R is still Ctrl+R.
  ASSERT_TRUE(x_->tap_key("Caps_Lock"));
  const std::size_t before = standin_->requests_for("/").size();
  ASSERT_NO_FATAL_FAILURE(chord(*x_, {"Control_L"}, "r"));
  EXPECT_TRUE(wait_until(10s, [&] { return standin_->requests_for("/").size() > before; }))
      << "Ctrl+R with Caps Lock did not reload";
  ASSERT_TRUE(x_->tap_key("Caps_Lock"));
}

TEST_F(ServiceKeys, AltLeftAndAltRightWalkTheHistoryUnlessThePageKeepsThem) {
  session_->navigate(standin_->url("/b"));
  ASSERT_TRUE(wait_for(standin_->url("/b")));
  ASSERT_NO_FATAL_FAILURE(chord(*x_, {"Alt_L"}, "Left"));
  ASSERT_TRUE(wait_for(standin_->url("/"))) << "Alt+Left did not go back; at " << session_->current_url();
  ASSERT_NO_FATAL_FAILURE(chord(*x_, {"Alt_L"}, "Right"));
  ASSERT_TRUE(wait_for(standin_->url("/b"))) << "Alt+Right did not go forward; at " << session_->current_url();

  session_->navigate(standin_->url("/keeps-alt"));
  ASSERT_TRUE(wait_for(standin_->url("/keeps-alt")));
  session_->execute("window.marker = 'same document';");
  ASSERT_NO_FATAL_FAILURE(chord(*x_, {"Alt_L"}, "Left"));
  ASSERT_TRUE(
      wait_until(10s, [&] { return session_->execute("return window.kept;") == json::array({"ArrowLeft"}); }));
  EXPECT_EQ(session_->execute_async(kRoundTrip), true);
  EXPECT_EQ(session_->current_url(), standin_->url("/keeps-alt"));
  EXPECT_EQ(session_->execute("return window.marker;"), "same document");
}

TEST_F(ServiceKeys, EscapeStopsALoadInProgress) {
  // A page that arrives slowly, a paragraph at a time (about 10 s in all).
  constexpr int kParagraphs = 40;
  std::string body =
      "<!doctype html><title>lento</title><script>fetch('/report', {method: 'POST', body: 'started'});</script>";
  for (int i = 0; i < kParagraphs; ++i) body += "<p>" + std::string(400, 'x') + "</p>\n";
  standin_->route("/slow", StandinResponse::streamed(StandinResponse::html(body), kParagraphs + 1, 250ms));

  session_->execute("location.href = '/slow';");
  ASSERT_TRUE(wait_until(15s, [&] {
    auto all = reports();
    return std::find(all.begin(), all.end(), "started") != all.end();
  })) << "the slow page did not start";
  ASSERT_TRUE(x_->tap_key("Escape"));

  // The response ends when the load stops; left running it would end only
  // after every paragraph had arrived. (A stopped document stays "loading"
  // and fires no load event.)
  json state;
  ASSERT_TRUE(wait_until(20s,
                         [&] {
                           state = session_->execute(
                               "const n = performance.getEntriesByType('navigation')[0];"
                               "return [document.querySelectorAll('p').length, n.responseEnd];");
                           return state[1].get<double>() > 0;
                         }))
      << "the page's response did not end: " << state.dump();
  EXPECT_LT(state[0].get<int>(), kParagraphs) << "the whole page loaded: Escape did not stop it";
  EXPECT_EQ(standin_->streams_delivered("/slow"), 0);
}

// The test-grant shell under the driver on the local page, whose test
// commands read the window back.
class WindowKeys : public ModulesFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start(kTestGrantShellExecutable));
    ASSERT_TRUE(probe_->focus(shell_window()));
  }
  json state() { return ok("__e2e_window_keys"); }
  bool wait_state(const std::function<bool(const json&)>& condition) {
    json last;
    const bool met = wait_until(10s, [&] { return condition(last = state()); });
    if (!met) ADD_FAILURE() << "window state " << last.dump();
    return met;
  }
  // Where the page's selection (the current match) starts in the text.
  json selection() {
    return session_->execute(
        "const s = getSelection(); return s.rangeCount ? [s.toString(), s.getRangeAt(0).startOffset] : null;");
  }
};

TEST_F(WindowKeys, FindBarFindsCountsAndGivesThePageItsFocusBack) {
  session_->execute(R"js(
    document.body.innerHTML = '<p>Primera cuenta, segunda cuenta y tercera CUENTA.</p>';
    window.typed = [];
    addEventListener('keydown', (e) => typed.push(e.key));
  )js");

  ASSERT_NO_FATAL_FAILURE(chord(*probe_, {"Control_L"}, "f"));
  ASSERT_TRUE(wait_state([](const json& s) { return s["findBar"]["open"] == true && s["focus"] == "find"; }));
  ASSERT_TRUE(probe_->type_text("cuenta"));
  ASSERT_TRUE(wait_state([](const json& s) { return s["findBar"]["status"] == "3 coincidencias"; }));

  // Enter goes to the next match, Shift+Enter back.
  const json first = selection();
  ASSERT_TRUE(first.is_array()) << first.dump();
  EXPECT_EQ(first[0], "cuenta");
  ASSERT_TRUE(probe_->tap_key("Return"));
  json now;
  EXPECT_TRUE(wait_until(10s, [&] { return (now = selection()) != first; })) << "Enter stayed at " << now.dump();
  ASSERT_NO_FATAL_FAILURE(chord(*probe_, {"Shift_L"}, "Return"));
  EXPECT_TRUE(wait_until(10s, [&] { return (now = selection()) == first; }))
      << "Shift+Enter went to " << now.dump();

  ASSERT_TRUE(probe_->type_text("zz"));
  ASSERT_TRUE(wait_state([](const json& s) { return s["findBar"]["status"] == "Sin coincidencias"; }));

  ASSERT_TRUE(probe_->tap_key("Escape"));
  ASSERT_TRUE(wait_state([](const json& s) { return s["findBar"]["open"] == false && s["focus"] == "view"; }));
  // The page has the keys again, and never saw what went into the bar.
  ASSERT_TRUE(probe_->type_text("k"));
  EXPECT_TRUE(wait_until(10s, [&] { return session_->execute("return typed.includes('k');") == true; }));
  EXPECT_EQ(session_->execute("return typed;"), json::array({"Control", "f", "k"}));

  // Escape from one of the bar's buttons closes it too.
  ASSERT_NO_FATAL_FAILURE(chord(*probe_, {"Control_L"}, "f"));
  ASSERT_TRUE(wait_state([](const json& s) { return s["findBar"]["open"] == true && s["focus"] == "find"; }));
  ASSERT_TRUE(probe_->tap_key("Tab"));
  ASSERT_TRUE(probe_->tap_key("Escape"));
  EXPECT_TRUE(wait_state([](const json& s) { return s["findBar"]["open"] == false && s["focus"] == "view"; }));
}

TEST_F(WindowKeys, APageThatKeepsF5AndCtrlFKeepsThem) {
  session_->execute(R"js(
    window.marker = 'same document';
    window.keep = true;
    window.kept = [];
    addEventListener('keydown', (e) => {
      if (keep && (e.key === 'F5' || (e.ctrlKey && e.key === 'f'))) { e.preventDefault(); kept.push(e.key); }
    });
  )js");
  auto kept = [&] { return session_->execute("return kept;"); };

  ASSERT_TRUE(probe_->tap_key("F5"));
  ASSERT_TRUE(wait_until(10s, [&] { return kept() == json::array({"F5"}); })) << kept().dump();
  // The test command reaches the shell after the engine has handed the key
  // on, or not: what the shell did with it is done by now.
  json s = state();
  EXPECT_EQ(s["loading"], false) << "F5 reloaded the page";
  ASSERT_NO_FATAL_FAILURE(chord(*probe_, {"Control_L"}, "f"));
  ASSERT_TRUE(wait_until(10s, [&] { return kept() == json::array({"F5", "f"}); })) << kept().dump();
  s = state();
  EXPECT_EQ(s["findBar"]["open"], false) << "Ctrl+F opened the find bar";
  EXPECT_EQ(s["focus"], "view");
  EXPECT_EQ(s["loading"], false);
  EXPECT_EQ(session_->execute("return window.marker;"), "same document");

  // Once the page lets it go, the same key works.
  session_->execute("window.keep = false;");
  ASSERT_NO_FATAL_FAILURE(chord(*probe_, {"Control_L"}, "f"));
  EXPECT_TRUE(wait_state([](const json& s) { return s["findBar"]["open"] == true; }));
}

// Without the driver: a view under automation hands printing to the
// automation session instead of opening the dialog.
TEST(PrintKey, CtrlPOpensThePrintDialogOfTheWindow) {
  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  auto standin = std::move(*service);
  standin->route("/report", StandinResponse::text(200, "ok"));
  standin->route("/", StandinResponse::html("<!doctype html><meta charset=utf-8><title>informe</title><script>"
                                            "addEventListener('load', () => fetch('/report', {method: 'POST',"
                                            " body: 'ready'}));</script><p>informe del día</p>"));
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto shell = ShellProcess::launch({.executable = kStandinShellExecutable});
  ASSERT_TRUE(shell) << shell.error().message;
  auto window = x->wait_for_window_titled(kProductName, 20s);
  ASSERT_TRUE(window) << window.error().message << "; " << shell->describe();
  ASSERT_TRUE(standin->wait_for_request("/report", 15s)) << shell->describe();
  ASSERT_TRUE(x->focus(*window));

  ASSERT_NO_FATAL_FAILURE(chord(*x, {"Control_L"}, "p"));
  std::optional<XWindowId> dialog;
  ASSERT_TRUE(wait_until(15s,
                         [&] {
                           for (XWindowId w : x->windows_of_pid(shell->pid()))
                             if (w != *window && x->transient_for(w) == *window &&
                                 x->window_type(w) == "_NET_WM_WINDOW_TYPE_DIALOG")
                               dialog = w;
                           return dialog.has_value();
                         }))
      << "no print dialog of the main window; " << shell->describe();
  ASSERT_TRUE(x->focus(*dialog));
  ASSERT_TRUE(x->tap_key("Escape"));
  EXPECT_TRUE(x->wait_gone(*dialog, 10s));
  // The window is still the operator's: the page answers again.
  EXPECT_TRUE(x->exists(*window));
}

// A view whose web process kept dying is not reloaded by the shell any more
// (the shell's page stands in for it): F5 still loads the address again.
TEST(DeadViewKeys, F5ReloadsAViewWhoseWebProcessDied) {
  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  auto standin = std::move(*service);
  standin->route("/", StandinResponse::html("<!doctype html><title>caja</title>"
                                            "<script>addEventListener('load', () => fetch('/ran'));</script>"));
  standin->route("/ran", StandinResponse::text(200, "ok"));
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto shell = ShellProcess::launch({.executable = kStandinShellExecutable});
  ASSERT_TRUE(shell) << shell.error().message;
  auto runs = [&] { return standin->requests_for("/ran").size(); };
  ASSERT_TRUE(wait_until(20s, [&] { return runs() == 1; })) << shell->describe();
  auto window = x->wait_for_window_titled(kProductName, 20s);
  ASSERT_TRUE(window) << window.error().message;
  ASSERT_TRUE(x->focus(*window));

  auto kill_web_processes = [&] {
    std::size_t killed = 0;
    for (const auto& child : children_of(shell->pid()))
      if (child.command.starts_with("WebKitWebProces") && ::kill(child.pid, SIGKILL) == 0) ++killed;
    return killed;
  };
  // The shell brings a dying page back a few times, then gives up on it.
  for (std::size_t run = 2;; ++run) {
    ASSERT_GT(kill_web_processes(), 0u) << shell->describe();
    const bool back = wait_until(20s, [&] {
      return runs() == run || shell->stderr_text().find("again: not reloading") != std::string::npos;
    });
    ASSERT_TRUE(back) << shell->describe();
    if (runs() < run) break;
    ASSERT_LT(run, 10u) << "the shell never stopped reloading; " << shell->describe();
  }

  const std::size_t before = runs();
  ASSERT_TRUE(x->tap_key("F5"));
  EXPECT_TRUE(wait_until(20s, [&] { return runs() == before + 1; })) << "F5 did not reload; " << shell->describe();
}

}  // namespace
}  // namespace orvalis::e2e
