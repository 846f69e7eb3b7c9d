/*
 * Runs a table of pattern and label pairs through label_pattern_matches and compares each answer
 * with the expected flag. The rows pin down that a pattern must cover the whole label, that "*"
 * stands for any run of characters including none, and that "?" takes exactly one UTF-8 character,
 * not one byte.
 */
#include "bridge/call_decision.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace orvalis {
namespace {

struct LabelCase {
  std::string_view pattern;
  std::string_view label;
  bool matches;
};

TEST(LabelPattern, MatchesWholeLabelCaseSensitively) {
  const LabelCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main2", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"", "main", false},
      {"*", "", true},
      {"*", "anything", true},
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"main*", "Main-2", false},
      {"*main", "the-main", true},
      {"*main", "the-mainx", false},
      {"m*n", "main", true},
      {"m*n", "mainx", false},
      {"*a*b", "xaybzb", true},
      {"*a*b", "xaybzc", false},
      {"*ab", "*ab", true},
      {"*ab", "aab", true},
      {"ma?n", "main", true},
      {"ma?n", "man", false},
      {"ma?n", "maiin", false},
      {"????", "main", true},
      {"?", "\xC3\xA9", true},  // one two-byte character
      {"??", "\xC3\xA9", false},
      {"*?x", "\xC3\xA9x", true},
      {"w-\xC3\xA9", "w-\xC3\xA9", true},
      {"w-\xC3\xA9", "w-\xC3\x89", false},  // letter case of a non-ASCII letter
  };
  for (const auto& c : cases) {
    // "*ab" against "aab" matches only when the star takes the first "a"; a matcher that leaves
    // the star empty and does not retry fails there.
    EXPECT_EQ(label_pattern_matches(c.pattern, c.label), c.matches)
        << "pattern '" << c.pattern << "' label '" << c.label << "'";
  }
}

}  // namespace
}  // namespace orvalis
