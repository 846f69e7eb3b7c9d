// Downloads land in the desktop's download folder under the server's
// suggested name, never over a file the user already has, and never outside
// that folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "download_files.hpp"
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

// Replaces any earlier content, and the file is closed when the statement ends, so it can be read
// back at once. The parent directory must exist already.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

struct DownloadCase {
  std::string suggested;              // filename in Content-Disposition
  std::vector<std::string> existing;  // the user's files of that name, made beforehand
  std::string lands_as;
};

TEST(Downloads, LandInTheDownloadFolderUnderAFreeSafeName) {
  TestHome home;
  const fs::path folder = home.home() / "Descargas";
  fs::create_directories(folder);
  // The $HOME form resolves to `folder` only if the shell runs with home.home() as its HOME.
  write_file(home.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n");

  // The last two cases work around the usual 255-byte limit on a file name. 246 + 4 is 250, which
  // fits unchanged. 251 + 4 is exactly 255 and that name is taken, so adding the four characters
  // of " (1)" means cutting the stem to 247: 247 + 4 + 4 = 255. For the two path-like names, ".."
  // leaves no usable name and becomes "download", while "../../escape.bin" keeps its last
  // component.
  const std::vector<DownloadCase> cases = {
      {"informe.pdf", {"informe.pdf"}, "informe (1).pdf"},
      {"nota.txt", {"nota.txt", "nota (1).txt"}, "nota (2).txt"},
      {"..", {}, "download"},
      {"../../escape.bin", {}, "escape.bin"},
      // Long names fit with room to spare for the engine's own suffix.
      {std::string(246, 'n') + ".pdf", {}, std::string(246, 'n') + ".pdf"},
      {std::string(251, 'm') + ".pdf", {std::string(251, 'm') + ".pdf"}, std::string(247, 'm') + " (1).pdf"},
  };

  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  // The first star unwraps the result, the second the owning pointer. `service` keeps ownership
  // and, being declared before `session`, is destroyed after it.
  auto& standin = **service;
  standin.route("/", StandinResponse::html("<!doctype html><title>descargas</title>"));
  std::map<std::string, std::string> originals;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each body differs in its number and its filler letter (case 0 has 3000 times 'a', case 1
    // 'b'), so a file from another case cannot pass for this one. The loop below rebuilds the same
    // string, so both expressions must change together.
    const std::string body = "%PDF served body " + std::to_string(i) + std::string(3000, char('a' + i));
    // Routes use the index because a suggested name such as ".." would not work as a URL path.
    standin.route("/get/" + std::to_string(i),
                  StandinResponse::download(cases[i].suggested, body, "application/pdf"));
    for (const auto& name : cases[i].existing) {
      originals[name] = "the user's own " + name;
      write_file(folder / name, originals[name]);
    }
  }

  auto session = start_standin_session(home, standin);
  ASSERT_TRUE(session) << session.error().message;
  auto& driver = **session;

  // Ends up with ten names: the four files made beforehand and the six that the cases land as.
  std::set<std::string> expected_names;
  for (const auto& [name, content] : originals) expected_names.insert(name);
  for (size_t i = 0; i < cases.size(); ++i) {
    const DownloadCase& c = cases[i];
    SCOPED_TRACE("suggested \"" + c.suggested + "\"");
    const std::string body = "%PDF served body " + std::to_string(i) + std::string(3000, char('a' + i));
    driver.execute("location.href = arguments[0];", {standin.url("/get/" + std::to_string(i))});
    // Comparing the whole body keeps a half-written file from passing. A miss is not fatal, so the
    // remaining cases still run.
    EXPECT_TRUE(wait_until(15s, [&] { return read_file(folder / c.lands_as) == body; }))
        << "in the folder: " << testing::PrintToString(names_in(folder));
    expected_names.insert(c.lands_as);
  }
  // The user's files are untouched, nothing else appeared, and nothing left the folder.
  for (const auto& [name, content] : originals) EXPECT_EQ(read_file(folder / name), content) << name;
  // Set equality fails on a missing name as well as on an extra one. It is polled to give
  // temporary files time to disappear.
  EXPECT_TRUE(wait_until(10s, [&] { return names_in(folder) == expected_names; }))
      << testing::PrintToString(names_in(folder));
  // One ".." from the folder leads to home.home(), so a name used as given would climb out of the
  // folder; the root of the test home is checked as well.
  EXPECT_FALSE(fs::exists(home.home() / "escape.bin"));
  EXPECT_FALSE(fs::exists(home.root() / "escape.bin"));
  EXPECT_FALSE(fs::exists(home.home() / "Downloads")) << "the desktop's folder was named; no fallback";
  EXPECT_EQ(driver.current_url(), standin.url("/")) << "a download must not navigate away";
}

TEST(Downloads, PlantedLinksAreNeitherFollowedNorRemoved) {
  TestHome home;
  const fs::path folder = home.home() / "Descargas";
  fs::create_directories(folder);
  write_file(home.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n");
  // An extracted archive left a link where the engine writes while it
  // downloads, and a dangling link at a name a download will want.
  const fs::path secret = home.root() / "secreto.txt";
  write_file(secret, "del usuario");
  // The target exists and lies outside the folder, so a write through the link would change the
  // secret's text.
  fs::create_symlink(secret, folder / "informe.pdf.wkdownload");
  const fs::path nowhere = home.root() / "no-existe";
  // An existence check that follows links reports this name as free, though it is taken. The
  // download therefore has to end up as "nota (1).txt".
  fs::create_symlink(nowhere, folder / "nota.txt");

  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  auto& standin = **service;
  standin.route("/", StandinResponse::html("<!doctype html><title>descargas</title>"));
  standin.route("/informe", StandinResponse::download("informe.pdf", "%PDF de la pagina", "application/pdf"));
  standin.route("/nota", StandinResponse::download("nota.txt", "nota de la pagina"));
  auto session = start_standin_session(home, standin);
  ASSERT_TRUE(session) << session.error().message;
  auto& driver = **session;

  driver.execute("location.href = arguments[0];", {standin.url("/informe")});
  // The download must still finish under its plain name, although the name for its partial file is
  // occupied.
  EXPECT_TRUE(wait_until(15s, [&] { return read_file(folder / "informe.pdf") == "%PDF de la pagina"; }))
      << testing::PrintToString(names_in(folder));
  driver.execute("location.href = arguments[0];", {standin.url("/nota")});
  EXPECT_TRUE(wait_until(15s, [&] { return read_file(folder / "nota (1).txt") == "nota de la pagina"; }))
      << testing::PrintToString(names_in(folder));

  EXPECT_EQ(read_file(secret), "del usuario");
  // is_symlink looks at the link itself, so it also notices a link that was replaced by a regular
  // file.
  EXPECT_TRUE(fs::is_symlink(folder / "informe.pdf.wkdownload"));
  EXPECT_TRUE(fs::is_symlink(folder / "nota.txt")) << "the dangling link was removed";
  EXPECT_FALSE(fs::exists(nowhere)) << "written through the dangling link";
  // The planted link counts as a leftover too, so the expected number is one, not zero; a partial
  // file left by either download would make it more.
  EXPECT_TRUE(wait_until(10s, [&] { return download_leftovers(home.root()).size() == 1; }))
      << "only the planted link: " << testing::PrintToString(download_leftovers(home.root()));
}

}  // namespace
}  // namespace orvalis::e2e
