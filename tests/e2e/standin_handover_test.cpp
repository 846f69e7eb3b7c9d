// The stand-in build: the start page hands over to the service, and with
// automation on, a WebDriver session drives that very window.
#include <gtest/gtest.h>

#include "harness/build_paths.hpp"
#include "harness/standin_service.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServiceTitle = "Stand-in service";

class StandinShell : public testing::Test {
 protected:
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    // The route has to exist before the session starts, since the shell may ask for the page as
    // soon as it runs.
    standin_->route("/", StandinResponse::html(std::string("<!doctype html><title>") + kServiceTitle +
                                               "</title><body style='background:#00ff00'>service root</body>"));

    BrowserOptions options{.binary = kStandinShellExecutable, .env = home_.environment(), .create_timeout = 30s};
    // Set before the start because a process gets its environment at launch.
    options.env.set("SHELL_WEBVIEW_AUTOMATION", "true");
    auto session = WebDriverSession::start(options);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
  }

  bool wait_for_service_root() {
    return session_->wait_for_url([&](const std::string& url) { return url == standin_->url("/"); }, 20s);
  }

  // Members are destroyed in reverse order: the session goes first, then the service it was
  // loading from, and the home last.
  TestHome home_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
};

TEST_F(StandinShell, StartPageReplacesItselfWithTheService) {
  ASSERT_TRUE(wait_for_service_root()) << "still at " << session_->current_url();
  EXPECT_EQ(session_->title(), kServiceTitle);
  EXPECT_EQ(session_->execute("return window.location.origin;"), standin_->origin());
  // location.replace leaves no entry behind: there is nothing to go back to.
  EXPECT_EQ(session_->execute("return history.length;"), 1);
  // With a single history entry this has nowhere to go, so the address holds and the request count
  // below stays at 1; loading the root a second time would make it 2.
  session_->back();
  EXPECT_EQ(session_->current_url(), standin_->url("/"));
  EXPECT_EQ(standin_->requests_for("/").size(), 1u);
}

TEST_F(StandinShell, AutomationSessionDrivesTheMainWindow) {
  ASSERT_TRUE(wait_for_service_root()) << "still at " << session_->current_url();
  EXPECT_EQ(session_->window_handles().size(), 1u);

  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto windows = x->windows_titled(kProductName);
  ASSERT_EQ(windows.size(), 1u) << "the session must drive the one main window, not a window of its own";
  auto pid = x->pid(windows.front());
  ASSERT_TRUE(pid);
  // Counts by process, not by title, so a second window under another name would fail here too.
  EXPECT_EQ(x->windows_of_pid(*pid).size(), 1u);

  // The driven view fills that window: its viewport is the window's inner size.
  auto geometry = x->geometry(windows.front());
  ASSERT_TRUE(geometry);
  auto shot = png_size(session_->screenshot());
  ASSERT_TRUE(shot) << "screenshot is not a PNG";
  // Width is compared first, then height: a view of 800 by 560 in a window of 800 by 600 passes
  // here and fails on the next line.
  EXPECT_EQ(shot->first, static_cast<std::uint32_t>(geometry->width));
  EXPECT_EQ(shot->second, static_cast<std::uint32_t>(geometry->height));
}

}  // namespace
}  // namespace orvalis::e2e
