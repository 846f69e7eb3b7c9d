/*
 * Pins down percent-decoding and UTF-8 repair, first each alone and then joined, with tables of
 * input and exact output bytes. Decoding works on bytes and may yield invalid UTF-8, which the
 * repair then turns into U+FFFD, written here as EF BF BD.
 */
#include "support/text_codec.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

// In "%%41" the first % is not followed by two hex digits, so it stays and decoding resumes at the
// next character, where %41 gives A. The NUL case needs an explicit length, as a plain literal
// would end before it.
TEST(PercentDecode, DecodesValidEscapesAndKeepsOthers) {
  struct Case {
    std::string_view in, out;
  } const cases[] = {
      {"", ""},
      {"/%65rror.html", "/error.html"},
      {"%2F%2f", "//"},
      {"a%20b", "a b"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"%00", std::string_view("\0", 1)},
      {"%C3%A9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

// After E2, 80 is a valid second byte, so the pair cut short by z becomes one replacement. After
// E0 it is not, so E0 80 80 becomes three.
TEST(RepairUtf8, ReplacesEachMaximalInvalidSubsequence) {
  struct Case {
    std::string_view in, out;
  } const cases[] = {
      {"plain", "plain"},
      {"conexi\xC3\xB3n \xE2\x80\x94 \xE2\x80\xA6 \xF0\x9F\x98\x80",
       "conexi\xC3\xB3n \xE2\x80\x94 \xE2\x80\xA6 \xF0\x9F\x98\x80"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"a\x80z", "a\xEF\xBF\xBDz"},
      {"\xC3", "\xEF\xBF\xBD"},                  // truncated at the end
      {"\xE2\x80z", "\xEF\xBF\xBDz"},            // truncated 3-byte sequence is one U+FFFD
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong lead bytes are invalid alone
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair_utf8(c.in), c.out) << testing::PrintToString(c.in);
    // The handler's fast path skips the repair exactly when it would change nothing.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}

TEST(PercentDecodeUtf8, RepairsDecodedBytes) {
  EXPECT_EQ(percent_decode_utf8("/caf%C3%A9"), "/caf\xC3\xA9");
  EXPECT_EQ(percent_decode_utf8("/%FF.html"), "/\xEF\xBF\xBD.html");
  EXPECT_EQ(percent_decode_utf8("/%C3"), "/\xEF\xBF\xBD");
}

}  // namespace
}  // namespace orvalis
