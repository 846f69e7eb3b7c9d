// Every download says where it went or why it failed, through the desktop's
// notification service, and a failed one leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "download_files.hpp"
#include "harness/build_paths.hpp"
#include "harness/fake_notifications.hpp"
#include "harness/files.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// wait_for compares these with a notification's summary by exact equality, so they must match the
// text the shell sends, letter for letter.
constexpr const char* kSaved = "Descarga completada";
constexpr const char* kFailed = "Descarga fallida";

// Percent-encodes as GLib does, so the space in "informe (1).pdf" becomes %20. The path must be
// absolute: otherwise GLib returns null and the result here is an empty string. g_free accepts
// null, so both outcomes share one exit.
std::string uri_of(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

// Each test runs in a fixed order: SetUp names and creates the folder, an optional fault changes
// it, start() brings up the services and the shell, then download() and wait_for() alternate.
class DownloadNotifications : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.config_home());
    // The temporary stream is flushed and closed at the end of the statement, so the setting is on
    // disk before start() launches the session.
    std::ofstream(home_.config_home() / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << folder().string() << "\"\n";
    fs::create_directories(folder());
  }
  void TearDown() override {
    // The session ends before its download folder is unmounted. MNT_DETACH detaches the mount even
    // if something still holds it open, and all this happens before home_ is destroyed, as members
    // outlive TearDown.
    session_.reset();
    if (mounted_) umount2(folder().c_str(), MNT_DETACH);
  }

  fs::path folder() const { return home_.root() / "Descargas"; }

  // The download folder on a filesystem of its own; false where the test may not mount one.
  bool mount_folder(const char* options) {
    // Covers the directory SetUp made, so it has to run before anything is downloaded. mounted_ is
    // set only on success, which keeps TearDown from unmounting a folder that was never mounted.
    if (mount("tmpfs", folder().c_str(), "tmpfs", 0, options) != 0) return false;
    mounted_ = true;
    return true;
  }

  // The session comes last, once the notification service is running and "/" has its route. A
  // failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test too.
  void start() {
    auto notifications = FakeNotifications::start({});
    ASSERT_TRUE(notifications) << notifications.error().message;
    notifications_ = std::move(*notifications);
    auto service = StandinService::start(kStandinPort);
    ASSERT_TRUE(service) << service.error().message;
    standin_ = std::move(*service);
    standin_->route("/", StandinResponse::html("<!doctype html><title>descargas</title>"));
    auto session = start_standin_session(home_, *standin_);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
  }

  void download(const std::string& path) {
    session_->execute("location.href = arguments[0];", {standin_->url(path)});
  }

  // The notifications with `summary`, once there are at least `count`.
  std::vector<FakeNotification> wait_for(const std::string& summary, size_t count) {
    // On a timeout the notifications found so far are returned, so callers must check the size
    // themselves. The list is cleared on each poll, or a notification would be counted again each
    // time round. More than `count` may come back, which lets an exact size check catch
    // duplicates.
    std::vector<FakeNotification> found;
    wait_until(20s, [&] {
      found.clear();
      for (const auto& n : notifications_->notifications())
        if (n.summary == summary) found.push_back(n);
      return found.size() >= count;
    });
    return found;
  }

  void expect_nothing_left() {
    EXPECT_THAT(names_in(folder()), testing::IsEmpty());
    EXPECT_THAT(download_leftovers(home_.root()), testing::IsEmpty());
  }

  // Members are destroyed in reverse order, so the home directory, which the others rely on, goes
  // last.
  TestHome home_;
  bool mounted_ = false;
  std::unique_ptr<FakeNotifications> notifications_;
  std::unique_ptr<StandinService> standin_;
  std::unique_ptr<WebDriverSession> session_;
};

TEST_F(DownloadNotifications, ASavedDownloadIsNamedAsSavedAndShownInItsFolder) {
  ASSERT_NO_FATAL_FAILURE(start());
  standin_->route("/informe", StandinResponse::download("informe.pdf", "%PDF primero", "application/pdf"));
  download("/informe");
  // Waiting here settles the first file's name before the second request. With both downloads
  // under way at once, either could take "informe.pdf".
  ASSERT_EQ(wait_for(kSaved, 1).size(), 1u);
  // Same suggested name with a different body, so the contents show which download landed in which
  // file.
  standin_->route("/informe", StandinResponse::download("informe.pdf", "%PDF segundo", "application/pdf"));
  download("/informe");
  auto saved = wait_for(kSaved, 2);
  ASSERT_EQ(saved.size(), 2u) << "folder: " << testing::PrintToString(names_in(folder()));
  EXPECT_EQ(read_file(folder() / "informe.pdf"), "%PDF primero");
  EXPECT_EQ(read_file(folder() / "informe (1).pdf"), "%PDF segundo");
  EXPECT_THAT(saved[0].body, testing::HasSubstr("«informe.pdf»"));
  EXPECT_THAT(saved[1].body, testing::HasSubstr("«informe (1).pdf»"));
  EXPECT_EQ(saved[1].app_name, kProductName);
  ASSERT_TRUE(saved[1].has_action("show-folder")) << testing::PrintToString(saved[1].actions);

  // Only the service that showed it may click it. Signals are handled in
  // order, so a believed forgery would show the second file first.
  ASSERT_TRUE(notifications_->invoke_action_as_impostor(saved[1].id, "show-folder"));
  ASSERT_TRUE(notifications_->invoke_action(saved[0].id, "show-folder"));
  ASSERT_TRUE(notifications_->invoke_action(saved[1].id, "show-folder"));
  // The wait accepts two or more items, while the match below demands exactly two, in order, each
  // a list of one URI.
  ASSERT_TRUE(wait_until(10s, [&] { return notifications_->shown_items().size() >= 2; }));
  EXPECT_THAT(notifications_->shown_items(),
              testing::ElementsAre(testing::ElementsAre(uri_of(folder() / "informe.pdf")),
                                   testing::ElementsAre(uri_of(folder() / "informe (1).pdf"))));
  EXPECT_THAT(download_leftovers(home_.root()), testing::IsEmpty());
}

struct FailureCase {
  const char* name;
  // Prepares the folder; false when this machine cannot make the fault.
  std::function<bool(DownloadNotifications&)> fault;
  StandinResponse response;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The fault functions are lambdas outside the class, so the two protected helpers they call are
// made public here.
class FailedDownload : public DownloadNotifications, public testing::WithParamInterface<FailureCase> {
 public:
  using DownloadNotifications::folder;
  using DownloadNotifications::mount_folder;
};

TEST_P(FailedDownload, SaysWhyAndLeavesNothingInEitherFolder) {
  // The fault must be in place before the shell starts. A skip leaves the test body at once, but
  // TearDown still runs and removes a mount that was made.
  if (!GetParam().fault(*this)) GTEST_SKIP() << "this machine cannot make the fault";
  ASSERT_NO_FATAL_FAILURE(start());
  standin_->route("/datos", GetParam().response);
  download("/datos");
  auto failed = wait_for(kFailed, 1);
  ASSERT_EQ(failed.size(), 1u) << testing::PrintToString(names_in(folder()));
  EXPECT_THAT(failed[0].body, testing::StartsWith("«datos.bin»: "));
  // Only the presence of text after the colon is checked, not its wording, which differs by fault.
  EXPECT_GT(failed[0].body.size(), std::string("«datos.bin»: ").size()) << "a reason is given";
  // A count of zero is met on the first poll, so this is a snapshot taken after the failure was
  // announced, not a wait.
  EXPECT_THAT(wait_for(kSaved, 0), testing::IsEmpty());
  expect_nothing_left();
  EXPECT_EQ(session_->current_url(), standin_->url("/")) << "the shell runs on";
}

// 307,200 bytes: more than the 65,536 of the full-folder case, yet well within the 1 MiB mount of
// the read-only case, so there lack of space cannot be the cause.
const std::string kBody(300 * 1024, 'd');

INSTANTIATE_TEST_SUITE_P(
    Downloads, FailedDownload,
    testing::Values(
        FailureCase{
            "TheServerCutsTheBody", [](DownloadNotifications&) { return true; },
            StandinResponse::cut(StandinResponse::streamed(StandinResponse::download("datos.bin", kBody), 10, 50ms),
                                 3)},
        FailureCase{"TheFolderIsFull",
                    [](DownloadNotifications& t) {
                      // The cast holds because the only caller passes a FailedDownload.
                      // FailureCase cannot name that class in its signature, as the class itself
                      // takes FailureCase as its parameter type.
                      return static_cast<FailedDownload&>(t).mount_folder("size=64k,mode=0755");
                    },
                    StandinResponse::streamed(StandinResponse::download("datos.bin", kBody), 10, 20ms)},
        FailureCase{"TheFolderIsReadOnly",
                    [](DownloadNotifications& t) {
                      auto& self = static_cast<FailedDownload&>(t);
                      // Permission bits do not stop root; a read-only mount does.
                      if (geteuid() != 0) return chmod(self.folder().c_str(), 0555) == 0;
                      // The mount starts writable and is then remounted read-only. If the first
                      // step fails the second is not tried; if only the second fails, mounted_ is
                      // already set and TearDown still unmounts.
                      return self.mount_folder("size=1m,mode=0755") &&
                             mount(nullptr, self.folder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
                    },
                    StandinResponse::download("datos.bin", kBody)}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvalis::e2e
