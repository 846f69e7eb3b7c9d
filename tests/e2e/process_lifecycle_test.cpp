// The executable's life as a process: it shows its window under X11, ends
// with status 0 when the window manager closes it, and fails loudly without a
// display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "harness/build_paths.hpp"
#include "harness/shell_process.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

// Upper limits for one wait each, not for a whole test: a test with two launches can use the
// window budget twice.
constexpr auto kWindowBudget = 20s;
constexpr auto kExitBudget = 15s;

// Throws because the ASSERT macros work only in functions returning void. GoogleTest reports the
// exception as a failure of the running test.
X11Probe open_probe() {
  auto x = X11Probe::open();
  if (!x) throw std::runtime_error(x.error().message);
  return std::move(*x);
}

// Closes the window as a window manager would and expects a clean exit.
void close_and_expect_exit_zero(X11Probe& x, ShellProcess& shell, XWindowId window) {
  // This only asks the window to close, so the status that follows is the process's own doing. A
  // failed assertion leaves just this helper, not the calling test.
  ASSERT_TRUE(x.send_delete_window(window));
  auto status = shell.wait_for_exit(kExitBudget);
  ASSERT_TRUE(status) << "still running " << kExitBudget.count() << " s after WM_DELETE_WINDOW; "
                      << shell.describe();
  EXPECT_TRUE(status->exited_with(0)) << shell.describe();
}

TEST(ProcessLifecycle, ShowsItsTitledWindowAndExitsZeroWhenClosed) {
  auto x = open_probe();
  auto shell = ShellProcess::launch();
  ASSERT_TRUE(shell) << shell.error().message;
  auto window = x.wait_for_window_of_pid(shell->pid(), kWindowBudget);
  ASSERT_TRUE(window) << window.error().message << "; " << shell->describe();
  EXPECT_EQ(x.title(*window), kProductName);
  // The window was found by process id, so this counts the windows of this launch alone.
  EXPECT_EQ(x.windows_of_pid(shell->pid()).size(), 1u);
  close_and_expect_exit_zero(x, *shell, *window);
}

TEST(ProcessLifecycle, WithoutADisplayReportsTheToolkitFailureAndAborts) {
  // Both variables are removed so that GTK can fall back to neither X11 nor Wayland.
  auto shell = ShellProcess::launch({.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}});
  ASSERT_TRUE(shell) << shell.error().message;
  auto status = shell->wait_for_exit(kExitBudget);
  ASSERT_TRUE(status) << shell->describe();
  // Ending by the signal is required; an ordinary exit with an error code would fail here.
  EXPECT_TRUE(status->killed_by(SIGABRT)) << shell->describe();
  EXPECT_THAT(shell->stderr_text(),
              testing::HasSubstr("Failed to initialize gtk backend!: Failed to initialize GTK"));
}

TEST(ProcessLifecycle, StartsWithStandardDescriptorsClosed) {
  auto x = open_probe();
  // With descriptors 0 to 2 closed, the first files a process opens get those numbers. The shell
  // must still show its window and exit with 0.
  auto shell = ShellProcess::launch({.close_standard_fds = true});
  ASSERT_TRUE(shell) << shell.error().message;
  auto window = x.wait_for_window_of_pid(shell->pid(), kWindowBudget);
  ASSERT_TRUE(window) << window.error().message << "; " << shell->describe();
  EXPECT_EQ(x.title(*window), kProductName);
  close_and_expect_exit_zero(x, *shell, *window);
}

TEST(ProcessLifecycle, TwoLaunchesRunSideBySide) {
  auto x = open_probe();
  auto first = ShellProcess::launch();
  ASSERT_TRUE(first) << first.error().message;
  auto first_window = x.wait_for_window_of_pid(first->pid(), kWindowBudget);
  ASSERT_TRUE(first_window) << first_window.error().message << "; " << first->describe();

  auto second = ShellProcess::launch();
  ASSERT_TRUE(second) << second.error().message;
  auto second_window = x.wait_for_window_of_pid(second->pid(), kWindowBudget);
  ASSERT_TRUE(second_window) << second_window.error().message << "; " << second->describe();

  // Neither instance handed over to the other: both still run, each with its own window.
  EXPECT_FALSE(first->poll()) << first->describe();
  EXPECT_NE(*first_window, *second_window);
  // Counts by title across the display, so a shell left over from elsewhere would break it.
  EXPECT_EQ(x.windows_titled(kProductName).size(), 2u);
  // The second instance is closed first, so the check after it can show that the first one
  // outlives it.
  close_and_expect_exit_zero(x, *second, *second_window);
  EXPECT_FALSE(first->poll()) << "closing the second window ended the first; " << first->describe();
  close_and_expect_exit_zero(x, *first, *first_window);
}

}  // namespace
}  // namespace orvalis::e2e
