// The header rules of transport A: the visible-ASCII test, the unsigned
// 32-bit number and the media-type parse.
//
// Properties: the visible-ASCII test holds exactly for text of bytes
// 0x20-0x7E and tab; a u32 is read exactly from non-empty decimal digits up
// to 4294967295 and prints back as those digits without leading zeros; a
// media type's essence is "type/subtype" in lower case, parses to itself,
// and stays the same with the type's letters upper-cased, with surrounding
// white space, and with a parameter or an empty parameter added.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/transport_a.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace orvalis;
using fuzz::require;

namespace {

bool visible_by_definition(std::string_view text) {
  for (unsigned char c : text)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

// Decimal digits compared as text with the largest u32, so no arithmetic of
// the rule under test is reused.
bool fits_u32_by_definition(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  constexpr std::string_view kMax = "4294967295";
  return text.size() < kMax.size() || (text.size() == kMax.size() && text <= kMax);
}

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

// Input: the text for all three rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  require(is_visible_ascii(text) == visible_by_definition(text), "visible ASCII is 0x20-0x7E and tab");

  const auto number = parse_u32(text);
  require(number.has_value() == fits_u32_by_definition(text), "a u32 is decimal digits up to 4294967295");
  if (number) {
    std::string_view digits = text;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    require(std::to_string(*number) == digits, "the number prints back as its digits");
  }

  const auto essence = media_type_essence(text);
  if (!essence) return 0;
  const std::size_t slash = essence->find('/');
  require(slash != std::string::npos && slash > 0 && slash + 1 < essence->size(), "type/subtype, both present");
  for (std::size_t i = 0; i < essence->size(); ++i)
    if (i != slash) require(is_token_char((*essence)[i]), "the essence is lower-case token characters");
  require(media_type_essence(*essence) == essence, "an essence is its own essence");
  require(media_type_essence(upper_ascii(text)) == essence, "type and subtype are case-insensitive");
  require(media_type_essence(" \t" + std::string(text) + "\t ") == essence, "surrounding white space is ignored");
  require(media_type_essence(std::string(text) + "; fuzz=1") == essence, "a parameter does not change the type");
  require(media_type_essence(std::string(text) + ";") == essence, "an empty parameter is allowed");
  require(media_type_essence(std::string(text) + "; ;x=\"a;b\"") == essence, "empty and quoted parameters too");
  return 0;
}
