/*
 * Pins the path rules and the lookup of base directories with tables of inputs and exact results.
 * Resolving takes the working directory as an argument, so its results do not depend on where the
 * test runs. Directory lookup has two steps: a name becomes a BaseDirectory, which is then
 * resolved against a DirectoryContext that context builds from fake variables, home and user
 * folders.
 */
#include "modules/path_rules.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace orvalis {
namespace {

TEST(PathRules, Normalize) {
  // A trailing slash survives, so `a/../` gives `./` while `a/..` gives `.`. A `..` with nothing
  // left to cancel is kept in a relative path and dropped at the root: `a/b/../../..` leaves `..`,
  // but `/a/b/../../..` leaves `/`.
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a/b/../c", "a/c"},
      {"/a/./b//c/", "/a/b/c/"},
      {"/../a", "/a"},
      {"../../a", "../../a"},
      {"a/../..", ".."},
      {"a/..", "."},
      {"a/../", "./"},
      {"/a/b/..", "/a"},
      {"./a/", "a/"},
      {"a//b", "a/b"},
      {"../a/../..", "../.."},
      {"a/b/../../..", ".."},
      {"/a/b/../../..", "/"},
      {"../../a/b/..", "../../a"},
      {"/a/../b/", "/b/"},
      {"/ñ/./€/..", "/ñ"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path(in), out) << '"' << in << '"';
}

TEST(PathRules, JoinAndResolve) {
  struct Case {
    std::vector<std::string> parts;
    const char* joined;
    const char* resolved;  // from cwd /home/u
  };
  // Joining does not restart at an absolute part, but resolving does: `a`, `/etc`, `x` joins to
  // a/etc/x and resolves to /etc/x. Resolving also drops a trailing slash, and with no absolute
  // part it starts from the working directory, so two `..` from /home/u reach `/`.
  const Case cases[] = {
      {{}, ".", "/home/u"},
      {{"a", "b"}, "a/b", "/home/u/a/b"},
      {{"/a", "b", "../c"}, "/a/c", "/a/c"},
      {{"a", "/etc", "x"}, "a/etc/x", "/etc/x"},
      {{"", "a", ""}, "a", "/home/u/a"},
      {{"/a/", "b/"}, "/a/b/", "/a/b"},
      {{"..", ".."}, "../..", "/"},
      {{"/", ".."}, "/", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_paths(c.parts), c.joined);
    EXPECT_EQ(resolve_paths(c.parts, "/home/u"), c.resolved);
  }
}

TEST(PathRules, DirnameBasenameExtname) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
  };
  // Trailing slashes are ignored before splitting, so `/a/b/` has base `b`. A leading dot does not
  // start an extension: `.bashrc` has none and `.x.md` has `.md`. A final dot counts as the
  // extension `.`.
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"/a/b/", "/a", "b", ""},
      {"a", ".", "a", ""},
      {"/a", "/", "a", ""},
      {"/", "/", "/", ""},
      {"//a//b//", "//a", "b", ""},
      {"", ".", "", ""},
      {"a.tar.gz", ".", "a.tar.gz", ".gz"},
      {".bashrc", ".", ".bashrc", ""},
      {"dir/.x.md", "dir", ".x.md", ".md"},
      {"end.", ".", "end.", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(path_basename(c.path), c.base) << c.path;
    EXPECT_EQ(path_extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(path_basename("/a/b.html", ".html"), "b");
  EXPECT_EQ(path_basename("/a/.html", ".html"), ".html") << "a suffix that is the whole name stays";
  EXPECT_EQ(path_basename("/a/b.html", ".txt"), "b.html");
  EXPECT_TRUE(path_is_absolute("/x"));
  EXPECT_FALSE(path_is_absolute("x/y"));
  EXPECT_FALSE(path_is_absolute(""));
}

DirectoryContext context(std::map<std::string, std::string> vars, std::optional<std::string> home) {
  // The variables are captured by copy because the lambda is returned inside the context and
  // outlives the parameter.
  auto env = [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  auto user_dir = [](BaseDirectory d) -> std::optional<std::string> {
    // Only Download has a folder, which lets the Music row reach the error for a missing one.
    if (d == BaseDirectory::Download) return "/home/u/Descargas";
    return std::nullopt;
  };
  return DirectoryContext{DirectoryEnv{env, std::move(home)}, "example.app.desktop", user_dir};
}

TEST(PathRules, BaseDirectories) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::optional<std::string> home;
    const char* expected;  // or the error
    bool ok;
  };
  // A relative XDG_CONFIG_HOME is ignored in favour of .config under home, while absolute XDG
  // values replace the default. A null home makes both AppData and Home fail.
  const Case cases[] = {
      {"AppConfig", {}, "/home/u", "/home/u/.config/example.app.desktop", true},
      {"AppData", {}, "/home/u", "/home/u/.local/share/example.app.desktop", true},
      {"AppLocalData", {{"XDG_DATA_HOME", "/d"}}, "/home/u", "/d/example.app.desktop", true},
      {"AppCache", {{"XDG_CACHE_HOME", "/c"}}, "/home/u", "/c/example.app.desktop", true},
      {"AppLog", {}, "/home/u", "/home/u/.local/share/example.app.desktop/logs", true},
      {"AppConfig", {{"XDG_CONFIG_HOME", "relative"}}, "/home/u", "/home/u/.config/example.app.desktop", true},
      {"Home", {}, "/home/u", "/home/u", true},
      {"Config", {}, "/home/u", "/home/u/.config", true},
      {"Cache", {}, "/home/u", "/home/u/.cache", true},
      {"Download", {}, "/home/u", "/home/u/Descargas", true},
      {"AppData", {}, std::nullopt, "the AppData directory cannot be resolved: no home directory", false},
      {"Home", {}, std::nullopt, "the Home directory cannot be resolved: no home directory", false},
      {"Music",
       {},
       "/home/u",
       "the Music directory cannot be resolved: the desktop's user directories name none",
       false},
  };
  for (const auto& c : cases) {
    auto directory = base_directory_from_name(c.name);
    ASSERT_TRUE(directory) << c.name;
    auto resolved = resolve_base_directory(*directory, context(c.vars, c.home));
    if (c.ok) {
      ASSERT_TRUE(resolved) << c.name << ": " << resolved.error().message;
      EXPECT_EQ(*resolved, c.expected) << c.name;
    } else {
      ASSERT_FALSE(resolved) << c.name;
      EXPECT_EQ(resolved.error().message, c.expected);
    }
  }
  EXPECT_FALSE(base_directory_from_name("appdata")) << "names are case-sensitive";
  EXPECT_FALSE(base_directory_from_name("Temp"));
}

}  // namespace
}  // namespace orvalis
