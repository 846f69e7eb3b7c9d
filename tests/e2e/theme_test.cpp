// The window follows the desktop's dark/light preference from the settings
// portal: the choice read at start-up and later changes reach the page's
// prefers-color-scheme and raise shell://theme-changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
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

// Paints itself by the media query, and records the query when the document
// is parsed and every later change event. (The engine delivers change events
// with a rendering update; a page whose look does not depend on the scheme
// gets them only when something else repaints it.)
constexpr const char* kThemePage =
    "<!doctype html><title>tema</title>"
    "<style>html,body{margin:0;height:100%;background:#ff0000}"
    "@media (prefers-color-scheme: dark){html,body{background:#0000ff}}</style><script>"
    "const q = matchMedia('(prefers-color-scheme: dark)');"
    "window.initialDark = q.matches; window.changes = [];"
    "q.addEventListener('change', e => window.changes.push(e.matches));"
    "</script>tema";
constexpr std::uint32_t kLightColour = 0xFF0000;
constexpr std::uint32_t kDarkColour = 0x0000FF;

constexpr const char* kThemeEvent = "shell://theme-changed";

class Theme : public testing::Test {
 protected:
  // Starts the portal first so that the bus never activates the real one,
  // then the shell under the driver with its stderr going to a file.
  void start(PortalReadReply reply, bool gtk_prefers_dark) {
    if (gtk_prefers_dark) {
      std::filesystem::create_directories(home_.config_home() / "gtk-3.0");
      std::ofstream(home_.config_home() / "gtk-3.0/settings.ini")
          << "[Settings]\ngtk-application-prefer-dark-theme=true\n";
    }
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
    for (std::string line; std::getline(lines, line);) {
      const std::string prefix = std::string("event main ") + kThemeEvent + " ";
      if (line.starts_with(prefix)) payloads.push_back(line.substr(prefix.size()));
    }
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

struct StartCase {
  const char* name;
  PortalReadReply reply;
  bool gtk_prefers_dark;  // the user's own GTK setting before the shell reads the portal
  bool expect_dark;
};

// Keeps the CTest names stable: the default printer dumps the bytes.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class ThemeAtStart : public Theme, public testing::WithParamInterface<StartCase> {};

TEST_P(ThemeAtStart, PageSeesTheDesktopPreferenceFromItsFirstScript) {
  const StartCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(c.reply, c.gtk_prefers_dark));
  EXPECT_EQ(portal_->color_scheme_reads(), 1);
  EXPECT_EQ(initial_dark(), c.expect_dark);
  EXPECT_TRUE(wait_for_page_dark(c.expect_dark)) << "painted #" << std::hex << painted().value_or(0);
  EXPECT_THAT(page_changes(), testing::IsEmpty());
  // The value read at start-up is no change: nothing is raised for it.
  EXPECT_THAT(theme_events(), testing::IsEmpty()) << shell_stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Portal, ThemeAtStart,
    testing::Values(
        StartCase{"DarkInTwoVariants", {.color_scheme = 1, .variant_layers = 2}, false, true},
        StartCase{"DarkInOneVariant", {.color_scheme = 1, .variant_layers = 1}, false, true},
        // A portal answer other than 1 turns a dark GTK setting off.
        StartCase{"LightOverridesGtkDark", {.color_scheme = 2, .variant_layers = 2}, true, false},
        StartCase{"NoPreferenceOverridesGtkDark", {.color_scheme = 0, .variant_layers = 2}, true, false},
        // A failed read leaves the user's GTK setting alone.
        StartCase{"ReadErrorKeepsGtkDark", {.error = "org.freedesktop.portal.Error.NotFound"}, true, true},
        StartCase{
            "ReadErrorKeepsGtkLight", {.error = "org.freedesktop.portal.Error.NotFound"}, false, false}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

struct FollowCase {
  const char* name;
  PortalReadReply reply;
};

void PrintTo(const FollowCase& c, std::ostream* out) { *out << c.name; }

class ThemeFollowsDesktop : public Theme, public testing::WithParamInterface<FollowCase> {};

TEST_P(ThemeFollowsDesktop, ChangesFlipThePageAndRaiseTheEvent) {
  ASSERT_NO_FATAL_FAILURE(start(GetParam().reply, false));
  ASSERT_TRUE(wait_for_page_dark(false));

  // Other settings are not the colour scheme, whatever their value.
  ASSERT_TRUE(portal_->emit_setting_changed("org.freedesktop.appearance", "contrast", 1));
  ASSERT_TRUE(portal_->emit_setting_changed("org.gnome.desktop.interface", "color-scheme", 1));
  ASSERT_TRUE(portal_->emit_color_scheme(1));
  ASSERT_TRUE(wait_for_page_dark(true)) << shell_stderr();
  // Signals arrive in order, so by now an unrelated one would have been traced too.
  ASSERT_TRUE(wait_for_theme_events(1)) << shell_stderr();
  EXPECT_THAT(theme_events(), testing::ElementsAre("\"dark\""));
  EXPECT_THAT(page_changes(), testing::ElementsAre(true));

  ASSERT_TRUE(portal_->emit_color_scheme(2));
  ASSERT_TRUE(wait_for_page_dark(false)) << shell_stderr();
  ASSERT_TRUE(wait_for_theme_events(2)) << shell_stderr();
  EXPECT_THAT(theme_events(), testing::ElementsAre("\"dark\"", "\"light\""));
  EXPECT_THAT(page_changes(), testing::ElementsAre(true, false));

  // "No preference" is light too.
  ASSERT_TRUE(portal_->emit_color_scheme(1));
  ASSERT_TRUE(wait_for_page_dark(true)) << shell_stderr();
  ASSERT_TRUE(portal_->emit_color_scheme(0));
  ASSERT_TRUE(wait_for_page_dark(false)) << shell_stderr();
  ASSERT_TRUE(wait_for_theme_events(4)) << shell_stderr();
  EXPECT_THAT(theme_events(), testing::ElementsAre("\"dark\"", "\"light\"", "\"dark\"", "\"light\""));
  EXPECT_THAT(page_changes(), testing::ElementsAre(true, false, true, false));
  EXPECT_EQ(portal_->color_scheme_reads(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Portal, ThemeFollowsDesktop,
    testing::Values(FollowCase{"AfterLightRead", {.color_scheme = 2, .variant_layers = 2}},
                    // The shell keeps listening when the first read failed.
                    FollowCase{"AfterFailedRead", {.error = "org.freedesktop.DBus.Error.Failed"}}),
    [](const testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvalis::e2e
