// The web data directory: private to the user, holding the persistent
// cookies, which outlive a normal close and come back on the next start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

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

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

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
  // The cookie file holds session tokens in clear text; nothing the engine
  // made inside is readable by anyone else either.
  EXPECT_EQ(mode_of(data_dir / "cookies"), 0600u) << std::oct << mode_of(data_dir / "cookies");
  int subdirectories = 0;
  for (const auto& entry : fs::recursive_directory_iterator(data_dir)) {
    const unsigned mode = mode_of(entry.path());
    if (entry.is_directory()) {
      ++subdirectories;
      EXPECT_EQ(mode, 0700u) << entry.path() << " " << std::oct << mode;
    } else {
      EXPECT_EQ(mode & 077, 0u) << entry.path() << " " << std::oct << mode;
    }
  }
  EXPECT_GT(subdirectories, 0) << "the engine made no subdirectory to check";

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

// Something other than the user's own directory in the data directory's place:
// the shell must not write into it, follow it or run on saving nothing.
struct TakenPlace {
  const char* name;
  const char* says;  // what the failure report says about the place
};

void PrintTo(const TakenPlace& place, std::ostream* out) { *out << place.name; }

class WebDataPlaceTaken : public testing::TestWithParam<TakenPlace> {};

TEST_P(WebDataPlaceTaken, IsAClearStartUpErrorAndStaysUntouched) {
  const std::string kind = GetParam().name;
  TestHome home;
  const fs::path data_dir = home.data_home() / SHELL_E2E_STANDIN_IDENTIFIER;
  const fs::path elsewhere = home.root() / "elsewhere";
  fs::create_directories(home.data_home());
  fs::create_directories(elsewhere);
  fs::permissions(elsewhere, static_cast<fs::perms>(0755));
  if (kind == "SymbolicLink") {
    fs::create_directory_symlink(elsewhere, data_dir);
  } else if (kind == "RegularFile") {
    std::ofstream(data_dir) << "not a directory";
  } else {
    if (geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    fs::create_directory(data_dir);
    fs::permissions(data_dir, static_cast<fs::perms>(0755));
    ASSERT_EQ(::chown(data_dir.c_str(), 65534, 65534), 0) << "chown to nobody";
  }
  struct stat before {};
  ASSERT_EQ(::lstat(data_dir.c_str(), &before), 0);

  ShellOptions options{.executable = kStandinShellExecutable};
  for (const auto& name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    options.env.emplace_back(name, home.environment().get(name));
  auto shell = ShellProcess::launch(options);
  ASSERT_TRUE(shell) << shell.error().message;
  auto status = shell->wait_for_exit(20s);
  ASSERT_TRUE(status) << "the shell ran on: " << shell->describe();
  EXPECT_TRUE(status->killed_by(SIGABRT)) << shell->describe();
  EXPECT_THAT(shell->stderr_text(), testing::HasSubstr("Failed to setup app: the web data directory " +
                                                       data_dir.string() + " " + GetParam().says));

  struct stat after {};
  ASSERT_EQ(::lstat(data_dir.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << std::oct << after.st_mode;
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(mode_of(elsewhere), 0755u) << "the link's target was changed";
  EXPECT_TRUE(names_in(elsewhere).empty()) << testing::PrintToString(names_in(elsewhere));
  if (kind == "RegularFile") {
    EXPECT_EQ(read_file(data_dir), "not a directory");
  } else if (kind == "ForeignDirectory") {
    EXPECT_TRUE(names_in(data_dir).empty()) << testing::PrintToString(names_in(data_dir));
  }
}

INSTANTIATE_TEST_SUITE_P(InItsPlace, WebDataPlaceTaken,
                         testing::Values(TakenPlace{"SymbolicLink", "is a symbolic link"},
                                         TakenPlace{"RegularFile", "is not a directory"},
                                         TakenPlace{"ForeignDirectory", "belongs to another user"}),
                         [](const testing::TestParamInfo<TakenPlace>& info) { return info.param.name; });

// The private mask of the web data reaches the engine's network process,
// which also writes downloads: those keep the user's own mode.
TEST(WebData, DownloadsKeepTheUsersFileMode) {
  TestHome home;
  const fs::path folder = home.home() / "Descargas";
  fs::create_directories(folder);
  std::ofstream(home.config_home() / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n";
  const mode_t user_mask = ::umask(022);
  ::umask(user_mask);
  const unsigned expected = 0666 & ~user_mask;

  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  auto& standin = **service;
  standin.route("/", StandinResponse::html("<!doctype html><title>descarga</title>"));
  standin.route("/get", StandinResponse::download("extracto.csv", "fecha;importe\n"));
  auto session = start_standin_session(home, standin);
  ASSERT_TRUE(session) << session.error().message;
  (*session)->execute("location.href = arguments[0];", {standin.url("/get")});
  const fs::path file = folder / "extracto.csv";
  EXPECT_TRUE(wait_until(15s, [&] { return read_file(file) == "fecha;importe\n" && mode_of(file) == expected; }))
      << file << " mode " << std::oct << mode_of(file) << ", wanted " << expected;
}

}  // namespace
}  // namespace orvalis::e2e
