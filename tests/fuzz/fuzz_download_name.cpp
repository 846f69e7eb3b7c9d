// Server-suggested download names reduced to a safe base name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.hpp"
#include "window/downloads/download_naming.hpp"

using namespace orvalis;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string name = safe_download_name(input);
  require(!name.empty(), "never empty");
  require(name.size() <= 255, "at most 255 bytes");
  require(name != "." && name != "..", "never . or ..");
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    require(c != '/', "no '/'");
    require(byte >= 0x20 && byte != 0x7F, "no control characters");
  }
  // Names that start with a space or a dot hide or vanish in file managers;
  // that holds after an over-long name is cut too.
  require(name.front() != ' ' && name.front() != '.', "no leading space or dot");
  require(name.back() != ' ' && name.back() != '.', "no trailing space or dot");
  // A cut never splits a UTF-8 sequence that the suggestion had whole.
  if (fuzz::is_valid_utf8(input)) require(fuzz::is_valid_utf8(name), "valid UTF-8 stays valid");
  return 0;
}
