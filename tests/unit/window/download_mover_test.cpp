// Finished downloads enter the folder without replacing anything there,
// whether renamed or copied in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "window/downloads/download_mover.hpp"

namespace orvalis {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

using Mover = std::function<Result<std::string>(int, const std::string&, int, const std::string&)>;

// One way of bringing a file in, with the name that labels its tests. Both ways share one
// signature: source directory and name, then target directory and wanted name, giving the name
// finally taken or an error.
struct MoverCase {
  const char* name;
  Mover move;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const MoverCase& c, std::ostream* out) { *out << c.name; }

// Each test runs once per way of moving, against a fresh staging directory and download folder
// under one temporary root, both handed over as open directory descriptors.
class DownloadMover : public testing::TestWithParam<MoverCase> {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the name it made in place of the X's.
    char pattern[] = "/tmp/orvalis-mover-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(staging());
    fs::create_directory(folder());
    staging_fd_ = open(staging().c_str(), O_RDONLY | O_DIRECTORY);
    folder_fd_ = open(folder().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(staging_fd_, 0);
    ASSERT_GE(folder_fd_, 0);
  }
  void TearDown() override {
    close(staging_fd_);
    close(folder_fd_);
    fs::remove_all(root_);
  }

  fs::path staging() const { return root_ / "staging"; }
  fs::path folder() const { return root_ / "folder"; }
  // Stages the content under the name "1", unlike the wanted name, so a result can only carry that
  // name if the mover applied it.
  Result<std::string> move(const std::string& content, const std::string& name) {
    write(staging() / "1", content);
    return GetParam().move(staging_fd_, "1", folder_fd_, name);
  }

  fs::path root_;
  // With -1, closing after a SetUp that stopped early just fails with EBADF.
  int staging_fd_ = -1;
  int folder_fd_ = -1;
};

TEST_P(DownloadMover, TakesTheNameWhenFreeAndRemovesTheStagedFile) {
  auto taken = move("cuerpo", "informe.pdf");
  ASSERT_TRUE(taken) << taken.error().message;
  EXPECT_EQ(*taken, "informe.pdf");
  EXPECT_EQ(read(folder() / "informe.pdf"), "cuerpo");
  EXPECT_THAT(names_in(staging()), testing::IsEmpty());
  EXPECT_THAT(names_in(folder()), testing::ElementsAre("informe.pdf")) << "no temporary copy left";
}

// The plain name, (1) and (2) are held by a file, a directory and a dangling link, so the first
// free choice is (3).
TEST_P(DownloadMover, NeverReplacesWhatIsThere) {
  write(folder() / "informe.pdf", "del usuario");
  fs::create_directory(folder() / "informe (1).pdf");
  // A dangling link must neither be replaced nor written through.
  fs::create_symlink(root_ / "nowhere", folder() / "informe (2).pdf");
  auto taken = move("cuerpo", "informe.pdf");
  ASSERT_TRUE(taken) << taken.error().message;
  EXPECT_EQ(*taken, "informe (3).pdf");
  EXPECT_EQ(read(folder() / "informe (3).pdf"), "cuerpo");
  EXPECT_EQ(read(folder() / "informe.pdf"), "del usuario");
  EXPECT_TRUE(fs::is_directory(folder() / "informe (1).pdf"));
  EXPECT_TRUE(fs::is_symlink(folder() / "informe (2).pdf"));
  // Writing through the link would have created its target here.
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
}

TEST_P(DownloadMover, AFolderThatRefusesWritesIsAnErrorAndTheSourceStays) {
  // Root ignores permission bits: a folder that is a file fails for everyone.
  close(folder_fd_);
  fs::remove(folder());
  write(folder(), "not a folder");
  // Opened without O_DIRECTORY, which would refuse a regular file. The descriptor is valid, but
  // resolving a relative name against it fails with ENOTDIR.
  folder_fd_ = open(folder().c_str(), O_RDONLY);
  auto taken = move("cuerpo", "informe.pdf");
  EXPECT_FALSE(taken);
  EXPECT_EQ(read(folder()), "not a folder");
  EXPECT_EQ(read(staging() / "1"), "cuerpo") << "the download is not lost before the caller reports it";
}

// Runs the whole suite for both movers; the case name becomes the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(Ways, DownloadMover,
                         testing::Values(MoverCase{"Rename", &move_download}, MoverCase{"Copy", &copy_download}),
                         [](const testing::TestParamInfo<MoverCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orvalis
