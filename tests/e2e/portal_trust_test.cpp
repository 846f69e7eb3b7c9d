// Colour-scheme news is taken from the settings portal only: a look-alike
// signal from another peer or from another object changes nothing, and an
// answer the portal gives after the window was created still applies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "harness/build_paths.hpp"
#include "harness/fake_portal.hpp"
#include "harness/standin_service.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

// Painted by the media query, so the engine delivers its change events.
constexpr const char* kThemePage =
    "<!doctype html><title>tema</title>"
    "<style>html,body{margin:0;height:100%;background:#ff0000}"
    "@media (prefers-color-scheme: dark){html,body{background:#0000ff}}</style><script>"
    "window.changes = [];"
    "matchMedia('(prefers-color-scheme: dark)').addEventListener('change', e => window.changes.push(e.matches));"
    "</script>tema";
constexpr std::uint32_t kLightColour = 0xFF0000;
constexpr std::uint32_t kDarkColour = 0x0000FF;
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

class PortalTrust : public testing::Test {
 protected:
  void start(PortalReadReply reply) {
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
    ASSERT_TRUE(wait_until(5s, [&] { return session_->execute("return typeof window.changes") == "object"; }))
        << "the page's script did not run";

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

  std::vector<std::string> theme_events() const {
    std::vector<std::string> payloads;
    std::istringstream lines(shell_stderr());
    const std::string prefix = "event main shell://theme-changed ";
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with(prefix)) payloads.push_back(line.substr(prefix.size()));
    return payloads;
  }

  bool page_dark() {
    return session_->execute("return matchMedia('(prefers-color-scheme: dark)').matches").get<bool>();
  }
  std::vector<bool> page_changes() { return session_->execute("return window.changes").get<std::vector<bool>>(); }
  std::optional<std::uint32_t> painted() { return x_->pixel(window_, 600, 400); }
  // The page both answers the query and has been painted in that scheme's colours.
  bool wait_for_page_dark(bool dark) {
    return wait_until(
        10s, [&] { return page_dark() == dark && painted() == (dark ? kDarkColour : kLightColour); }, 50ms);
  }
  bool wait_for_theme_events(size_t count) {
    return wait_until(10s, [&] { return theme_events().size() >= count; });
  }

  TestHome home_;
  std::unique_ptr<FakePortal> portal_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
  std::optional<X11Probe> x_;
  XWindowId window_ = 0;
};

struct ForgedCase {
  const char* name;
  std::function<Result<void>(FakePortal&, std::uint32_t)> send;
};

void PrintTo(const ForgedCase& c, std::ostream* out) { *out << c.name; }

class ForgedSettingChanged : public PortalTrust, public testing::WithParamInterface<ForgedCase> {};

TEST_P(ForgedSettingChanged, ChangesNothingWhileThePortalsOwnChangeDoes) {
  ASSERT_NO_FATAL_FAILURE(start({.color_scheme = 2}));
  ASSERT_TRUE(wait_for_page_dark(false));
  auto forge = [&](std::uint32_t scheme) {
    auto sent = GetParam().send(*portal_, scheme);
    ASSERT_TRUE(sent) << sent.error().message;
  };

  // Each forgery is followed by the portal's own change. Signals reach the
  // shell in the order the bus routed them, so when the portal's "light" (the
  // only light sent by it) has been traced, a believed forgery shows as an
  // extra event before it.
  ASSERT_NO_FATAL_FAILURE(forge(1));
  ASSERT_TRUE(portal_->emit_color_scheme(1));
  ASSERT_TRUE(wait_for_page_dark(true)) << shell_stderr();
  ASSERT_NO_FATAL_FAILURE(forge(2));
  ASSERT_TRUE(portal_->emit_color_scheme(2));
  ASSERT_TRUE(wait_until(10s, [&] {
    auto events = theme_events();
    return !events.empty() && events.back() == "\"light\"";
  })) << shell_stderr();
  EXPECT_THAT(theme_events(), testing::ElementsAre("\"dark\"", "\"light\"")) << shell_stderr();
  ASSERT_TRUE(wait_for_page_dark(false)) << shell_stderr();
  EXPECT_THAT(page_changes(), testing::ElementsAre(true, false));
}

INSTANTIATE_TEST_SUITE_P(
    Portal, ForgedSettingChanged,
    testing::Values(
        ForgedCase{"FromAnotherConnection",
                   [](FakePortal& p, std::uint32_t scheme) {
                     return p.emit_setting_changed_as_impostor(kAppearance, kColorScheme, scheme);
                   }},
        ForgedCase{"FromThePortalAtAnotherPath",
                   [](FakePortal& p, std::uint32_t scheme) {
                     return p.emit_setting_changed_at("/org/freedesktop/portal/desktop/other", kAppearance,
                                                      kColorScheme, scheme);
                   }}),
    [](const testing::TestParamInfo<ForgedCase>& info) { return std::string(info.param.name); });

TEST_F(PortalTrust, AnAnswerAfterTheWindowWasCreatedIsApplied) {
  // The shell waits at most a second for the answer before it creates the window.
  ASSERT_NO_FATAL_FAILURE(start({.color_scheme = 1, .delay = 1500ms}));
  EXPECT_TRUE(wait_for_page_dark(true)) << "painted #" << std::hex << painted().value_or(0) << "; " << shell_stderr();
  ASSERT_TRUE(wait_for_theme_events(1)) << shell_stderr();
  EXPECT_THAT(theme_events(), testing::ElementsAre("\"dark\""));
  EXPECT_EQ(portal_->color_scheme_reads(), 1);
}

}  // namespace
}  // namespace orvalis::e2e
