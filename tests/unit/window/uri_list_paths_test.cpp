/*
 * Checks which lines of a URI list local_paths_of_uri_list turns into paths, how it decodes them
 * and where it stops.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "window/uri_list_paths.hpp"

namespace orvalis {
namespace {

using testing::ElementsAre;

TEST(UriListPaths, LocalFileUrisBecomePathsAndEverythingElseIsSkipped) {
  // LocalHost counts as localhost, and a bare line feed ends a line too. %FF decodes to a byte
  // that is not valid UTF-8 and must still be kept.
  const std::string list =
      "# dropped by the file manager\r\n"
      "file:///home/operador/informe%20de%20caja.txt\r\n"
      "file://localhost/tmp/a\r\n"
      "file://LocalHost/tmp/b\r\n"
      "file://otherhost/etc/passwd\r\n"
      "https://caja.example/x\r\n"
      "file:relative\r\n"
      "\r\n"
      "file:///tmp/%C3%A9%FF\n";
  EXPECT_THAT(local_paths_of_uri_list(list),
              ElementsAre("/home/operador/informe de caja.txt", "/tmp/a", "/tmp/b", "/tmp/\xC3\xA9\xFF"));
}

TEST(UriListPaths, TheListEndsAtItsFirstNul) {
  // The NUL is added as a char, because a literal holding it would be cut there on conversion to
  // std::string.
  const std::string list = std::string("file:///tmp/a\r\n") + '\0' + "file:///tmp/b\r\n";
  EXPECT_THAT(local_paths_of_uri_list(list), ElementsAre("/tmp/a"));
  EXPECT_TRUE(local_paths_of_uri_list("").empty());
}

}  // namespace
}  // namespace orvalis
