/*
 * Checks the Z85 text encoding on known and edge inputs, and that generated bridge keys have the
 * expected length, alphabet and variation.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "src/bridge_key.hpp"
#include "src/z85.hpp"

namespace orvalis {
namespace {

TEST(Z85, PublishedVector) {
  const std::array<std::uint8_t, 8> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
}

TEST(Z85, EdgeWordsAndLengths) {
  const std::array<std::uint8_t, 4> zero = {0, 0, 0, 0};
  const std::array<std::uint8_t, 4> ones = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(z85_encode(zero), "00000");
  EXPECT_EQ(z85_encode(ones), "%nSc0");  // 2^32-1 in base 85, most significant digit first
  // Z85 turns 4 bytes into 5 characters, so 3 bytes cannot be encoded, while no bytes at all give
  // an empty string, not nullopt.
  const std::array<std::uint8_t, 3> odd = {1, 2, 3};
  EXPECT_EQ(z85_encode(odd), std::nullopt);
  EXPECT_EQ(z85_encode(std::span<const std::uint8_t>{}), "");
}

TEST(BridgeKey, TwentyZ85CharactersAndFreshEachTime) {
  auto a = generate_bridge_key();
  auto b = generate_bridge_key();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 20u);
  // npos means that no character falls outside the alphabet.
  EXPECT_EQ(a->find_first_not_of(kZ85Alphabet), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace orvalis
