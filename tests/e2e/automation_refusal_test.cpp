// Browser automation is accepted only when SHELL_WEBVIEW_AUTOMATION is
// exactly "true". A refused session either fails or never completes; the
// engine leaves creation hanging, so refusal is read from the shell itself:
// its window is up and it does not listen on the inspector address that the
// driver needs to reach it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "harness/build_paths.hpp"
#include "harness/deadline.hpp"
#include "harness/process_facts.hpp"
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

// The driver gives the browser an inspector address (WEBKIT_INSPECTOR_SERVER)
// and connects there to create the session. The engine opens it when the
// shell's web context is made, before either engine process starts
// (Automation/InspectorServer checks both ways): once both run, a shell that
// took the address listens on it.
bool engine_processes_run(pid_t shell) {
  auto engine = children_of(shell);
  auto has = [&](const char* command) {
    return std::any_of(engine.begin(), engine.end(), [&](const ProcessEntry& p) { return p.command == command; });
  };
  return has("WebKitWebProces") && has("WebKitNetworkPr");
}

class AutomationRefused : public testing::TestWithParam<AutomationValue> {};

TEST_P(AutomationRefused, SessionIsNotCreated) {
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  TestHome home;
  // Creation never ends by itself when refused; the driver is stopped below
  // once the refusal is established, long before this deadline.
  BrowserOptions options{.binary = kShellExecutable, .env = home.environment(), .create_timeout = 60s};
  if (GetParam().value) options.env.set("SHELL_WEBVIEW_AUTOMATION", *GetParam().value);

  // The driver starts the shell; its window shows that the refusal is the
  // shell's decision and not a failed start. A plain thread rather than
  // std::async: GCC 12 at -O2 reports a false -Wfree-nonheap-object inside
  // std::future's result setter for this result type.
  Result<std::unique_ptr<WebDriverSession>> session = fail("session start did not return");
  std::thread starter([&] { session = WebDriverSession::start(options); });
  {
    // However this block ends, the driver goes, which ends the starter's wait.
    struct StopDriver {
      ~StopDriver() {
        wait_until(10s, [] {
          bool found = false;
          for (const auto& child : children_of(getpid()))
            if (child.command == "WebKitWebDriver") found = kill(child.pid, SIGTERM) == 0;
          return found;
        });
      }
    } stop;
    auto window = x->wait_for_window_titled(kProductName, 20s);
    ASSERT_TRUE(window) << window.error().message;
    auto pid = x->pid(*window);
    ASSERT_TRUE(pid);
    auto address = start_environment_value(*pid, "WEBKIT_INSPECTOR_SERVER");
    ASSERT_TRUE(address) << "the driver gave the shell no inspector address";
    const auto port = static_cast<unsigned short>(std::stoi(address->substr(address->rfind(':') + 1)));
    ASSERT_TRUE(wait_until(20s, [&] { return engine_processes_run(*pid); }));
    EXPECT_FALSE(tcp_port_listening(port)) << "the shell took the driver's inspector address " << *address;
  }
  starter.join();
  EXPECT_FALSE(session) << "a WebDriver session was created with SHELL_WEBVIEW_AUTOMATION "
                        << (GetParam().value ? "=\"" + *GetParam().value + "\"" : std::string("unset"));
}

INSTANTIATE_TEST_SUITE_P(OtherThanExactlyTrue, AutomationRefused,
                         testing::Values(AutomationValue{"Unset", std::nullopt}, AutomationValue{"One", "1"},
                                         AutomationValue{"UpperCase", "TRUE"}),
                         [](const testing::TestParamInfo<AutomationValue>& info) { return info.param.name; });

}  // namespace
}  // namespace orvalis::e2e
