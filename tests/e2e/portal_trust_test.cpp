// Colour-scheme news is taken from the settings portal only: a look-alike
// signal from another peer or from another object changes nothing, and an
// answer the portal gives after the window was created still applies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "theme_fixture.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

class PortalTrust : public ThemeFixture {};

struct ForgedCase {
  const char* name;
  std::function<Result<void>(FakePortal&, std::uint32_t)> send;
};

void PrintTo(const ForgedCase& c, std::ostream* out) { *out << c.name; }

class ForgedSettingChanged : public PortalTrust, public testing::WithParamInterface<ForgedCase> {};

TEST_P(ForgedSettingChanged, ChangesNothingWhileThePortalsOwnChangeDoes) {
  ASSERT_NO_FATAL_FAILURE(start({.color_scheme = 2}));
  ASSERT_TRUE(wait_for_page_dark(false));
  // A forgery flips the scheme there and back, so that a believed one shows
  // as extra events even where the portal's own change that follows it
  // brings the same value (a repeated value raises nothing).
  auto forge = [&](std::uint32_t scheme) {
    for (std::uint32_t value : {scheme, scheme == 1 ? 2u : 1u, scheme}) {
      auto sent = GetParam().send(*portal_, value);
      ASSERT_TRUE(sent) << sent.error().message;
    }
  };

  // Each forgery is followed by the portal's own change. Signals reach the
  // shell in the order the bus routed them, so when the portal's "light" (the
  // only light sent by it) has been heard, a believed forgery shows as
  // extra events before it.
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
    testing::Values(ForgedCase{"FromAnotherConnection",
                               [](FakePortal& p, std::uint32_t scheme) {
                                 return p.emit_setting_changed_as_impostor(kAppearance, kColorScheme, scheme);
                               }},
                    // A peer first names itself the portal's owner, as only the bus may.
                    ForgedCase{"FromAPeerClaimingThePortalsName",
                               [](FakePortal& p, std::uint32_t scheme) {
                                 return p.emit_color_scheme_as_forged_owner(scheme);
                               }},
                    ForgedCase{"FromThePortalAtAnotherPath",
                               [](FakePortal& p, std::uint32_t scheme) {
                                 return p.emit_setting_changed_at("/org/freedesktop/portal/desktop/other",
                                                                  kAppearance, kColorScheme, scheme);
                               }}),
    [](const testing::TestParamInfo<ForgedCase>& info) { return std::string(info.param.name); });

TEST_F(PortalTrust, AnAnswerAfterTheWindowWasCreatedIsApplied) {
  // The shell waits at most a second for the answer before it creates the
  // window; the answer comes late enough for the page listener to be in place.
  ASSERT_NO_FATAL_FAILURE(start({.color_scheme = 1, .delay = 6000ms}));
  ASSERT_FALSE(dark_when_listening()) << "the answer came before the page listened; the test cannot see its event";
  EXPECT_TRUE(wait_for_page_dark(true))
      << "painted #" << std::hex << painted().value_or(0) << "; " << shell_stderr();
  ASSERT_TRUE(wait_for_theme_events(1)) << shell_stderr();
  EXPECT_THAT(theme_events(), testing::ElementsAre("\"dark\""));
  EXPECT_EQ(portal_->color_scheme_reads(), 1);
}

}  // namespace
}  // namespace orvalis::e2e
