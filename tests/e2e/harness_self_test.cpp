// Checks of the harness itself against the engine's own test browser, so a
// failure in the shell's suites can be told apart from a fault in the harness.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

TEST(HarnessSelfCheck, DrivesTheEngineAgainstTheStandin) {
  auto service = StandinService::start();
  ASSERT_TRUE(service) << service.error().message;
  auto& standin = **service;
  standin.route("/", StandinResponse::html("<title>Stand-in root</title><a id='next' href='/next'>next</a>"));
  standin.route("/next", StandinResponse::html("<title>Next</title><p id='p'>second page</p>"));
  standin.route("/moved", StandinResponse::redirect("/next"));

  TestHome home;
  auto started = WebDriverSession::start({.binary = kMiniBrowser, .args = {"--automation"}, .env = home.environment()});
  ASSERT_TRUE(started) << started.error().message;
  auto& session = **started;

  session.navigate(standin.url("/"));
  EXPECT_EQ(session.title(), "Stand-in root");
  EXPECT_EQ(session.execute("return window.location.origin;"), standin.origin());
  EXPECT_EQ(session.execute_async("const done = arguments[0]; setTimeout(() => done(document.title), 0);"),
            "Stand-in root");
  EXPECT_EQ(session.execute("return arguments[0] + arguments[1];", {2, 3}), 5);

  session.click(session.find_element("#next"));
  ASSERT_TRUE(session.wait_for_url([&](const std::string& url) { return url == standin.url("/next"); }, 10s))
      << session.current_url();
  EXPECT_EQ(session.text(session.find_element("#p")), "second page");
  EXPECT_TRUE(session.find_elements("#missing").empty());
  EXPECT_THROW(session.find_element("#missing"), WebDriverError);
  session.back();
  EXPECT_EQ(session.current_url(), standin.url("/"));

  session.navigate(standin.url("/moved"));
  EXPECT_EQ(session.current_url(), standin.url("/next"));
  EXPECT_EQ(session.window_handles().size(), 1u);

  auto size = png_size(session.screenshot());
  ASSERT_TRUE(size) << "screenshot is not a PNG";
  EXPECT_GT(size->first, 0u);
  EXPECT_EQ(standin.requests_for("/").size(), 1u);
  EXPECT_EQ(standin.requests_for("/moved").size(), 1u);
}

TEST(HarnessSelfCheck, ProbesAndClosesADirectlyStartedWindow) {
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto browser = ShellProcess::launch({.executable = kMiniBrowser, .args = {"about:blank"}});
  ASSERT_TRUE(browser) << browser.error().message;
  auto window = x->wait_for_window_of_pid(browser->pid(), 20s);
  ASSERT_TRUE(window) << window.error().message << "\n" << browser->describe();

  auto geometry = x->geometry(*window);
  ASSERT_TRUE(geometry);
  EXPECT_GT(geometry->width, 0);
  EXPECT_GT(geometry->height, 0);
  EXPECT_TRUE(x->pixel(x->root(), geometry->x + 5, geometry->y + 5).has_value());
  auto wm_class = x->wm_class(*window);
  ASSERT_TRUE(wm_class);
  EXPECT_FALSE(wm_class->klass.empty());
  // The test home holds the browser's files, not the real user's.
  struct stat st {};
  EXPECT_EQ(stat(browser->home().home().c_str(), &st), 0);

  ASSERT_TRUE(x->send_delete_window(*window));
  EXPECT_TRUE(x->wait_gone(*window, 10s));
  EXPECT_TRUE(browser->wait_for_exit(10s)) << browser->describe();
}

}  // namespace
}  // namespace orvalis::e2e
