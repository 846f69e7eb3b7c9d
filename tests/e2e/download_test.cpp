// Downloads land in the desktop's download folder under the server's
// suggested name, never over a file the user already has, and never outside
// that folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "harness/build_paths.hpp"
#include "harness/files.hpp"
#include "harness/standin_service.hpp"
#include "harness/standin_session.hpp"
#include "harness/test_home.hpp"
#include "harness/web_driver_session.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

struct DownloadCase {
  std::string suggested;               // filename in Content-Disposition
  std::vector<std::string> existing;  // the user's files of that name, made beforehand
  std::string lands_as;
};

TEST(Downloads, LandInTheDownloadFolderUnderAFreeSafeName) {
  TestHome home;
  const fs::path folder = home.home() / "Descargas";
  fs::create_directories(folder);
  write_file(home.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n");

  const std::vector<DownloadCase> cases = {
      {"informe.pdf", {"informe.pdf"}, "informe (1).pdf"},
      {"nota.txt", {"nota.txt", "nota (1).txt"}, "nota (2).txt"},
      {"..", {}, "download"},
      {"../../escape.bin", {}, "escape.bin"},
  };

  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  auto& standin = **service;
  standin.route("/", StandinResponse::html("<!doctype html><title>descargas</title>"));
  std::map<std::string, std::string> originals;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string body = "%PDF served body " + std::to_string(i) + std::string(3000, char('a' + i));
    standin.route("/get/" + std::to_string(i), StandinResponse::download(cases[i].suggested, body, "application/pdf"));
    for (const auto& name : cases[i].existing) {
      originals[name] = "the user's own " + name;
      write_file(folder / name, originals[name]);
    }
  }

  auto session = start_standin_session(home, standin);
  ASSERT_TRUE(session) << session.error().message;
  auto& driver = **session;

  std::set<std::string> expected_names;
  for (const auto& [name, content] : originals) expected_names.insert(name);
  for (size_t i = 0; i < cases.size(); ++i) {
    const DownloadCase& c = cases[i];
    SCOPED_TRACE("suggested \"" + c.suggested + "\"");
    const std::string body = "%PDF served body " + std::to_string(i) + std::string(3000, char('a' + i));
    driver.execute("location.href = arguments[0];", {standin.url("/get/" + std::to_string(i))});
    EXPECT_TRUE(wait_until(15s, [&] { return read_file(folder / c.lands_as) == body; }))
        << "in the folder: " << testing::PrintToString(names_in(folder));
    expected_names.insert(c.lands_as);
  }
  // The user's files are untouched, nothing else appeared, and nothing left the folder.
  for (const auto& [name, content] : originals) EXPECT_EQ(read_file(folder / name), content) << name;
  EXPECT_TRUE(wait_until(10s, [&] { return names_in(folder) == expected_names; }))
      << testing::PrintToString(names_in(folder));
  EXPECT_FALSE(fs::exists(home.home() / "escape.bin"));
  EXPECT_FALSE(fs::exists(home.root() / "escape.bin"));
  EXPECT_FALSE(fs::exists(home.home() / "Downloads")) << "the desktop's folder was named; no fallback";
  EXPECT_EQ(driver.current_url(), standin.url("/")) << "a download must not navigate away";
}

}  // namespace
}  // namespace orvalis::e2e
