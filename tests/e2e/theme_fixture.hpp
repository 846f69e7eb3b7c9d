#pragma once

// The shell under the driver on a page painted by the colour-scheme query,
// with a fake settings portal on the bus and the shell's event trace kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

    // The driver starts the browser with its own output; a wrapper keeps the shell's stderr.
    const auto wrapper = home_.root() / "shell-with-stderr.sh";
    std::ofstream(wrapper) << "#!/bin/sh\nexec '" << kStandinShellExecutable << "' \"$@\" 2>'"
                           << stderr_path().string() << "'\n";
    ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);

    BrowserOptions options{.binary = wrapper, .env = home_.environment()};
    options.env.set("SHELL_WEBVIEW_AUTOMATION", "true").set("SHELL_TRACE_EVENTS", "1");
    auto session = WebDriverSession::start(options);
    ASSERT_TRUE(session) << session.error().message << "; stderr: " << shell_stderr();
    session_ = std::move(*session);
    ASSERT_TRUE(session_->wait_for_url([&](const std::string& at) { return at == standin_->url("/"); }, 15s))
        << "still at " << session_->current_url();
    ASSERT_TRUE(wait_until(5s, [&] {
      return session_->execute("return typeof window.initialDark") == "boolean";
    })) << "the page's script did not run";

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

  // The payloads of the theme events the shell traced, in order.
  std::vector<std::string> theme_events() const {
    std::vector<std::string> payloads;
    std::istringstream lines(shell_stderr());
    const std::string prefix = std::string("event main ") + kThemeEvent + " ";
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with(prefix)) payloads.push_back(line.substr(prefix.size()));
    return payloads;
  }

  bool initial_dark() { return session_->execute("return window.initialDark").get<bool>(); }
  bool page_dark() {
    return session_->execute("return matchMedia('(prefers-color-scheme: dark)').matches").get<bool>();
  }
  std::vector<bool> page_changes() {
    return session_->execute("return window.changes").get<std::vector<bool>>();
  }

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

  TestHome home_;
  std::unique_ptr<FakePortal> portal_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> x_;
  XWindowId window_ = 0;
};

}  // namespace orvalis::e2e
