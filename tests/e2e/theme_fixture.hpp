#pragma once

// The shell under the driver with a fake settings portal on the bus: first on
// a remote page that records the colour-scheme query from its first script,
// then on the local offline page, painted by the query, where a page listener
// hears the theme events (only local pages may listen).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/build_paths.hpp"
#include "harness/deadline.hpp"
#include "harness/fake_portal.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {

class ThemeFixture : public testing::Test {
 protected:
  // Paints itself by the media query, and records the query when the document
  // is parsed and every later change event. (The engine delivers change events
  // with a rendering update; a page whose look does not depend on the scheme
  // gets them only when something else repaints it.)
  static constexpr const char* kThemePage =
      "<!doctype html><title>tema</title>"
      "<style>html,body{margin:0;height:100%;background:#ff0000}"
      "@media (prefers-color-scheme: dark){html,body{background:#0000ff}}</style><script>"
      "const q = matchMedia('(prefers-color-scheme: dark)');"
      "window.initialDark = q.matches; window.changes = [];"
      "q.addEventListener('change', e => window.changes.push(e.matches));"
      "</script>tema";
  static constexpr std::uint32_t kLightColour = 0xFF0000;
  static constexpr std::uint32_t kDarkColour = 0x0000FF;
  static constexpr const char* kThemeEvent = "shell://theme-changed";
  // Paints the whole viewport by the query, records its later changes and
  // listens for the theme event through the bridge.
  static constexpr const char* kLocalSetUp = R"js(const [event, done] = arguments;
    const style = document.createElement('style');
    style.textContent = '#paint{position:fixed;inset:0;z-index:2147483647;background:#ff0000}' +
      '@media (prefers-color-scheme: dark){#paint{background:#0000ff}}';
    document.head.appendChild(style);
    const paint = document.createElement('div'); paint.id = 'paint'; document.body.appendChild(paint);
    const q = matchMedia('(prefers-color-scheme: dark)');
    window.changes = []; q.addEventListener('change', (e) => window.changes.push(e.matches));
    window.themeEvents = [];
    const handler = __SHELL_INTERNALS__.transformCallback((e) => themeEvents.push(JSON.stringify(e.payload)));
    __SHELL_INTERNALS__.invoke('plugin:event|listen', {event, target: {kind: 'Any'}, handler})
      .then((id) => done({id, dark: q.matches}), (e) => done({error: String(e)}));)js";

  // Starts the portal first so that the bus never activates the real one,
  // then the shell under the driver with its stderr going to a file.
  void start(PortalReadReply reply) {
    using namespace std::chrono_literals;
    auto portal = FakePortal::start(std::move(reply));
    ASSERT_TRUE(portal) << portal.error().message;
    portal_ = std::move(*portal);

    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    standin_->route("/", StandinResponse::html(kThemePage));

    auto session = start_standin_session(home_, *standin_, "2>'" + stderr_path().string() + "'");
    ASSERT_TRUE(session) << session.error().message << "; stderr: " << shell_stderr();
    session_ = std::move(*session);
    ASSERT_TRUE(wait_until(5s, [&] { return session_->execute("return typeof window.initialDark") == "boolean"; }))
        << "the page's script did not run";
    initial_dark_ = session_->execute("return window.initialDark").get<bool>();

    session_->navigate(kLocalThemePage);
    ASSERT_TRUE(session_->wait_for_url([&](const std::string& at) { return at == kLocalThemePage; }, 15s));
    listen_answer_ = session_->execute_async(kLocalSetUp, {kThemeEvent});
    ASSERT_TRUE(listen_answer_.contains("id")) << listen_answer_;

    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    auto windows = x_->windows_titled(kProductName);
    ASSERT_EQ(windows.size(), 1u);
    window_ = windows.front();
  }

  std::filesystem::path stderr_path() const { return home_.root() / "shell-stderr.txt"; }

  std::string shell_stderr() const {
    std::ifstream in(stderr_path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The payloads (JSON text) of the theme events the page listener heard, in order.
  std::vector<std::string> theme_events() {
    return session_->execute("return window.themeEvents").get<std::vector<std::string>>();
  }
  // Whether the page already saw dark when its listener was in place.
  bool dark_when_listening() const { return listen_answer_.value("dark", false); }

  bool initial_dark() const { return initial_dark_; }
  bool page_dark() {
    return session_->execute("return matchMedia('(prefers-color-scheme: dark)').matches").get<bool>();
  }
  std::vector<bool> page_changes() { return session_->execute("return window.changes").get<std::vector<bool>>(); }

  std::optional<std::uint32_t> painted() { return x_->pixel(window_, 600, 400); }
  // The page both answers the query and has been painted in that scheme's colours.
  bool wait_for_page_dark(bool dark) {
    using namespace std::chrono_literals;
    return wait_until(
        10s, [&] { return page_dark() == dark && painted() == (dark ? kDarkColour : kLightColour); }, 50ms);
  }
  bool wait_for_theme_events(size_t count) {
    using namespace std::chrono_literals;
    return wait_until(10s, [&] { return theme_events().size() >= count; });
  }

  static constexpr const char* kLocalThemePage = "shell://localhost/error.html";

  TestHome home_;
  bool initial_dark_ = false;
  nlohmann::json listen_answer_;
  std::unique_ptr<FakePortal> portal_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> x_;
  XWindowId window_ = 0;
};

}  // namespace orvalis::e2e
