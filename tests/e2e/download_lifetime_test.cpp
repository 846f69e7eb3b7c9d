// A download in flight outlives what started it: closing the last window
// leaves the process running until the file is complete, and a page's
// window.close() takes the web view but not the download.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "download_files.hpp"
#include "harness/build_paths.hpp"
#include "harness/fake_notifications.hpp"
#include "harness/files.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/temp_dir.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint32_t kShellBackground = 0x1E1B4B;
constexpr std::uint32_t kBoxColour = 0xFF0000;
constexpr const char* kFileName = "datos.bin";

// Every byte value, in an order that a truncated or shifted copy cannot match.
std::string known_bytes(size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 0x12345678;
  for (auto& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The page starts the download as soon as it is shown; the red box closes the page.
constexpr const char* kDownloadingPage =
    "<!doctype html><title>descarga lenta</title>"
    "<style>html,body{margin:0}#box{position:fixed;left:0;top:0;width:200px;height:200px;background:#ff0000}</"
    "style>"
    "<div id=box onclick='window.close()'></div>"
    "<script>addEventListener('load', () => { location.href = '/descarga'; });</script>";

class DownloadLifetime : public testing::Test {
 protected:
  // Serves a slow download (~2.4 s for 300 KB), starts the shell on it and
  // returns once the engine has begun to write it (in the shell's staging
  // directory: nothing appears in the folder before it is complete).
  void start(bool with_notifications = false,
             FakeNotifications::NotifyAnswer answer = FakeNotifications::NotifyAnswer::shows) {
    if (with_notifications) {
      auto notifications = FakeNotifications::start({.notify = answer});
      ASSERT_TRUE(notifications) << notifications.error().message;
      notifications_ = std::move(*notifications);
    }
    std::ofstream(files_.make_dir("config") / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << folder().string() << "\"\n";
    fs::create_directories(folder());

    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    standin_->route("/", StandinResponse::html(kDownloadingPage));
    standin_->route("/descarga", StandinResponse::streamed(StandinResponse::download(kFileName, body_), 30, 80ms));

    auto x = X11Probe::open();
    ASSERT_TRUE(x) << x.error().message;
    x_.emplace(std::move(*x));
    ShellOptions options{.executable = kStandinShellExecutable,
                         .env = {{"XDG_CONFIG_HOME", (files_.path() / "config").string()}}};
    if (own_cache_) options.env.emplace_back("XDG_CACHE_HOME", cache_home().string());
    auto shell = ShellProcess::launch(std::move(options));
    ASSERT_TRUE(shell) << shell.error().message;
    shell_.emplace(std::move(*shell));
    auto window = x_->wait_for_window_of_pid(shell_->pid(), 20s);
    ASSERT_TRUE(window) << window.error().message << "; " << shell_->describe();
    window_ = *window;

    ASSERT_TRUE(standin_->wait_for_request("/descarga", 20s)) << shell_->describe();
    ASSERT_TRUE(wait_until(
        10s, [&] { return staging_in_flight(shell_->home().root()) || staging_in_flight(files_.path()); }))
        << "the download never began; " << shell_->describe();
    EXPECT_THAT(visible_names(folder()), testing::IsEmpty()) << "an unfinished download is in the folder";
  }

  // Whether the engine writes a download in a staging directory of this shell under `root`.
  bool staging_in_flight(const fs::path& root) const {
    const std::string own = ".descargas-" + std::to_string(shell_->pid()) + "-";
    for (const auto& path : download_leftovers(root))
      if (path.filename().string().ends_with(".wkdownload") &&
          path.parent_path().filename().string().starts_with(own))
        return true;
    return false;
  }

  // The folder's entries but the shell's hidden staging directories.
  static std::set<std::string> visible_names(const fs::path& dir) {
    auto names = names_in(dir);
    std::erase_if(names, [](const std::string& name) { return name.starts_with(".descargas-"); });
    return names;
  }

  fs::path folder() const { return files_.path() / "Descargas"; }
  fs::path cache_home() const { return files_.path() / "cache"; }
  // Where the shell stages downloads when it may.
  fs::path cache_parent() const { return cache_home() / SHELL_E2E_STANDIN_IDENTIFIER; }
  bool streaming() const { return standin_->streams_delivered("/descarga") == 0; }
  bool complete() const { return read_file(folder() / kFileName) == body_; }

  void expect_clean_exit() {
    auto status = shell_->wait_for_exit(20s);
    ASSERT_TRUE(status) << "still running; " << shell_->describe();
    EXPECT_TRUE(status->exited_with(0)) << shell_->describe();
  }

  void expect_whole_file_alone() {
    EXPECT_EQ(standin_->streams_delivered("/descarga"), 1);
    const auto saved = read_file(folder() / kFileName);
    ASSERT_TRUE(saved) << testing::PrintToString(names_in(folder()));
    EXPECT_EQ(saved->size(), body_.size());
    EXPECT_TRUE(*saved == body_) << "the saved bytes differ from the served ones";
    EXPECT_THAT(names_in(folder()), testing::ElementsAre(kFileName)) << "no partial or second file";
    // The staging directory goes just after the file is moved in.
    wait_until(10s, [&] { return download_leftovers(shell_->home().root()).empty(); });
    EXPECT_THAT(download_leftovers(shell_->home().root()), testing::IsEmpty());
    // No notification service on this bus: the news goes to the log (after
    // the file is in place, once a service that the bus may start has failed).
    if (!notifications_) {
      const std::string line = "download saved as " + (folder() / kFileName).string();
      wait_until(10s, [&] { return shell_->stderr_text().find(line) != std::string::npos; });
      EXPECT_THAT(shell_->stderr_text(), testing::HasSubstr(line));
    }
  }

  const std::string body_ = known_bytes(300 * 1024);
  TempDir files_{"orvalis-e2e-slow-download"};
  bool own_cache_ = false;  // XDG_CACHE_HOME is cache_home(), prepared by the test
  std::unique_ptr<FakeNotifications> notifications_;
  std::unique_ptr<StandinService> standin_;
  std::optional<X11Probe> x_;
  std::optional<ShellProcess> shell_;
  XWindowId window_ = 0;
};

TEST_F(DownloadLifetime, ClosingTheLastWindowWaitsForTheDownloadThenExitsZero) {
  ASSERT_NO_FATAL_FAILURE(start());

  ASSERT_TRUE(x_->send_delete_window(window_));
  ASSERT_TRUE(x_->wait_gone(window_, 10s) || !x_->is_mapped(window_)) << shell_->describe();
  EXPECT_TRUE(x_->windows_of_pid(shell_->pid()).empty());
  // Checked in this order: the process ran on after the window went, while the body was still coming.
  EXPECT_FALSE(shell_->poll()) << "the process ended with the download unfinished; " << shell_->describe();
  ASSERT_TRUE(streaming()) << "the download ended before the window did; the test proves nothing";

  ASSERT_NO_FATAL_FAILURE(expect_clean_exit());
  expect_whole_file_alone();
}

TEST_F(DownloadLifetime, APagesWindowCloseKeepsTheDownloadAndTheWindow) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(wait_until(10s, [&] { return x_->pixel(window_, 100, 100) == kBoxColour; })) << shell_->describe();

  auto geometry = x_->geometry(window_);
  ASSERT_TRUE(geometry);
  ASSERT_TRUE(x_->click(geometry->x + 100, geometry->y + 100, 1));
  // The view is gone when the box's area shows the window's own colour.
  ASSERT_TRUE(wait_until(10s, [&] { return x_->pixel(window_, 100, 100) == kShellBackground; }))
      << shell_->describe();
  ASSERT_TRUE(streaming()) << "the download ended before the page closed; the test proves nothing";

  EXPECT_TRUE(wait_until(20s, [&] { return complete() || shell_->poll().has_value(); }))
      << testing::PrintToString(names_in(folder()));
  EXPECT_FALSE(shell_->poll()) << shell_->describe();
  EXPECT_TRUE(x_->is_mapped(window_));
  expect_whole_file_alone();

  ASSERT_TRUE(x_->send_delete_window(window_));
  expect_clean_exit();
}

TEST_F(DownloadLifetime, WithoutAWindowTheNotificationListsWhatIsComingAndCancelsIt) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_TRUE(x_->send_delete_window(window_));
  ASSERT_TRUE(x_->wait_gone(window_, 10s) || !x_->is_mapped(window_)) << shell_->describe();

  std::optional<FakeNotification> pending;
  ASSERT_TRUE(wait_until(10s, [&] {
    for (const auto& n : notifications_->notifications())
      if (n.summary == "Descargas en curso" && !n.closed) pending = n;
    return pending.has_value();
  })) << shell_->describe();
  ASSERT_TRUE(streaming()) << "the download ended before the notice; the test proves nothing";
  EXPECT_THAT(pending->body, testing::HasSubstr(kFileName));
  ASSERT_TRUE(pending->has_action("cancel")) << testing::PrintToString(pending->actions);

  ASSERT_TRUE(notifications_->invoke_action(pending->id, "cancel"));
  ASSERT_NO_FATAL_FAILURE(expect_clean_exit());
  EXPECT_TRUE(streaming()) << "cancelled, yet the whole body was taken";
  EXPECT_THAT(names_in(folder()), testing::IsEmpty());
  EXPECT_THAT(download_leftovers(shell_->home().root()), testing::IsEmpty());
  bool told = false;
  for (const auto& n : notifications_->notifications()) {
    if (n.summary == "Descarga fallida") told = n.body == std::string("«") + kFileName + "»: cancelada";
    if (n.summary == "Descargas en curso") {
      EXPECT_TRUE(n.closed) << "the notice outlived the process";
    }
  }
  EXPECT_TRUE(told) << "no notification of the cancel";
}

// A pid that was alive a moment ago and is not any more.
pid_t dead_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A staging directory of `pid` in `parent` holding a partial download.
fs::path plant_staging(const fs::path& parent, pid_t pid, const std::string& suffix) {
  const fs::path dir = parent / (".descargas-" + std::to_string(pid) + "-" + suffix);
  fs::create_directories(dir);
  std::ofstream(dir / "7.wkdownload") << "a partial download";
  return dir;
}

TEST_F(DownloadLifetime, ALinkedCacheDirectoryIsPassedOverForTheDownloadFolder) {
  const fs::path elsewhere = files_.make_dir("elsewhere");
  fs::create_directories(cache_home());
  fs::create_directory_symlink(elsewhere, cache_parent());
  own_cache_ = true;
  ASSERT_NO_FATAL_FAILURE(start());

  EXPECT_TRUE(staging_in_flight(folder())) << "not staged inside the download folder";
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "staged through the link";
  ASSERT_TRUE(x_->send_delete_window(window_));
  ASSERT_NO_FATAL_FAILURE(expect_clean_exit());
  expect_whole_file_alone();
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(DownloadLifetime, StagingLeftByAProcessThatDiedIsSweptAtStart) {
  fs::create_directories(cache_parent());
  fs::permissions(cache_parent(), fs::perms::owner_all);
  const fs::path dead = plant_staging(cache_parent(), dead_pid(), "dead01");
  const fs::path living = plant_staging(cache_parent(), getpid(), "alive1");
  own_cache_ = true;
  ASSERT_NO_FATAL_FAILURE(start());

  EXPECT_FALSE(fs::exists(fs::symlink_status(dead))) << "a dead process's staging directory was kept";
  EXPECT_TRUE(fs::exists(living / "7.wkdownload")) << "a living process's staging directory was touched";
  EXPECT_TRUE(staging_in_flight(cache_parent())) << "not staged in the cache directory";
  ASSERT_TRUE(x_->send_delete_window(window_));
  ASSERT_NO_FATAL_FAILURE(expect_clean_exit());
  expect_whole_file_alone();
  EXPECT_TRUE(fs::exists(living / "7.wkdownload"));
}

// A notification service that takes the calls and then fails the shell (it
// hangs, or leaves the bus as a crashed daemon does): the news reaches the
// log all the same, and the process still exits once the download is done.
class BrokenNotificationService : public DownloadLifetime,
                                  public testing::WithParamInterface<FakeNotifications::NotifyAnswer> {};

TEST_P(BrokenNotificationService, TheNewsReachesTheLogAndTheProcessStillExits) {
  ASSERT_NO_FATAL_FAILURE(start(true, GetParam()));
  ASSERT_TRUE(x_->send_delete_window(window_));
  ASSERT_TRUE(x_->wait_gone(window_, 10s) || !x_->is_mapped(window_)) << shell_->describe();
  ASSERT_TRUE(wait_until(10s, [&] { return !notifications_->notifications().empty(); }))
      << "the service was never asked; " << shell_->describe();
  ASSERT_TRUE(streaming()) << "the download ended before the service was asked; the test proves nothing";

  ASSERT_NO_FATAL_FAILURE(expect_clean_exit());
  expect_whole_file_alone();
  const std::string log = shell_->stderr_text();
  EXPECT_THAT(log, testing::HasSubstr("download saved as " + (folder() / kFileName).string()));
  EXPECT_THAT(log, testing::HasSubstr(std::string("downloads still coming: ") + kFileName));
}

INSTANTIATE_TEST_SUITE_P(Notifications, BrokenNotificationService,
                         testing::Values(FakeNotifications::NotifyAnswer::never,
                                         FakeNotifications::NotifyAnswer::by_exiting),
                         [](const testing::TestParamInfo<FakeNotifications::NotifyAnswer>& info) {
                           return info.param == FakeNotifications::NotifyAnswer::never ? "NeverAnswers"
                                                                                       : "ExitsMidCall";
                         });

}  // namespace
}  // namespace orvalis::e2e
