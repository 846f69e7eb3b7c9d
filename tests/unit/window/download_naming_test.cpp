#include <gtest/gtest.h>

#include "window/downloads/download_naming.hpp"

namespace orvalis {
namespace {

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(DownloadNaming, SafeBaseNames) {
  struct Case {
    std::string suggested, expected;
  };
  const Case cases[] = {
      {"informe.pdf", "informe.pdf"},
      {"../../evil.sh", "evil.sh"},
      {"a/b.txt", "b.txt"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"/", "download"},
      {std::string("re\0port\x07\x1f.csv", 13), "report.csv"},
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
  EXPECT_EQ(cut.size() % 2, 0u);
}

TEST(DownloadNaming, NumberedChoicesKeepTheExtensionAndFit) {
  struct Case {
    std::string name;
    unsigned n;
    std::string expected;
  };
  const std::string long_stem(251, 'a');
  const Case cases[] = {
      {"informe.pdf", 0, "informe.pdf"},
      {"informe.pdf", 1, "informe (1).pdf"},
      {"informe.pdf", 12, "informe (12).pdf"},
      {"notas", 1, "notas (1)"},
      {"archivo.tar.gz", 1, "archivo.tar (1).gz"},
      // A name that already takes the whole 255 bytes gives way in its stem.
      {long_stem + ".pdf", 1, std::string(247, 'a') + " (1).pdf"},
      {long_stem + ".pdf", 100, std::string(245, 'a') + " (100).pdf"},
      // Multi-byte characters are cut whole.
      {std::string(126, 'x') + repeat("\u00e9", 62) + ".txt", 1,
       std::string(126, 'x') + repeat("\u00e9", 60) + " (1).txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " #" + std::to_string(c.n));
    EXPECT_EQ(numbered_download_name(c.name, c.n), c.expected);
    EXPECT_LE(numbered_download_name(c.name, c.n).size(), 255u);
  }
}

}  // namespace
}  // namespace orvalis
