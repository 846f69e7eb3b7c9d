/*
 * Checks that ImageResource::create() accepts pixel data only if its length is exactly width *
 * height * 4 and both sides are at least 1.
 */
#include "modules/image_resource.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(ImageResource, ByteCountMustMatchTheSize) {
  struct Case {
    std::size_t bytes;
    std::uint32_t width, height;
    std::string error;  // empty: accepted
  };
  // Zero sizes need a rule of their own, since 0 bytes would match 0 x 0. In the last row,
  // 2147483648 * 2147483648 * 4 is 2^64, which would wrap to 0 in 64 bits; the message then states
  // no expected byte count.
  const Case cases[] = {
      {4, 1, 1, ""},
      {2 * 3 * 4, 2, 3, ""},
      {0, 0, 0, "an image needs a width and a height of at least 1 (got 0 x 0)"},
      {0, 0, 5, "an image needs a width and a height of at least 1 (got 0 x 5)"},
      {3, 1, 1, "RGBA data of 3 bytes does not match a 1 x 1 image (4 bytes expected)"},
      {5, 1, 1, "RGBA data of 5 bytes does not match a 1 x 1 image (4 bytes expected)"},
      {24, 3, 2 + 1, "RGBA data of 24 bytes does not match a 3 x 3 image (36 bytes expected)"},
      // Sizes whose byte count overflows: no buffer can match, and nothing wraps around to a match.
      {0, 0xFFFFFFFFu, 0xFFFFFFFFu, "RGBA data of 0 bytes does not match a 4294967295 x 4294967295 image"},
      {16, 0x80000000u, 0x80000000u, "RGBA data of 16 bytes does not match a 2147483648 x 2147483648 image"},
  };
  for (const auto& c : cases) {
    // Parentheses matter here: they ask for c.bytes copies of the value 7, while braces would make
    // a two-byte list.
    auto image = ImageResource::create(RawBytes(c.bytes, 7), c.width, c.height);
    if (c.error.empty()) {
      ASSERT_TRUE(image) << image.error().message;
      EXPECT_EQ((*image)->width(), c.width);
      EXPECT_EQ((*image)->rgba().size(), c.bytes);
    } else {
      ASSERT_FALSE(image);
      EXPECT_EQ(image.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace orvalis
