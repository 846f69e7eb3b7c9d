// The window follows the desktop's dark/light preference from the settings
// portal: the choice read at start-up and later changes reach the page's
// prefers-color-scheme and raise shell://theme-changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "theme_fixture.hpp"

namespace orvalis::e2e {
namespace {

class Theme : public ThemeFixture {
 protected:
  void start(PortalReadReply reply, bool gtk_prefers_dark) {
    if (gtk_prefers_dark) {
      std::filesystem::create_directories(home_.config_home() / "gtk-3.0");
      std::ofstream(home_.config_home() / "gtk-3.0/settings.ini")
          << "[Settings]\ngtk-application-prefer-dark-theme=true\n";
    }
    ThemeFixture::start(std::move(reply));
  }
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
        StartCase{"ReadErrorKeepsGtkLight", {.error = "org.freedesktop.portal.Error.NotFound"}, false, false}),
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
  // Signals arrive in order, so by now an unrelated one would have been heard too.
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

TEST_F(Theme, NoPreferenceAndLightAreOneTheme) {
  ASSERT_NO_FATAL_FAILURE(start({.color_scheme = 2, .variant_layers = 2}, false));
  ASSERT_TRUE(wait_for_page_dark(false));
  // Light to no preference and back, then dark: only the dark is a change.
  ASSERT_TRUE(portal_->emit_color_scheme(0));
  ASSERT_TRUE(portal_->emit_color_scheme(2));
  ASSERT_TRUE(portal_->emit_color_scheme(1));
  ASSERT_TRUE(wait_for_page_dark(true)) << shell_stderr();
  ASSERT_TRUE(wait_for_theme_events(1)) << shell_stderr();
  // Signals arrive in order: the earlier ones would have been traced by now.
  EXPECT_THAT(theme_events(), testing::ElementsAre("\"dark\"")) << shell_stderr();
  EXPECT_THAT(page_changes(), testing::ElementsAre(true));
}

}  // namespace
}  // namespace orvalis::e2e
