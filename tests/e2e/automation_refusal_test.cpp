// Browser automation is accepted only when SHELL_WEBVIEW_AUTOMATION is
// exactly "true". A refused session either fails or never completes; the
// engine leaves creation hanging, so the client's deadline counts as refusal,
// provided the shell itself is up with its window meanwhile.
#include <gtest/gtest.h>

#include <thread>

#include "harness/build_paths.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

struct AutomationValue {
  const char* name;
  std::optional<std::string> value;
};

void PrintTo(const AutomationValue& value, std::ostream* out) {
  *out << (value.value ? "SHELL_WEBVIEW_AUTOMATION=\"" + *value.value + "\"" : std::string("unset"));
}

class AutomationRefused : public testing::TestWithParam<AutomationValue> {};

TEST_P(AutomationRefused, SessionIsNotCreated) {
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  TestHome home;
  BrowserOptions options{.binary = kShellExecutable, .env = home.environment(), .create_timeout = 12s};
  if (GetParam().value) options.env.set("SHELL_WEBVIEW_AUTOMATION", *GetParam().value);

  // The driver starts the shell; its window shows that the refusal is the
  // shell's decision and not a failed start. A plain thread rather than
  // std::async: GCC 12 at -O2 reports a false -Wfree-nonheap-object inside
  // std::future's result setter for this result type.
  Result<std::unique_ptr<WebDriverSession>> session = fail("session start did not return");
  Result<XWindowId> window = fail("window not looked for");
  std::thread starter([&] { session = WebDriverSession::start(options); });
  window = x->wait_for_window_titled(kProductName, 20s);
  starter.join();
  EXPECT_TRUE(window) << window.error().message;
  EXPECT_FALSE(session) << "a WebDriver session was created with SHELL_WEBVIEW_AUTOMATION "
                        << (GetParam().value ? "=\"" + *GetParam().value + "\"" : std::string("unset"));
}

INSTANTIATE_TEST_SUITE_P(OtherThanExactlyTrue, AutomationRefused,
                         testing::Values(AutomationValue{"Unset", std::nullopt}, AutomationValue{"One", "1"},
                                         AutomationValue{"UpperCase", "TRUE"}),
                         [](const testing::TestParamInfo<AutomationValue>& info) { return info.param.name; });

}  // namespace
}  // namespace orvalis::e2e
