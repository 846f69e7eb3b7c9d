// What the shell's processes inherit from whoever launched it: the engine's
// inspector-server variables open an unauthenticated loopback port, so they
// are honoured only when automation is allowed; descriptors the launcher
// leaked never reach the engine's processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "harness/build_paths.hpp"
#include "harness/process_facts.hpp"
#include "harness/shell_process.hpp"
#include "harness/temp_dir.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

constexpr const char* kAutomationNotice = "any local process can drive this window";

// Both engine processes are up once the window shows and the first page loads.
std::vector<ProcessEntry> wait_for_engine_processes(pid_t shell) {
  std::vector<ProcessEntry> engine;
  wait_until(20s, [&] {
    engine = children_of(shell);
    auto has = [&](const char* command) {
      return std::any_of(engine.begin(), engine.end(), [&](const ProcessEntry& p) { return p.command == command; });
    };
    return has("WebKitWebProces") && has("WebKitNetworkPr");
  });
  return engine;
}

struct InspectorCase {
  const char* name;
  const char* variable;
  std::optional<std::string> automation;
  bool listens;
};

void PrintTo(const InspectorCase& c, std::ostream* out) { *out << c.name; }

class InspectorServer : public testing::TestWithParam<InspectorCase> {};

TEST_P(InspectorServer, ListensOnlyWhenAutomationIsAllowed) {
  const InspectorCase& c = GetParam();
  const unsigned short port = free_tcp_port();
  ASSERT_NE(port, 0);
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  ShellOptions options{
      .env = {{c.variable, "127.0.0.1:" + std::to_string(port)}, {"SHELL_WEBVIEW_AUTOMATION", c.automation}}};
  auto shell = ShellProcess::launch(options);
  ASSERT_TRUE(shell) << shell.error().message;
  ASSERT_TRUE(x->wait_for_window_of_pid(shell->pid(), 20s)) << shell->describe();
  const auto engine = wait_for_engine_processes(shell->pid());
  ASSERT_EQ(engine.size(), 2u) << shell->describe();

  // The engine opens the port when its context is made, before it starts
  // either of its processes: by now the port is open or it never will be.
  EXPECT_EQ(tcp_port_listening(port), c.listens) << c.variable << " port " << port;
  EXPECT_EQ(shell->stderr_text().find(kAutomationNotice) != std::string::npos, c.listens) << shell->describe();
  if (!c.listens) {
    for (const auto& process : engine)
      EXPECT_EQ(start_environment_value(process.pid, c.variable), std::nullopt) << process.command;
  }
  EXPECT_FALSE(shell->poll()) << shell->describe();
}

INSTANTIATE_TEST_SUITE_P(Automation, InspectorServer,
                         testing::Values(InspectorCase{"Unset", "WEBKIT_INSPECTOR_SERVER", std::nullopt, false},
                                         InspectorCase{"NotExactlyTrue", "WEBKIT_INSPECTOR_SERVER", "TRUE", false},
                                         InspectorCase{"True", "WEBKIT_INSPECTOR_SERVER", "true", true},
                                         InspectorCase{"HttpUnset", "WEBKIT_INSPECTOR_HTTP_SERVER", std::nullopt,
                                                       false},
                                         InspectorCase{"HttpTrue", "WEBKIT_INSPECTOR_HTTP_SERVER", "true", true}),
                         [](const testing::TestParamInfo<InspectorCase>& info) { return info.param.name; });

TEST(InheritedDescriptors, ALeakedDescriptorReachesNoEngineProcess) {
  TempDir dir("orvalis-e2e-fd");
  const std::string leaked_path = (dir.path() / "left-open-by-the-launcher").string();
  // Close-on-exec here, so only the shell under test inherits it.
  const int fd = open(leaked_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 3);
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto shell = ShellProcess::launch({.inherited_fds = {fd}});
  close(fd);
  ASSERT_TRUE(shell) << shell.error().message;
  ASSERT_TRUE(x->wait_for_window_of_pid(shell->pid(), 20s)) << shell->describe();
  const auto engine = wait_for_engine_processes(shell->pid());
  ASSERT_EQ(engine.size(), 2u) << shell->describe();

  // The shell got it (the test leaks for real) and has marked it close-on-exec.
  EXPECT_THAT(open_file_targets(shell->pid()), testing::Contains(leaked_path));
  auto flags = descriptor_flags(shell->pid(), fd);
  ASSERT_TRUE(flags) << "descriptor " << fd << " is not open in the shell";
  EXPECT_NE(*flags & O_CLOEXEC, 0) << "flags " << std::oct << *flags;
  for (const auto& process : engine)
    EXPECT_THAT(open_file_targets(process.pid), testing::Not(testing::Contains(leaked_path))) << process.command;
  EXPECT_FALSE(shell->poll()) << shell->describe();
}

// The DMA-BUF renderer switch reaches the engine's processes: set to 1 on a
// machine without a render node, absent with one or when automation is
// allowed (the engine's screenshots need the renderer), and a value the user
// gave (empty included) arrives as given.
struct RendererCase {
  const char* name;
  std::optional<std::string> user;
  std::optional<std::string> automation = std::nullopt;
};

void PrintTo(const RendererCase& c, std::ostream* out) { *out << c.name; }

bool machine_has_render_node() {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

class RendererSwitch : public testing::TestWithParam<RendererCase> {};

TEST_P(RendererSwitch, FollowsTheMachineAndKeepsTheUsersValue) {
  const RendererCase& c = GetParam();
  constexpr const char* kSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";
  const bool driven = c.automation == "true";
  const std::optional<std::string> expected =
      c.user ? c.user : (machine_has_render_node() || driven ? std::nullopt : std::optional<std::string>("1"));
  auto x = X11Probe::open();
  ASSERT_TRUE(x) << x.error().message;
  auto shell = ShellProcess::launch({.env = {{kSwitch, c.user}, {"SHELL_WEBVIEW_AUTOMATION", c.automation}}});
  ASSERT_TRUE(shell) << shell.error().message;
  ASSERT_TRUE(x->wait_for_window_of_pid(shell->pid(), 20s)) << shell->describe();
  const auto engine = wait_for_engine_processes(shell->pid());
  ASSERT_EQ(engine.size(), 2u) << shell->describe();
  for (const auto& process : engine)
    EXPECT_EQ(start_environment_value(process.pid, kSwitch), expected) << process.command;
  EXPECT_FALSE(shell->poll()) << shell->describe();
}

INSTANTIATE_TEST_SUITE_P(Machine, RendererSwitch,
                         testing::Values(RendererCase{"Unset", std::nullopt}, RendererCase{"UserZero", "0"},
                                         RendererCase{"UserEmpty", ""},
                                         RendererCase{"AutomationAllowed", std::nullopt, "true"},
                                         RendererCase{"AutomationNotExactlyTrue", std::nullopt, "1"}),
                         [](const testing::TestParamInfo<RendererCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orvalis::e2e
