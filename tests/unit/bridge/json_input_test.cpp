/*
 * Holds the JSON reader and writer to the behaviour of nlohmann::json, which serves as the
 * reference for values, error texts and written output. parse_json_input returns a value or an
 * error text, and departs from the reference in two ways: a lone surrogate becomes a replacement
 * character, and nesting has a limit. write_json must equal dump, including the exception on
 * invalid UTF-8, while dump_lossy replaces the bad bytes. The last test takes a lone surrogate
 * through parse_script_message to the body of the call.
 */
#include "bridge/json_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/transport_b.hpp"

namespace orvalis {
namespace {

using nlohmann::json;

json nlohmann_reads(const std::string& text) { return json::parse(text); }

TEST(JsonInput, ReadsWhatNlohmannReadsValueForValue) {
  const std::vector<std::string> texts = {
      "null", "true", "false", "0", "-1", "7", "4294967296", "18446744073709551615", "-9223372036854775808", "1.5",
      "-2.25e-3", "1E5", "1e-400", "0.1", "\"\"", "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u0000\\u001f\"",
      "\"\\u00e9\\u20ac\\ud83d\\ude00 ñ €\"", " [1, [2, [3, {}]], [] ] ", R"({"b":1,"a":[true,null],"":"x"})",
      R"({"a":1,"a":2})", R"({"payload":{"path":"/srv/../ñandú/./x"},"cmd":"plugin:path|normalize"})",
      // Integers beyond 64 bits are floating-point numbers there.
      "18446744073709551616", "[18446744073709552000,-9223372036854775809]", "123456789012345678901234567890"};
  for (const auto& text : texts) {
    auto ours = parse_json_input(text);
    ASSERT_TRUE(ours) << text << ": " << ours.error();
    const json theirs = nlohmann_reads(text);
    EXPECT_EQ(*ours, theirs) << text;
    EXPECT_EQ(ours->dump(), theirs.dump()) << text;  // types too: unsigned, signed, float
  }
}

TEST(JsonInput, LoneSurrogatesArriveAsReplacementCharacters) {
  struct Case {
    std::string text;
    std::string value;
  };
  // The replacement character U+FFFD is EF BF BD in UTF-8. The literal before "A" is split because
  // "A" is a hex digit and would otherwise be read as part of the \xBD escape.
  const std::vector<Case> cases = {
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\udfff")", "\xEF\xBF\xBD"},
      {R"("a\uD83D")", "a\xEF\xBF\xBD"},  // an emoji cut after its first half
      {R"("\ude00x")",
       "\xEF\xBF\xBD"
       "x"},
      {R"("\ud800\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {R"("\udbff\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // a lone half, then a pair
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\\ud800")", "\\ud800"},  // an escaped backslash, then plain text
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_input(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, json(c.value)) << c.text;
  }
  // In member names and deep inside a payload alike.
  auto object = parse_json_input(R"({"k\udc00":[{"v":"\ud800"}], "n": 18446744073709551616})");
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ((*object)["k\xEF\xBF\xBD"][0]["v"], "\xEF\xBF\xBD");
  // The number is one above the largest unsigned 64-bit value; replacing surrogates in the same
  // text must not change how it is read.
  EXPECT_TRUE((*object)["n"].is_number_float());
}

TEST(JsonInput, RefusalsCarryNlohmannsTexts) {
  const std::vector<std::string> texts = {"",   "{",  "[1,]",  "tru",      "\"a",     "\"\x01\"", "{\"a\" 1}",
                                          "01", "1.", "[1] 2", "\"\xFF\"", "\"\\x\"", "nul",      "{\"a\":}"};
  for (const auto& text : texts) {
    auto ours = parse_json_input(text);
    ASSERT_FALSE(ours) << text;
    std::string theirs;
    try {
      const json accepted = json::parse(text);
      // Catches a table row that nlohmann accepts, which would leave no reference text to compare
      // with.
      ADD_FAILURE() << text << " read as " << accepted.dump();
    } catch (const json::exception& e) {
      theirs = e.what();
    }
    EXPECT_EQ(ours.error(), theirs) << text;
  }
  // Past a lone surrogate, the next fault is the one reported.
  auto later = parse_json_input(R"(["\ud800", "\u12"])");
  ASSERT_FALSE(later);
  EXPECT_NE(later.error().find("'\\u' must be followed by 4 hex digits"), std::string::npos) << later.error();
}

TEST(JsonInput, NestingUpToTheLimitOnly) {
  // Balanced brackets, so only the depth can be at fault: two levels give "[[]]".
  const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_TRUE(parse_json_input(nested(kMaxJsonDepth)));
  auto deep = parse_json_input(nested(kMaxJsonDepth + 1));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "JSON nested deeper than 512 levels");
  // These brackets are never closed, yet the depth must be reported and not the early end of the
  // text.
  auto open = parse_json_input(std::string(100000, '['));
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error(), "JSON nested deeper than 512 levels");
}

TEST(JsonInput, ATextInALargerBufferIsReadUpToItsEnd) {
  std::string buffer = R"({"a":"b"})";
  const std::size_t length = buffer.size();
  // Closing braces make an overrun visible: reading past the end would find a stray "}" after the
  // object and fail.
  buffer.append(kJsonReadPadding, '}');  // what follows the text is not part of it
  // The second argument counts the bytes readable from the start of the text, here its length plus
  // the padding.
  auto parsed = parse_json_input(std::string_view(buffer.data(), length), buffer.size());
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, json({{"a", "b"}}));
}

TEST(JsonInput, WritesWhatDumpWrites) {
  // The null character is appended separately because a string built from a literal ends at the
  // first one.
  const std::vector<json> values = {json(nullptr),
                                    json(true),
                                    json(-3),
                                    json(7u),
                                    json(0.1),
                                    json(1e300),
                                    json("plain ñ € \xF0\x9F\x98\x80"),
                                    json(std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f") + '\0'),
                                    json::parse(R"({"z":[1,{"y":null}],"a":"\u0002"})"),
                                    json::array(),
                                    json::object(),
                                    json(std::string(100000, 'u') + "\"")};
  for (const auto& value : values) EXPECT_EQ(write_json(value), value.dump()) << value.dump();
  // Each byte that needs an escape, at every offset of a string written
  // eight bytes at a time.
  for (const char special : {'"', '\\', '\x01', '\x1f', '\n'}) {
    // Offsets 0 to 23 put the special byte at each position of three eight-byte blocks, with a
    // two-byte character left after them.
    for (std::size_t at = 0; at < 24; ++at) {
      std::string text = "abcdefghijklmnopqrstuvwx\xC3\xB1";
      text[at] = special;
      EXPECT_EQ(write_json(json(text)), json(text).dump()) << at;
    }
  }

  const json broken = json::parse(R"({"a":["ok"]})");
  json bad = broken;
  // The byte FF cannot occur in UTF-8, so dump throws, and its text becomes the one write_json
  // must match.
  bad["a"].push_back("\xFF");
  std::string theirs;
  try {
    (void)bad.dump();
  } catch (const json::exception& e) {
    theirs = e.what();
  }
  // Without this check, a dump that did not throw would leave an empty reference text.
  ASSERT_FALSE(theirs.empty());
  try {
    (void)write_json(bad);
    ADD_FAILURE() << "invalid UTF-8 was written";
  } catch (const json::exception& e) {
    EXPECT_EQ(std::string(e.what()), theirs);
  }
  EXPECT_EQ(dump_lossy(bad), "{\"a\":[\"ok\",\"\xEF\xBF\xBD\"]}");
}

TEST(JsonInput, AScriptMessageWithALoneSurrogateIsACall) {
  auto parsed = parse_script_message(
      R"({"cmd":"plugin:path|normalize","callback":1,"error":2,"payload":{"path":"/a/\ud83d"},)"
      R"("__SHELL_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(parsed) << parsed.error();
  // Checked first because the body is obtained by calling read_body on the next line.
  ASSERT_TRUE(parsed->call.read_body);
  EXPECT_EQ(std::get<json>(*parsed->call.read_body()), json({{"path", "/a/\xEF\xBF\xBD"}}));
}

}  // namespace
}  // namespace orvalis
