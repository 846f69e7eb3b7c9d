// Checks of the harness itself against the engine's own test browser, so a
// failure in the shell's suites can be told apart from a fault in the harness.
#include <gtest/gtest.h>

#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMiniBrowser = SHELL_E2E_MINI_BROWSER;

// The request counts at the end depend on the exact navigation sequence, so adding another visit
// to "/" or "/moved" changes what they must expect.
TEST(HarnessSelfCheck, DrivesTheEngineAgainstTheStandin) {
  auto service = StandinService::start();
  ASSERT_TRUE(service) << service.error().message;
  auto& standin = **service;
  standin.route("/", StandinResponse::html("<title>Stand-in root</title><a id='next' href='/next'>next</a>"));
  standin.route("/next", StandinResponse::html("<title>Next</title><p id='p'>second page</p>"));
  standin.route("/moved", StandinResponse::redirect("/next"));

  // Declared before the session so that it is destroyed after it: the browser's environment comes
  // from this home.
  TestHome home;
  auto started =
      WebDriverSession::start({.binary = kMiniBrowser, .args = {"--automation"}, .env = home.environment()});
  ASSERT_TRUE(started) << started.error().message;
  auto& session = **started;

  session.navigate(standin.url("/"));
  EXPECT_EQ(session.title(), "Stand-in root");
  EXPECT_EQ(session.execute("return window.location.origin;"), standin.origin());
  // No arguments are passed, so the completion callback is arguments[0]; with arguments it would
  // follow them.
  EXPECT_EQ(session.execute_async("const done = arguments[0]; setTimeout(() => done(document.title), 0);"),
            "Stand-in root");
  EXPECT_EQ(session.execute("return arguments[0] + arguments[1];", {2, 3}), 5);

  session.click(session.find_element("#next"));
  // The click may return before the navigation has finished, so the URL is polled before the new
  // page's elements are looked up.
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
  // The session reached "/" twice, by navigate() and by back(), so a count of one also requires
  // the history step to cause no second request.
  EXPECT_EQ(standin.requests_for("/").size(), 1u);
  EXPECT_EQ(standin.requests_for("/moved").size(), 1u);
}

TEST(HarnessSelfCheck, ProbeReadsAKnownWindow) {
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto target = ShellProcess::launch({.executable = SHELL_E2E_PROBE_TARGET});
  ASSERT_TRUE(target) << target.error().message;
  auto window = x->wait_for_window_of_pid(target->pid(), 20s);
  ASSERT_TRUE(window) << window.error().message << "\n" << target->describe();
  // Comparing with a one-element vector checks that the title lookup finds the same window as the
  // pid lookup, and no other mapped one.
  EXPECT_EQ(x->windows_titled("Probe Target"), std::vector<XWindowId>{*window});
  EXPECT_EQ(x->title(*window), "Probe Target");

  auto geometry = x->geometry(*window);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, 300);
  EXPECT_EQ(geometry->height, 200);
  EXPECT_EQ(geometry->x, 100);  // no window manager: the client's own move holds
  EXPECT_EQ(geometry->y, 50);
  EXPECT_EQ(x->min_size(*window), (std::pair{250, 150}));
  auto wm_class = x->wm_class(*window);
  ASSERT_TRUE(wm_class);
  EXPECT_FALSE(wm_class->klass.empty());

  auto icons = x->icons(*window);
  ASSERT_FALSE(icons.empty());
  EXPECT_EQ(icons[0].width, 4);
  EXPECT_EQ(icons[0].height, 4);
  // Corners with distinct colours expose swapped axes or channels: in this 4x4 image at(3, 0)
  // reads index 3, at(0, 3) index 12 and at(3, 3) index 15.
  EXPECT_EQ(icons[0].at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(icons[0].at(3, 0), 0xFF00FF00u);
  EXPECT_EQ(icons[0].at(0, 3), 0xFF0000FFu);
  EXPECT_EQ(icons[0].at(3, 3), 0xFFFFFFFFu);

  // The centre in root coordinates, 100 + 300 / 2 = 250 and 50 + 200 / 2 = 150 here; the clicks
  // below use it too.
  int cx = geometry->x + geometry->width / 2, cy = geometry->y + geometry->height / 2;
  // A mapped window may not have painted yet, so the colour is polled; an empty optional compares
  // unequal and simply means another try.
  EXPECT_TRUE(wait_until(10s, [&] { return x->pixel(x->root(), cx, cy) == 0x123456u; }))
      << std::hex << x->pixel(x->root(), cx, cy).value_or(0);
  // The same colour read relative to the window, which needs no root offset.
  EXPECT_EQ(x->pixel(*window, 10, 10), 0x123456u);

  for (unsigned button : {1u, 8u}) {
    ASSERT_TRUE(x->click(cx, cy, button));
    // The newline ends the match, so "press 1" cannot be satisfied by a line such as "press 10".
    std::string expected = "press " + std::to_string(button) + "\n";
    EXPECT_TRUE(wait_until(10s, [&] { return target->stdout_text().find(expected) != std::string::npos; }))
        << target->stdout_text();
  }

  // Closing is a request to the client, so the window's disappearance and the process's exit are
  // awaited separately, and the exit code must be 0.
  ASSERT_TRUE(x->send_delete_window(*window));
  EXPECT_TRUE(x->wait_gone(*window, 10s));
  auto status = target->wait_for_exit(10s);
  ASSERT_TRUE(status) << target->describe();
  EXPECT_TRUE(status->exited_with(0)) << target->describe();
}

}  // namespace
}  // namespace orvalis::e2e
