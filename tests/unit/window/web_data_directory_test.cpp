/*
 * Tests WebDataDirectory::prepare on real files under a fresh temporary root. The fixture sets the
 * umask to 022 before each test, and modes are read back from disk, so a refusal can be shown to
 * have left modes, link targets and mask alone. A successful prepare keeps the process's mask at
 * 077 while its result lives, which is why the first test looks at the mask both inside and after
 * a block.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "window/web_data_directory.hpp"

namespace orvalis {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Uses lstat so that a link is not followed. A path that cannot be read gives 0, which matches
// none of the modes expected below.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

mode_t current_umask() {
  // The mask can be read just by setting it, so it is 0 for a moment and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class WebDataDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/orvalis-webdata-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ::umask(022);
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST_F(WebDataDirectoryTest, MakesMissingDirectoriesPrivateAndHoldsAPrivateMaskMeanwhile) {
  const fs::path dir = root_ / "share/new/example.app";
  {
    // Lives to the end of the block; its destruction brings back the mask checked after it.
    auto prepared = WebDataDirectory::prepare(dir.string(), "cookies");
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_EQ(current_umask(), 077u);
    // 0666 without the bits of the user's mask 022 is 0644, although the mask in force is now 077.
    EXPECT_EQ(prepared->user_file_mode(), 0644u);
    EXPECT_EQ(mode_of(dir), 0700u);
    // The parents that had to be made are private too, not just the last directory.
    EXPECT_EQ(mode_of(root_ / "share"), 0700u);
    EXPECT_EQ(mode_of(root_ / "share/new"), 0700u);
  }
  EXPECT_EQ(current_umask(), 022u) << "the user's mask comes back";
}

TEST_F(WebDataDirectoryTest, TightensAnExistingDirectoryAndItsCookieFile) {
  const fs::path dir = root_ / "example.app";
  fs::create_directory(dir);
  // Set explicitly, so that the loose starting mode does not depend on the umask.
  fs::permissions(dir, static_cast<fs::perms>(0755));
  std::ofstream(dir / "cookies") << "# Netscape HTTP Cookie File\n";
  fs::permissions(dir / "cookies", static_cast<fs::perms>(0644));
  // The trailing slash must make no difference.
  auto prepared = WebDataDirectory::prepare(dir.string() + "/", "cookies");
  ASSERT_TRUE(prepared) << prepared.error().message;
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "cookies"), 0600u);
}

TEST_F(WebDataDirectoryTest, RefusesWhatIsNotTheUsersOwnDirectory) {
  struct Case {
    const char* name;
    const char* says;
  };
  const Case cases[] = {
      {"link-to-directory", "is a symbolic link, not a directory"},
      {"dangling-link", "is a symbolic link, not a directory"},
      {"link-to-file", "is a symbolic link, not a directory"},
      {"file", "is not a directory"},
      {"foreign", "belongs to another user (uid 65534)"},
      {"relative", "is not an absolute path of a directory"},
  };
  // These stand behind the links with loose modes, so a prepare that followed a link and tightened
  // its target would show up in the checks below.
  const fs::path target = root_ / "target";
  fs::create_directory(target);
  fs::permissions(target, static_cast<fs::perms>(0755));
  std::ofstream(root_ / "target-file") << "kept";
  fs::permissions(root_ / "target-file", static_cast<fs::perms>(0644));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kind = c.name;
    fs::path place = root_ / c.name;
    if (kind == "link-to-directory") fs::create_directory_symlink(target, place);
    if (kind == "dangling-link") fs::create_symlink(root_ / "gone", place);
    if (kind == "link-to-file") fs::create_symlink(root_ / "target-file", place);
    if (kind == "file") std::ofstream(place) << "kept";
    if (kind == "foreign") {
      if (geteuid() != 0) continue;  // only root can make another user's directory
      fs::create_directory(place);
      fs::permissions(place, static_cast<fs::perms>(0755));
      ASSERT_EQ(::chown(place.c_str(), 65534, 65534), 0);
    }
    // Nothing is created for this case: the form of the path is enough for the refusal.
    if (kind == "relative") place = "relative/example.app";

    auto prepared = WebDataDirectory::prepare(place.string(), "cookies");
    ASSERT_FALSE(prepared);
    EXPECT_THAT(prepared.error().message, HasSubstr("the web data directory " + place.string() + " " + c.says));
    EXPECT_EQ(current_umask(), 022u);
    EXPECT_EQ(mode_of(target), 0755u);
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(mode_of(root_ / "target-file"), 0644u);
    // The dangling link must not have been used to create its target.
    EXPECT_FALSE(fs::exists(root_ / "gone"));
    if (kind == "foreign") {
      EXPECT_EQ(mode_of(place), 0755u);
    }
  }
}

}  // namespace
}  // namespace orvalis
