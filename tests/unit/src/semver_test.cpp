/*
 * Runs parse_semver over tables of valid and invalid version texts. Valid ones must give the
 * expected numbers, pre-release parts and build parts, and print back as exactly the same text.
 * Invalid ones must give an error.
 */
#include <gtest/gtest.h>

#include "src/semver.hpp"

namespace orvalis {
namespace {

TEST(SemVer, AcceptsTheGrammar) {
  struct Case {
    const char* text;
    SemVer expected;
  };
  // Leading zeros are allowed in build parts and in pre-release parts with letters, so `+001` and
  // `-0A` pass, while the numeric `-01` is refused in the next test. The largest number here is
  // 2^64 - 1.
  const Case cases[] = {
      {"2.3.1", {2, 3, 1, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x.7.z.92", {1, 0, 0, {"x", "7", "z", "92"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-alpha+001", {1, 0, 0, {"alpha"}, {"001"}}},
      {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
      {"1.0.0-0A.is.legal", {1, 0, 0, {"0A", "is", "legal"}, {}}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_semver(c.text);
    ASSERT_TRUE(v) << v.error().message;
    EXPECT_EQ(*v, c.expected);
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, RejectsTheHardCases) {
  // 18446744073709551616 is one more than 64 bits can hold, so it must be refused, not wrapped to
  // 0.
  for (const char* text : {"",
                           "1",
                           "1.2",
                           "1.2.3.4",
                           "01.2.3",
                           "1.02.3",
                           "1.2.03",
                           "v1.2.3",
                           " 1.2.3",
                           "1.2.3 ",
                           "1.2.3-",
                           "1.2.3+",
                           "1.2.3-01",
                           "1.2.3-alpha..1",
                           "1.2.3-al_pha",
                           "1.2.3+build..1",
                           "1.2.-3",
                           "18446744073709551616.0.0",
                           "1.2.3-beta+",
                           "a.b.c"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_semver(text));
  }
}

}  // namespace
}  // namespace orvalis
