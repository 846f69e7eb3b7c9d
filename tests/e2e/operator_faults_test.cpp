// Faults of an operator's desktop that the console must outlive: a web data
// directory the system will not write, no HOME, no session bus, a standard
// error pipe that nobody reads. In each the window opens and the service's
// page runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "harness/build_paths.hpp"
#include "harness/child_process.hpp"
#include "harness/files.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/test_home.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::HasSubstr;

std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// The service's page sets a session cookie and then reports, with the
// cookie, that it ran.
class OperatorFault : public testing::Test {
 protected:
  void SetUp() override {
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    service_ = std::move(*service);
    service_->route("/", [](const StandinRequest&) {
      StandinResponse response = StandinResponse::html(
          "<!doctype html><title>caja</title><script>addEventListener('load', () => fetch('/ran'));</script>");
      response.headers.push_back({"Set-Cookie", "sesion=abc; Max-Age=3600; Path=/"});
      return response;
    });
    service_->route("/ran", StandinResponse::text(200, "ok"));
    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
  }

  ShellOptions options(std::vector<std::pair<std::string, std::optional<std::string>>> env) {
    ShellOptions out{.executable = kStandinShellExecutable};
    for (const auto& name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      out.env.emplace_back(name, home_.environment().get(name));
    for (auto& entry : env) out.env.push_back(std::move(entry));
    return out;
  }

  // The page ran, and its own cookie came back to the service with it.
  void expect_page_runs_with_its_cookie(const std::string& describe) {
    ASSERT_TRUE(service_->wait_for_request("/ran", 20s)) << describe;
    const auto ran = service_->requests_for("/ran");
    ASSERT_FALSE(ran.empty());
    auto cookie = find_header(ran.front().headers, "Cookie");
    ASSERT_TRUE(cookie) << "the session cookie was not kept for the session";
    EXPECT_THAT(std::string(*cookie), HasSubstr("sesion=abc"));
  }

  void close_and_expect_exit_zero(ShellProcess& shell) {
    auto window = x_->wait_for_window_of_pid(shell.pid(), 20s);
    ASSERT_TRUE(window) << window.error().message << "; " << shell.describe();
    ASSERT_TRUE(x_->send_delete_window(*window));
    auto status = shell.wait_for_exit(15s);
    ASSERT_TRUE(status) << shell.describe();
    EXPECT_TRUE(status->exited_with(0)) << shell.describe();
  }

  TestHome home_;
  std::unique_ptr<StandinService> service_;
  std::optional<X11Probe> x_;
};

// Devpts takes no directories, for root too: a data home the system refuses.
TEST_F(OperatorFault, AnUnwritableWebDataDirectoryKeepsTheSessionInMemoryAndSaysSo) {
  const std::string data_home = "/dev/pts/orvalis-e2e-share";
  auto shell = ShellProcess::launch(options({{"XDG_DATA_HOME", data_home}}));
  ASSERT_TRUE(shell) << shell.error().message;
  ASSERT_NO_FATAL_FAILURE(expect_page_runs_with_its_cookie(shell->describe()));
  const std::string said = shell->stderr_text();
  EXPECT_EQ(occurrences(said, "will not be kept"), 1u) << said;
  EXPECT_THAT(said, HasSubstr("cannot create the parent of the web data directory " + data_home + "/"));
  EXPECT_THAT(said, HasSubstr("; cookies and site data of this session will not be kept\n"));
  ASSERT_NO_FATAL_FAILURE(close_and_expect_exit_zero(*shell));
  // Nothing went to another place instead: no cookie file anywhere in the home.
  for (const auto& entry : fs::recursive_directory_iterator(home_.root()))
    EXPECT_NE(entry.path().filename(), "cookies") << entry.path();
}

// Without HOME the per-user directories still follow XDG_*_HOME, and the
// home of the password database otherwise.
TEST_F(OperatorFault, WithoutHomeTheWebDataFollowsTheXdgDirectories) {
  auto shell = ShellProcess::launch(options({{"HOME", std::nullopt}}));
  ASSERT_TRUE(shell) << shell.error().message;
  ASSERT_NO_FATAL_FAILURE(expect_page_runs_with_its_cookie(shell->describe()));
  ASSERT_NO_FATAL_FAILURE(close_and_expect_exit_zero(*shell));
  const fs::path cookies = home_.data_home() / SHELL_E2E_STANDIN_IDENTIFIER / "cookies";
  EXPECT_THAT(read_file(cookies).value_or(""), HasSubstr("sesion")) << cookies;
}

TEST_F(OperatorFault, WithoutASessionBusTheConsoleRunsAndSaysSoOnce) {
  auto shell = ShellProcess::launch(options({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvalis-bus"}}));
  ASSERT_TRUE(shell) << shell.error().message;
  ASSERT_NO_FATAL_FAILURE(expect_page_runs_with_its_cookie(shell->describe()));
  EXPECT_EQ(occurrences(shell->stderr_text(), "no session bus"), 1u) << shell->stderr_text();
  ASSERT_NO_FATAL_FAILURE(close_and_expect_exit_zero(*shell));
}

// Standard error is a pipe that is already full and that nobody reads (a
// launcher that stopped reading): the shell's notices must not stall it.
TEST_F(OperatorFault, AFullStandardErrorPipeNeverStallsTheConsole) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK), 0);
  while (::write(pipe_fds[1], "x", 1) == 1) {
  }
  ASSERT_EQ(errno, EAGAIN);

  SpawnOptions spawn;
  spawn.argv = {kStandinShellExecutable};
  spawn.env = home_.environment();
  // A notice is due at start: there is no bus to follow the colour scheme on.
  spawn.env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvalis-bus");
  // Opened again through /proc: the child gets a blocking description of the same pipe.
  spawn.stderr_file = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(pipe_fds[1]);
  auto child = ChildProcess::spawn(spawn);
  ASSERT_TRUE(child) << child.error().message;
  auto window = x_->wait_for_window_of_pid(child->pid(), 20s);
  EXPECT_TRUE(window) << "no window while standard error is full";
  EXPECT_TRUE(service_->wait_for_request("/ran", 20s)) << "the page did not run";
  if (window) {
    ASSERT_TRUE(x_->send_delete_window(*window));
    auto status = child->wait_for(15s);
    ASSERT_TRUE(status) << "still running after its window was closed";
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace orvalis::e2e
