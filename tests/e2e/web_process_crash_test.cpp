// A web process that dies (killed, out of memory) is replaced and the page
// it showed is loaded again; a page whose renderer keeps dying is given up
// on after a few tries instead of being reloaded for ever, and the shell's
// page takes its place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <set>

#include "harness/build_paths.hpp"
#include "harness/process_facts.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// The stand-in shell on a page that reports each time it has run. X11
// input only: a driver's session ends with the web process.
class WebProcessCrash : public testing::Test {
 protected:
  static constexpr std::uint32_t kPageColour = 0x004400;
  // The window's colour, which the shell's page is painted in.
  static constexpr std::uint32_t kShellPageColour = 0x1E1B4B;

  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    service_ = std::move(*service);
    service_->route("/", StandinResponse::html("<!doctype html><title>caja</title>"
                                               "<style>html{background:#004400}</style>"
                                               "<script>addEventListener('load', () => fetch('/ran'));</script>"));
    service_->route("/ran", StandinResponse::text(200, "ok"));
    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    auto shell = ShellProcess::launch({.executable = kStandinShellExecutable});
    ASSERT_TRUE(shell) << shell.error().message;
    shell_.emplace(std::move(*shell));
    ASSERT_TRUE(wait_until(20s, [&] { return runs() == 1; })) << shell_->describe();
  }

  std::size_t runs() const { return service_->requests_for("/ran").size(); }
  std::size_t page_gets() const {
    const auto all = service_->requests_for("/");
    return std::count_if(all.begin(), all.end(), [](const auto& r) { return r.method == "GET"; });
  }

  std::vector<pid_t> web_processes() const {
    std::vector<pid_t> pids;
    for (const auto& child : children_of(shell_->pid()))
      if (child.command.starts_with("WebKitWebProces")) pids.push_back(child.pid);
    return pids;
  }

  // Kills every web process of the shell at once, as the kernel's OOM killer would.
  void kill_web_processes() {
    const auto pids = web_processes();
    ASSERT_FALSE(pids.empty()) << "no web process; " << shell_->describe();
    for (pid_t pid : pids) ASSERT_EQ(::kill(pid, SIGKILL), 0);
    killed_.insert(pids.begin(), pids.end());
  }

  std::size_t count_in_stderr(const std::string& needle) const {
    const std::string text = shell_->stderr_text();
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
  }

  std::unique_ptr<StandinService> service_;
  std::optional<X11Probe> x_;
  std::optional<ShellProcess> shell_;
  std::set<pid_t> killed_;
};

TEST_F(WebProcessCrash, TheShownPageIsLoadedAgainInANewWebProcess) {
  ASSERT_NO_FATAL_FAILURE(kill_web_processes());
  ASSERT_TRUE(wait_until(20s, [&] { return runs() == 2; })) << "the page did not come back; " << shell_->describe();
  const auto now = web_processes();
  ASSERT_FALSE(now.empty());
  for (pid_t pid : now) EXPECT_FALSE(killed_.contains(pid));
  EXPECT_EQ(count_in_stderr("the web process of web view main crashed: reloading the page"), 1u)
      << shell_->stderr_text();
  EXPECT_FALSE(shell_->poll()) << shell_->describe();
}

TEST_F(WebProcessCrash, APageWhoseRendererKeepsDyingGivesWayToTheShellsPage) {
  auto window = x_->wait_for_window_titled(kProductName, 20s);
  ASSERT_TRUE(window) << window.error().message;
  auto geometry = x_->geometry(*window);
  ASSERT_TRUE(geometry);
  auto corner = [&] { return x_->pixel(*window, 20, geometry->height - 20); };
  ASSERT_TRUE(wait_until(10s, [&] { return corner() == kPageColour; })) << shell_->describe();

  constexpr std::size_t kReloads = 3;
  for (std::size_t reload = 1; reload <= kReloads; ++reload) {
    ASSERT_NO_FATAL_FAILURE(kill_web_processes());
    ASSERT_TRUE(wait_until(20s, [&] { return runs() == reload + 1; }))
        << "reload " << reload << " did not happen; " << shell_->describe();
  }
  ASSERT_NO_FATAL_FAILURE(kill_web_processes());
  ASSERT_TRUE(wait_until(20s, [&] { return count_in_stderr("again: not reloading the page") == 1; }))
      << shell_->describe();
  // The refusal is decided in the same turn that would have reloaded: no
  // load was asked for, so none can still be on its way.
  EXPECT_EQ(runs(), kReloads + 1);
  EXPECT_EQ(count_in_stderr(": reloading the page"), kReloads) << shell_->stderr_text();
  EXPECT_THAT(shell_->stderr_text(), HasSubstr("reloaded 3 times within 120 s; the shell's page is shown"));

  // Not the dead page's frozen frame: the shell's page (what it says is
  // checked with the document's rendering), which loads nothing by itself.
  ASSERT_TRUE(wait_until(20s, [&] { return corner() == kShellPageColour; }))
      << "the dead page stayed; " << shell_->describe();
  EXPECT_EQ(runs(), kReloads + 1);
  // (The engine's reloads come from its cache: only the first load and the
  // button reach the service.)
  const std::size_t gets = page_gets();

  // Enter on its focused button: the address again, with one GET.
  ASSERT_TRUE(x_->focus(*window));
  ASSERT_TRUE(x_->tap_key("Return"));
  ASSERT_TRUE(wait_until(15s, [&] { return runs() == kReloads + 2; })) << "the button loaded nothing";
  ASSERT_TRUE(wait_until(10s, [&] { return corner() == kPageColour; })) << shell_->describe();
  EXPECT_EQ(page_gets(), gets + 1);
  EXPECT_EQ(service_->requests_for("/").size(), page_gets());
  EXPECT_FALSE(shell_->poll()) << "the shell ended with its page; " << shell_->describe();
}

// A form's result whose web process dies is not reloaded (the engine would
// post the form again): the shell's page replaces it (what it says is
// checked with the document's rendering) and its focused button loads the
// address afresh with a GET. X11 input only: a driver's session ends with
// the web process.
class FormPageCrash : public testing::Test {
 protected:
  static constexpr std::uint32_t kResultColour = 0x004400;
  static constexpr std::uint32_t kShellPageColour = 0x1E1B4B;

  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    service_ = std::move(*service);
    service_->route(
        "/", StandinResponse::html("<!doctype html><style>html,body{margin:0;height:100%;background:#1e1b4b}"
                                   "button{position:fixed;inset:0;width:100%;height:100%;opacity:0}</style>"
                                   "<form method=post action=/pago><input type=hidden name=importe value=100>"
                                   "<button>Pagar</button></form>"
                                   "<script>addEventListener('load', () => fetch('/ran'));</script>"));
    service_->route("/ran", StandinResponse::text(200, "ok"));
    service_->route("/pago", StandinResponse::html("<!doctype html><style>html{background:#004400}</style>"
                                                   "<p>pagado"));
    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    auto shell = ShellProcess::launch({.executable = kStandinShellExecutable});
    ASSERT_TRUE(shell) << shell.error().message;
    shell_.emplace(std::move(*shell));
    auto window = x_->wait_for_window_titled(kProductName, 20s);
    ASSERT_TRUE(window) << window.error().message;
    window_ = *window;
    auto geometry = x_->geometry(window_);
    ASSERT_TRUE(geometry);
    geometry_ = *geometry;
    ASSERT_TRUE(wait_until(20s, [&] { return !service_->requests_for("/ran").empty(); })) << shell_->describe();
  }

  std::size_t count(const std::string& method) const {
    const auto all = service_->requests_for("/pago");
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.method == method; });
  }
  std::optional<std::uint32_t> corner() { return x_->pixel(window_, 20, geometry_.height - 20); }

  void kill_web_processes() {
    std::vector<pid_t> pids;
    for (const auto& child : children_of(shell_->pid()))
      if (child.command.starts_with("WebKitWebProces")) pids.push_back(child.pid);
    ASSERT_FALSE(pids.empty()) << "no web process; " << shell_->describe();
    for (pid_t pid : pids) ASSERT_EQ(::kill(pid, SIGKILL), 0);
  }

  std::unique_ptr<StandinService> service_;
  std::optional<X11Probe> x_;
  std::optional<ShellProcess> shell_;
  XWindowId window_ = 0;
  WindowGeometry geometry_;
};

TEST_F(FormPageCrash, NoSecondPostAndTheShellsPageTakesItsPlace) {
  ASSERT_TRUE(x_->click(geometry_.x + 300, geometry_.y + 300, 1));
  ASSERT_TRUE(wait_until(15s, [&] { return corner() == kResultColour; })) << shell_->describe();
  ASSERT_EQ(count("POST"), 1u);
  EXPECT_EQ(service_->requests_for("/pago").front().body, "importe=100");

  ASSERT_NO_FATAL_FAILURE(kill_web_processes());
  ASSERT_TRUE(wait_until(20s, [&] { return corner() == kShellPageColour; }))
      << "the dead page stayed; " << shell_->describe();
  EXPECT_THAT(shell_->stderr_text(), HasSubstr("the web process of web view main crashed: not reloading the page"));
  EXPECT_EQ(count("POST"), 1u);
  EXPECT_EQ(count("GET"), 0u);

  // Enter on the focused button: the address afresh, as a GET, once.
  ASSERT_TRUE(x_->focus(window_));
  ASSERT_TRUE(x_->tap_key("Return"));
  ASSERT_TRUE(wait_until(15s, [&] { return count("GET") == 1; })) << "the button loaded nothing";
  ASSERT_TRUE(wait_until(10s, [&] { return corner() == kResultColour; }));
  EXPECT_EQ(count("POST"), 1u);
  EXPECT_EQ(service_->requests_for("/pago").back().body, "");
}

}  // namespace
}  // namespace orvalis::e2e
