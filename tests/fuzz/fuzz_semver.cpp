// Version strings: whatever parses prints back as the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/semver.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

// Feeds arbitrary bytes to the version parser and checks that a rejection carries a message and
// that an accepted version survives printing and a second parse.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_semver(input);
  if (!parsed) {
    require(!parsed.error().message.empty(), "a rejection says why");
    return 0;
  }
  require(parsed->to_string() == input, "a parsed version prints back as its input");
  // Compares the parsed values too, which equal text alone does not cover.
  const auto again = parse_semver(parsed->to_string());
  require(again.has_value() && *again == *parsed, "the printed form parses to the same version");
  return 0;
}
