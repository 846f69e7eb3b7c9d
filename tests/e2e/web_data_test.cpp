// The web data directory: private to the user, holding the persistent
// cookies, which outlive a normal close and come back on the next start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "harness/build_paths.hpp"
#include "harness/files.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(WebData, DirectoryIsPrivateAndPersistentCookiesSurviveARestart) {
  TestHome home;
  const fs::path data_dir = home.data_home() / SHELL_E2E_STANDIN_IDENTIFIER;

  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  auto& standin = **service;
  standin.route("/loaded", StandinResponse::text(200, "ok"));
  standin.route("/", [](const StandinRequest& request) {
    StandinResponse response = StandinResponse::html(
        "<!doctype html><title>cookies</title><script>addEventListener('load', () => fetch('/loaded'));</script>");
    if (!find_header(request.headers, "Cookie"))
      response.headers.push_back({"Set-Cookie", "sesion=abc; Max-Age=3600; Path=/"});
    return response;
  });

  // First run: started plainly and closed as a window manager closes it.
  {
    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    ShellOptions first{.executable = kStandinShellExecutable};
    for (const auto& name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      first.env.emplace_back(name, home.environment().get(name));
    auto shell = ShellProcess::launch(first);
    ASSERT_TRUE(shell) << shell.error().message;
    auto window = x->wait_for_window_of_pid(shell->pid(), 20s);
    ASSERT_TRUE(window) << window.error().message << "; " << shell->describe();

    ASSERT_TRUE(standin.wait_for_request("/", 15s)) << shell->describe();
    // The web view, made after the window is shown, has made its directory by now.
    struct stat info {};
    ASSERT_EQ(::stat(data_dir.c_str(), &info), 0) << data_dir << " missing";
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u) << std::oct << (info.st_mode & 07777);

    // The page that set the cookie has loaded: the engine has taken the cookie.
    ASSERT_TRUE(standin.wait_for_request("/loaded", 15s)) << shell->describe();
    ASSERT_TRUE(x->send_delete_window(*window));
    auto status = shell->wait_for_exit(15s);
    ASSERT_TRUE(status) << shell->describe();
    EXPECT_TRUE(status->exited_with(0)) << shell->describe();
  }
  EXPECT_THAT(read_file(data_dir / "cookies").value_or(""), testing::HasSubstr("sesion"))
      << "no persistent cookie on disk";

  // Second run, same user: the cookie is sent and visible to the page.
  auto session = start_standin_session(home, standin);
  ASSERT_TRUE(session) << session.error().message;
  auto& driver = **session;
  EXPECT_THAT(driver.execute("return document.cookie;").get<std::string>(), testing::HasSubstr("sesion=abc"));
  auto requests = standin.requests_for("/");
  ASSERT_EQ(requests.size(), 2u);
  auto cookie = find_header(requests.back().headers, "Cookie");
  ASSERT_TRUE(cookie) << "the second start sent no cookie";
  EXPECT_THAT(std::string(*cookie), testing::HasSubstr("sesion=abc"));
}

}  // namespace
}  // namespace orvalis::e2e
