/*
 * Checks how a suggested download name becomes a plain file name, and how a name becomes a path
 * that is not taken. safe_download_name keeps the base name within 255 bytes and falls back to
 * `download`. unique_download_path adds a number when its exists callback reports a clash.
 */
#include <gtest/gtest.h>

#include <set>

#include "window/download_naming.hpp"

namespace orvalis {
namespace {

TEST(DownloadNaming, SafeBaseNames) {
  struct Case {
    std::string suggested, expected;
  };
  // The explicit length 14 keeps the null bytes of that literal in the input. Long names keep
  // their extension: 251 letters plus the 4 bytes of `.pdf` make 255.
  const Case cases[] = {
      {"informe.pdf", "informe.pdf"},
      {"../../evil.sh", "evil.sh"},
      {"a/b.txt", "b.txt"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"/", "download"},
      {std::string("re\0port\x07\x1f.csv", 14), "report.csv"},
      {"  .hidden", "hidden"},
      {"trailing ", "trailing"},
      {"notas.txt. . ", "notas.txt"},
      {std::string(300, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
      // Cutting never leaves only the extension, nor a space at the end.
      {"\u00e9." + std::string(254, 'x'), "\u00e9." + std::string(252, 'x')},
      {std::string(250, 'a') + "     " + std::string(50, 'b'), std::string(250, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(safe_download_name(c.suggested), c.expected);
  }
  // A long multi-byte name is cut on a character boundary.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\u00e9";  // 2 bytes each
  std::string cut = safe_download_name(accents);
  EXPECT_LE(cut.size(), 255u);
  // An odd size would mean half a character was left.
  EXPECT_EQ(cut.size() % 2, 0u);
}

TEST(DownloadNaming, NeverPicksAnExistingFile) {
  std::set<std::string> existing = {"/d/informe.pdf", "/d/informe (1).pdf", "/d/notas"};
  // Captures the set by reference, so the name inserted below is seen.
  auto exists = [&](const std::string& p) { return existing.contains(p); };
  EXPECT_EQ(unique_download_path("/d", "nuevo.pdf", exists), "/d/nuevo.pdf");
  EXPECT_EQ(unique_download_path("/d", "informe.pdf", exists), "/d/informe (2).pdf");
  EXPECT_EQ(unique_download_path("/d/", "notas", exists), "/d/notas (1)");
  existing.insert("/d/archivo.tar.gz");
  EXPECT_EQ(unique_download_path("/d", "archivo.tar.gz", exists), "/d/archivo.tar (1).gz");
}

}  // namespace
}  // namespace orvalis
