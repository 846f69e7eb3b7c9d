// No form is sent twice without the operator saying so: a reload of a
// form's result (the engine's own, from the context menu) waits for a
// question over the window whose default is not to send, a plain page
// reloads without asking, history onto a form's result asks too (the
// engine's page cache holds only a few pages; beyond them it would post
// again unmarked) and takes the page from the cache when it has it.
//
// The shell runs without automation, driven by X11 input; the pages report
// to the stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "harness/build_paths.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPageHead =
    "<!doctype html><meta charset=utf-8><style>html,body{margin:0;height:100%;background:#1e1b4b}"
    "a,button{position:fixed;left:0;top:0;width:50%;height:100%;opacity:0}</style>"
    "<script>function report(text) { fetch('/report', {method: 'POST', body: String(text)}); }"
    "addEventListener('pageshow', e => report(location.pathname + (e.persisted ? ':cache' : ':red')));</script>";

class FormResubmission : public testing::Test {
 protected:
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    standin_->route("/report", [](const StandinRequest&) { return StandinResponse::text(200, "ok"); });
    // A click anywhere pays; the result's click goes on to another page.
    standin_->route("/", StandinResponse::html(std::string(kPageHead) +
                                               "<form method=post action=/pago><input type=hidden name=importe "
                                               "value=100><button>Pagar</button></form>"));
    standin_->route("/pago", StandinResponse::html(std::string(kPageHead) + "<a href=/otra>pagado</a>"));
    standin_->route("/otra", StandinResponse::html(std::string(kPageHead) + "<a href=/p2>otra</a>"));
    standin_->route("/p2", StandinResponse::html(std::string(kPageHead) + "<a href=/p3>p2</a>"));
    standin_->route("/p3", StandinResponse::html(std::string(kPageHead) + "<p>p3</p>"));
    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));

    auto shell = ShellProcess::launch({.executable = kStandinShellExecutable});
    ASSERT_TRUE(shell) << shell.error().message;
    shell_.emplace(std::move(*shell));
    auto window = x_->wait_for_window_titled(kProductName, 20s);
    ASSERT_TRUE(window) << window.error().message << "; " << shell_->describe();
    window_ = *window;
    auto geometry = x_->geometry(window_);
    ASSERT_TRUE(geometry);
    geometry_ = *geometry;
    ASSERT_TRUE(wait_for_reports("/:red", 1)) << shell_->describe();
  }

  std::size_t count(const std::string& method, std::string_view path) const {
    const auto all = standin_->requests_for(path);
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.method == method; });
  }
  std::size_t reports(const std::string& body) const {
    const auto all = standin_->requests_for("/report");
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.body == body; });
  }
  bool wait_for_reports(const std::string& body, std::size_t n) {
    return wait_until(15s, [&] { return reports(body) >= n; });
  }
  std::string report_log() const {
    std::string out;
    for (const auto& r : standin_->requests_for("/report")) out += r.body + " ";
    return out;
  }

  // The left half of each page is its button or link; the right half is bare page.
  void click_page(unsigned button = 1) { ASSERT_TRUE(x_->click(geometry_.x + 300, geometry_.y + 300, button)); }
  void click_bare_page(unsigned button) {
    ASSERT_TRUE(x_->click(geometry_.x + geometry_.width - 300, geometry_.y + 300, button));
  }

  // The form sent once, its result shown.
  void pay() {
    ASSERT_NO_FATAL_FAILURE(click_page());
    ASSERT_TRUE(wait_for_reports("/pago:red", 1)) << report_log();
    ASSERT_EQ(count("POST", "/pago"), 1u);
    EXPECT_EQ(standin_->requests_for("/pago").front().body, "importe=100");
  }

  // The engine's Reload from its context menu ("_Reload", taken by its key).
  void reload_from_context_menu() {
    // The menu is an override-redirect window of no client: any newly mapped one.
    const std::size_t before = mapped_windows();
    ASSERT_NO_FATAL_FAILURE(click_bare_page(3));
    ASSERT_TRUE(wait_until(10s, [&] { return mapped_windows() > before; })) << "no context menu";
    ASSERT_TRUE(x_->tap_key("r"));
  }

  std::size_t mapped_windows() {
    const auto all = x_->top_level_windows();
    return std::count_if(all.begin(), all.end(), [&](XWindowId w) { return x_->is_mapped(w); });
  }

  std::vector<XWindowId> dialogs_of_main() {
    std::vector<XWindowId> out;
    for (XWindowId w : x_->windows_of_pid(shell_->pid()))
      if (w != window_ && x_->transient_for(w) == window_ && x_->window_type(w) == "_NET_WM_WINDOW_TYPE_DIALOG")
        out.push_back(w);
    return out;
  }
  XWindowId wait_for_question() {
    std::optional<XWindowId> found;
    wait_until(15s, [&] {
      auto all = dialogs_of_main();
      if (all.size() == 1) found = all.front();
      return found.has_value();
    });
    EXPECT_TRUE(found) << "no question over the main window; " << report_log();
    if (found) {
      EXPECT_TRUE(x_->focus(*found));
    }
    return found.value_or(0);
  }
  // Escape: the default, nothing is sent.
  void decline(XWindowId question) {
    ASSERT_NE(question, 0u);
    ASSERT_TRUE(x_->tap_key("Escape"));
    ASSERT_TRUE(x_->wait_gone(question, 10s));
  }
  // The send button by its mnemonic, Alt+E.
  void confirm(XWindowId question) {
    ASSERT_NE(question, 0u);
    ASSERT_TRUE(x_->hold_key("Alt_L", true));
    ASSERT_TRUE(x_->tap_key("e"));
    ASSERT_TRUE(x_->hold_key("Alt_L", false));
    ASSERT_TRUE(x_->wait_gone(question, 10s));
  }

  std::unique_ptr<StandinService> standin_;
  std::optional<X11Probe> x_;
  std::optional<ShellProcess> shell_;
  XWindowId window_ = 0;
  WindowGeometry geometry_;
};

TEST_F(FormResubmission, ReloadOfAFormsResultAsksAndEscapeSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(pay());
  ASSERT_NO_FATAL_FAILURE(reload_from_context_menu());
  const XWindowId question = wait_for_question();
  ASSERT_NO_FATAL_FAILURE(decline(question));
  // The page stays and answers as before: a click goes on from it.
  ASSERT_NO_FATAL_FAILURE(click_page());
  ASSERT_TRUE(wait_for_reports("/otra:red", 1)) << report_log();
  EXPECT_EQ(count("POST", "/pago"), 1u);
  EXPECT_EQ(count("GET", "/pago"), 0u);
  EXPECT_FALSE(shell_->poll()) << shell_->describe();
}

TEST_F(FormResubmission, ConfirmedReloadSendsTheFormOnce) {
  ASSERT_NO_FATAL_FAILURE(pay());
  ASSERT_NO_FATAL_FAILURE(reload_from_context_menu());
  ASSERT_NO_FATAL_FAILURE(confirm(wait_for_question()));
  ASSERT_TRUE(wait_for_reports("/pago:red", 2)) << report_log();
  EXPECT_EQ(count("POST", "/pago"), 2u);
  for (const auto& request : standin_->requests_for("/pago")) EXPECT_EQ(request.body, "importe=100");
  EXPECT_TRUE(dialogs_of_main().empty());
}

// The shell's own reload key meets the same question.
TEST_F(FormResubmission, F5OnAFormsResultAsksToo) {
  ASSERT_NO_FATAL_FAILURE(pay());
  ASSERT_TRUE(x_->focus(window_));
  ASSERT_TRUE(x_->tap_key("F5"));
  ASSERT_NO_FATAL_FAILURE(decline(wait_for_question()));
  ASSERT_TRUE(x_->focus(window_));
  ASSERT_TRUE(x_->tap_key("F5"));
  ASSERT_NO_FATAL_FAILURE(confirm(wait_for_question()));
  ASSERT_TRUE(wait_for_reports("/pago:red", 2)) << report_log();
  EXPECT_EQ(count("POST", "/pago"), 2u);
}

TEST_F(FormResubmission, ReloadOfAPlainPageIsANewGetWithoutAsking) {
  ASSERT_NO_FATAL_FAILURE(reload_from_context_menu());
  ASSERT_TRUE(wait_for_reports("/:red", 2)) << report_log();
  EXPECT_EQ(count("GET", "/"), 2u);
  EXPECT_TRUE(dialogs_of_main().empty());
}

TEST_F(FormResubmission, HistoryOntoAFormsResultAsksAndTakesThePageFromTheCache) {
  ASSERT_NO_FATAL_FAILURE(pay());
  ASSERT_NO_FATAL_FAILURE(click_page());
  ASSERT_TRUE(wait_for_reports("/otra:red", 1)) << report_log();

  // Back (mouse button 8, as the shell maps it), declined: nothing moves.
  ASSERT_NO_FATAL_FAILURE(click_page(8));
  ASSERT_NO_FATAL_FAILURE(decline(wait_for_question()));
  // Back again, confirmed: the engine's cache gives the page, no form.
  ASSERT_NO_FATAL_FAILURE(click_page(8));
  ASSERT_NO_FATAL_FAILURE(confirm(wait_for_question()));
  ASSERT_TRUE(wait_for_reports("/pago:cache", 1)) << report_log();
  EXPECT_EQ(count("POST", "/pago"), 1u);
  EXPECT_EQ(count("GET", "/pago"), 0u);
  EXPECT_EQ(reports("/pago:red"), 1u) << report_log();

  // Forward to the plain page asks nothing.
  ASSERT_NO_FATAL_FAILURE(click_page(9));
  ASSERT_TRUE(wait_for_reports("/otra:cache", 1)) << report_log();
  EXPECT_TRUE(dialogs_of_main().empty());
  EXPECT_EQ(count("POST", "/pago"), 1u);
}

// Three pages on, the engine's page cache no longer holds the form's result
// and going back would post the form again, unmarked: it asks like any other.
TEST_F(FormResubmission, HistoryPastThePageCacheAsksBeforeSendingAgain) {
  ASSERT_NO_FATAL_FAILURE(pay());
  for (const char* next : {"/otra:red", "/p2:red", "/p3:red"}) {
    ASSERT_NO_FATAL_FAILURE(click_page());
    ASSERT_TRUE(wait_for_reports(next, 1)) << report_log();
  }
  ASSERT_NO_FATAL_FAILURE(click_page(8));
  ASSERT_TRUE(wait_until(15s, [&] { return reports("/p2:cache") + reports("/p2:red") == 2; })) << report_log();
  ASSERT_NO_FATAL_FAILURE(click_page(8));
  ASSERT_TRUE(wait_until(15s, [&] { return reports("/otra:cache") + reports("/otra:red") == 2; })) << report_log();
  ASSERT_NO_FATAL_FAILURE(click_page(8));
  ASSERT_NO_FATAL_FAILURE(decline(wait_for_question()));
  EXPECT_EQ(count("POST", "/pago"), 1u);
  // Confirmed, it sends at most once more (none when the cache had it).
  ASSERT_NO_FATAL_FAILURE(click_page(8));
  ASSERT_NO_FATAL_FAILURE(confirm(wait_for_question()));
  ASSERT_TRUE(wait_until(15s, [&] { return reports("/pago:cache") + reports("/pago:red") == 2; })) << report_log();
  EXPECT_EQ(count("POST", "/pago"), 1u + reports("/pago:red") - 1);
  EXPECT_LE(count("POST", "/pago"), 2u);
}

}  // namespace
}  // namespace orvalis::e2e
