// Dropped text/uri-list data turned into the local paths of the drag events.
//
// Properties: every path is absolute and names a file of this machine (its
// file URI reads back to the same path); a list holding a path's own file
// URI, its file://localhost form and its file URI on another host, between
// comments and blank lines, gives exactly that path twice; nothing past the
// first NUL is read.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/glib_ptr.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "window/uri_list_paths.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

std::string file_uri(const std::string& path, const char* host) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), host, nullptr));
  require(uri != nullptr, "an absolute path has a file URI");
  return uri.get();
}

}  // namespace

// Input: a URI list, NUL, path bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[2];
  fuzz::split_fields(input, fields);

  for (const std::string& path : local_paths_of_uri_list(fields[0])) {
    require(!path.empty() && path.front() == '/', "a dropped path is absolute");
    require(path.find('\0') == std::string::npos, "a dropped path holds no NUL");
    require(local_path_of_uri(file_uri(path, nullptr).c_str()) == path, "a dropped path names itself");
  }
  require(local_paths_of_uri_list(std::string(fields[0]) + '\0' + file_uri("/etc/passwd", nullptr)) ==
              local_paths_of_uri_list(fields[0]),
          "nothing after the first NUL is read");

  const std::string path = "/" + std::string(fields[1].substr(0, fields[1].find('\0')));
  const std::string list = "# soltado\r\n" + file_uri(path, nullptr) + "\r\n\r\n" + file_uri(path, "otherhost") +
                           "\r\n" + file_uri(path, "localhost") + "\n# fin";
  const auto paths = local_paths_of_uri_list(list);
  require(paths.size() == 2, "the local forms of a path are taken, the other host's is not");
  require(paths[0] == path && paths[1] == path, "both local forms give the path itself");
  return 0;
}
