// Navigation in the one main window: another origin loads in place, new-window
// links do nothing, and the mouse's back/forward buttons walk the history
// unless the page cancels them.
#include <gtest/gtest.h>

#include "harness/build_paths.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

// Ends once the stand-in has answered a fetch of `path` started now: whatever
// the page queued before (a navigation, a new window) has had its turn.
constexpr const char* kRoundTrip =
    "const done = arguments[arguments.length - 1];"
    "requestAnimationFrame(() => requestAnimationFrame(() =>"
    " fetch(arguments[0]).then(() => done(true), e => done(String(e)))));";

// Two local services on different ports give two origins. The tests drive one shell window through
// WebDriver and real X11 clicks, and compare what the driver, the X server and the services'
// request logs say.
class Navigation : public testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free one. This service must start first, because its address
    // is written into the main page's link below.
    auto other = StandinService::start(0);
    ASSERT_TRUE(other) << other.error().message;
    other_ = std::move(*other);
    other_->route("/", StandinResponse::html("<!doctype html><title>otro</title>other origin"));

    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    // The body fills the view, so a click in the middle lands on the page.
    standin_->route(
        "/", StandinResponse::html("<!doctype html><title>A</title><style>body{margin:0;height:100vh}</style>"
                                   "<a id=other href='" +
                                   other_->url("/") +
                                   "'>other</a> "
                                   "<a id=blank target=_blank href='/blank'>blank</a> "
                                   "<a id=b href='/b'>b</a>"));
    standin_->route("/b",
                    StandinResponse::html("<!doctype html><title>B</title><style>body{height:100vh}</style>b"));
    standin_->route("/blank", StandinResponse::html("<!doctype html><title>blank</title>new window"));
    standin_->route("/after", StandinResponse::text(200, "ok"));
    // Cancels the back button's mouseup and records that it came.
    standin_->route(
        "/keep", StandinResponse::html("<!doctype html><title>C</title><style>body{margin:0;height:100vh}</style>"
                                       "<script>window.ups = [];"
                                       "addEventListener('mouseup', e => { window.ups.push(e.button);"
                                       " if (e.button === 3) e.preventDefault(); });</script>keep"));

    // The routes are in place before the shell starts and can ask for them.
    auto session = start_standin_session(home_, *standin_);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);

    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    auto windows = x_->windows_titled(kProductName);
    // Fatal, because front() on an empty list is undefined; it also fixes one window as the
    // starting point for expect_one_window().
    ASSERT_EQ(windows.size(), 1u);
    window_ = windows.front();
    auto pid = x_->pid(window_);
    ASSERT_TRUE(pid);
    pid_ = *pid;
  }

  // Compares the whole address, so the final slash counts: pass url("/") and not the bare origin.
  bool wait_for(const std::string& url) {
    return session_->wait_for_url([&](const std::string& at) { return at == url; }, 15s);
  }

  // Presses and releases a mouse button over the middle of the web view.
  void click_in_view(unsigned button) {
    // Asked anew for each click, in case the window has moved. A failed ASSERT leaves only this
    // helper; the calling test goes on, already marked as failed.
    auto geometry = x_->geometry(window_);
    ASSERT_TRUE(geometry);
    ASSERT_TRUE(x_->click(geometry->x + geometry->width / 2, geometry->y + geometry->height / 2, button));
  }

  // Three views are needed: the driver's handles, the X11 windows of the process, which would also
  // show one the driver does not list, and the first window still being on screen.
  void expect_one_window() {
    EXPECT_EQ(session_->window_handles().size(), 1u);
    EXPECT_EQ(x_->windows_of_pid(pid_).size(), 1u);
    EXPECT_TRUE(x_->is_mapped(window_));
  }

  // Members are destroyed in reverse order, so the probe and the session go before the services
  // and the home directory.
  std::unique_ptr<StandinService> other_;
  TestHome home_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> x_;
  XWindowId window_ = 0;
  pid_t pid_ = 0;
};

TEST_F(Navigation, AnotherOriginLoadsInTheSameWindowAndNewWindowLinksDoNothing) {
  // Kept to show later that the other origin opened in this same window.
  const std::string handle = session_->window_handle();

  session_->click(session_->find_element("#blank"));
  // A click that does nothing gives no event to wait for. Once this later fetch has been answered,
  // a request for /blank would already have been logged.
  EXPECT_EQ(session_->execute_async(kRoundTrip, {"/after"}), true);
  EXPECT_TRUE(standin_->requests_for("/blank").empty()) << "a target=_blank link was followed";
  EXPECT_EQ(session_->current_url(), standin_->url("/"));
  expect_one_window();

  session_->click(session_->find_element("#other"));
  ASSERT_TRUE(wait_for(other_->url("/"))) << "at " << session_->current_url();
  EXPECT_EQ(session_->title(), "otro");
  EXPECT_EQ(session_->window_handle(), handle);
  expect_one_window();
  // The page's own title, otro, must not reach the title bar.
  EXPECT_EQ(x_->title(window_), kProductName);
}

TEST_F(Navigation, MouseButtonsEightAndNineGoBackAndForward) {
  // Following the link gives the history a second entry, without which back would have nowhere to
  // go.
  session_->click(session_->find_element("#b"));
  ASSERT_TRUE(wait_for(standin_->url("/b")));

  click_in_view(8);
  ASSERT_TRUE(wait_for(standin_->url("/"))) << "button 8 did not go back; at " << session_->current_url();
  // Depends on the step before: forward leads to /b only because button 8 has just gone back from
  // it.
  click_in_view(9);
  ASSERT_TRUE(wait_for(standin_->url("/b"))) << "button 9 did not go forward; at " << session_->current_url();
  expect_one_window();
}

TEST_F(Navigation, APageThatCancelsTheBackButtonIsNotLeft) {
  // The main page stays behind this one in the history, so an uncancelled back button would really
  // leave.
  session_->navigate(standin_->url("/keep"));
  ASSERT_TRUE(wait_for(standin_->url("/keep")));
  // Set on this document's window object, so a fresh load of the same address would not have it.
  session_->execute("window.marker = 'same document';");

  click_in_view(8);
  // The page saw the synthetic mouseup as DOM button 3 and cancelled it.
  ASSERT_TRUE(wait_until(10s, [&] { return session_->execute("return window.ups;") == nlohmann::json{3}; }))
      << "mouseups " << session_->execute("return window.ups;").dump();
  // Gives a navigation that was queued in spite of the cancel the time to happen before the
  // address is read.
  EXPECT_EQ(session_->execute_async(kRoundTrip, {"/after"}), true);
  EXPECT_EQ(session_->current_url(), standin_->url("/keep"));
  // The address alone would not reveal that the page had been left and loaded again; the marker
  // does.
  EXPECT_EQ(session_->execute("return window.marker;"), "same document");
}

}  // namespace
}  // namespace orvalis::e2e
