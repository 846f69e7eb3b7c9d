/*
 * Tests where partial downloads are staged and which leftovers are cleared away. Constructing
 * DownloadStaging sweeps the cache directory, acquire makes a private directory there or else in
 * the download folder, and release removes it. The tests therefore plant their entries on disk
 * before constructing the object. Ownership, links and the pid in an entry's name decide what may
 * be used or deleted.
 */
#include "window/downloads/download_staging.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvalis {
namespace {

namespace fs = std::filesystem;

// A pid that was alive a moment ago and is not any more.
pid_t dead_pid() {
  // The child leaves by _exit, so it runs none of the test process's exit handlers. The waitpid
  // matters: until it is reaped, an ended child keeps its pid and would still look alive to a
  // signal probe.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class DownloadStagingTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvalis-staging-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(folder());
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path folder() const { return root_ / "Descargas"; }
  fs::path cache() const { return root_ / "cache" / "example.app"; }

  // A staging directory of `pid` in `parent` holding a partial download.
  fs::path plant_staging(const fs::path& parent, pid_t pid, const std::string& suffix) {
    // Entries are named by pid and suffix: pid 1234 with "dead01" gives .descargas-1234-dead01.
    const fs::path dir = parent / (".descargas-" + std::to_string(pid) + "-" + suffix);
    fs::create_directories(dir);
    std::ofstream(dir / "3.wkdownload") << "a partial download";
    return dir;
  }

  fs::path root_;
};

// Where the staging directory goes, by what holds the cache directory's place.
TEST_F(DownloadStagingTest, TheCacheDirectoryIsUsedOnlyWhenItIsTheUsersOwnDirectory) {
  struct Case {
    const char* name;
    bool in_cache;
  };
  const Case cases[] = {
      {"missing", true}, {"own", true}, {"link", false}, {"foreign", false}, {"file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kind = c.name;
    std::error_code ec;
    // Each case starts without a cache directory. Only its parent is made, so "missing" leaves the
    // place empty for acquire to fill.
    fs::remove_all(root_ / "cache", ec);
    fs::create_directories(cache().parent_path());
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    if (kind == "own") fs::create_directory(cache());
    if (kind == "link") fs::create_directory_symlink(elsewhere, cache());
    if (kind == "file") std::ofstream(cache()) << "kept";
    if (kind == "foreign") {
      if (geteuid() != 0) continue;  // only root can make another user's directory
      fs::create_directory(cache());
      ASSERT_EQ(::chown(cache().c_str(), 65534, 65534), 0);
    }

    DownloadStaging staging(cache().string());
    auto dir = staging.acquire(folder().string());
    ASSERT_TRUE(dir) << dir.error().message;
    const fs::path made = dir->path;
    // A link, a file or another user's directory in the cache's place sends the staging to the
    // download folder instead of failing.
    EXPECT_EQ(made.parent_path(), c.in_cache ? cache() : folder());
    EXPECT_THAT(made.filename().string(), testing::StartsWith(".descargas-" + std::to_string(getpid()) + "-"));
    // lstat does not follow links, so S_ISDIR holds only for a real directory. The mask 07777 also
    // takes in the set-id and sticky bits, which must be clear.
    struct stat info {};
    ASSERT_EQ(::lstat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing is made through the link";
    staging.release();
    EXPECT_FALSE(fs::exists(made));
  }
}

TEST_F(DownloadStagingTest, AtStartOnlyTheUsersOwnStagingOfDeadProcessesIsSwept) {
  fs::create_directories(cache());
  const pid_t gone = dead_pid();
  const fs::path dead = plant_staging(cache(), gone, "dead01");
  // A link inside a dead staging directory goes; what it names stays.
  const fs::path outside = root_ / "outside.txt";
  std::ofstream(outside) << "the user's";
  fs::create_symlink(outside, dead / "4");
  // The parent process is still running and is not this one, so the entry is kept because its pid
  // lives, not because it is our own.
  const fs::path living = plant_staging(cache(), getppid(), "alive1");
  // A link named like a dead process's staging directory, to a directory.
  plant_staging(root_, gone, "target");
  fs::create_directory_symlink(root_ / (".descargas-" + std::to_string(gone) + "-target"),
                               cache() / (".descargas-" + std::to_string(gone) + "-link01"));
  // The x before the number means that the name holds no plain pid and does not count as staging.
  const fs::path not_staging = cache() / (".descargas-x" + std::to_string(gone) + "-other");
  fs::create_directory(not_staging);
  fs::path foreign;
  if (geteuid() == 0) {
    foreign = plant_staging(cache(), gone, "theirs");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  // Staging in the download folder is not the shell's own parent to sweep.
  const fs::path in_folder = plant_staging(folder(), gone, "folder");

  // The sweep happens in this constructor; acquire is not called in this test.
  DownloadStaging staging(cache().string());

  // symlink_status looks at the entry itself, so even a dangling link left in its place would
  // count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dead)));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(living / "3.wkdownload")) << "a living process's staging is kept";
  EXPECT_TRUE(fs::is_symlink(cache() / (".descargas-" + std::to_string(gone) + "-link01")));
  EXPECT_TRUE(fs::exists(root_ / (".descargas-" + std::to_string(gone) + "-target") / "3.wkdownload"));
  EXPECT_TRUE(fs::exists(not_staging));
  if (!foreign.empty()) {
    EXPECT_TRUE(fs::exists(foreign / "3.wkdownload")) << "another user's entry is not touched";
  }
  EXPECT_TRUE(fs::exists(in_folder / "3.wkdownload"));
}

// The entry carries a dead process's pid and would be swept in a real cache directory. It stays
// because the cache path is a link.
TEST_F(DownloadStagingTest, ALinkedCacheDirectoryIsNotSwept) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(cache().parent_path());
  fs::create_directory_symlink(elsewhere, cache());
  const fs::path dead = plant_staging(elsewhere, dead_pid(), "dead01");
  DownloadStaging staging(cache().string());
  EXPECT_TRUE(fs::exists(dead / "3.wkdownload"));
}

}  // namespace
}  // namespace orvalis
