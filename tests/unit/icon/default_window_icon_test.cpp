/*
 * Checks the built-in window icon pixel by pixel: its size and storage, the diagonal gradient
 * behind it and the white ring drawn on top. pixel() reads one RGBA value, in_central_area() marks
 * where strokes may lie, and near_white() tells stroke from gradient. The gradient test skips the
 * central area and the monogram test looks for white pixels, so together they cover the whole
 * image.
 */
#include "content/default_window_icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>

namespace orvalis {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

// Rows follow each other without padding, four bytes per pixel: (31, 31) in a 32-pixel-wide icon
// starts at (31 * 32 + 31) * 4 = 4092, the last pixel of 4096 bytes. Coordinates are not checked.
Rgba pixel(const IconImage& icon, std::uint32_t x, std::uint32_t y) {
  const auto* p = &icon.rgba[(y * icon.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The monogram's strokes stay inside the central 12 x 13 pixels, with one
// pixel of anti-aliased edge above and below.
bool in_central_area(std::uint32_t x, std::uint32_t y) { return x >= 10 && x <= 21 && y >= 9 && y <= 22; }

// Alpha is ignored. The 224 threshold lets slightly blended edge pixels count as white.
bool near_white(const Rgba& p) { return p[0] >= 224 && p[1] >= 224 && p[2] >= 224; }

TEST(DefaultWindowIcon, IsThirtyTwoSquareRgbaBorrowedFromStaticData) {
  const IconImage icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  EXPECT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba.size(), std::size_t{icon.width} * icon.height * 4);
  EXPECT_EQ(default_window_icon().rgba.data(), icon.rgba.data()) << "pixels must not be copied per call";
}

TEST(DefaultWindowIcon, CornerPixelsAreTheExactGradientColours) {
  const IconImage icon = default_window_icon();
  struct Case {
    std::uint32_t x, y;
    Rgba expected;
  };
  // The top-right and bottom-left corners share one colour because both have column plus row equal
  // to 31.
  const Case cases[] = {
      {0, 0, {123, 57, 234, 255}},
      {31, 0, {77, 43, 156, 255}},
      {0, 31, {77, 43, 156, 255}},
      {31, 31, {31, 28, 78, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pixel(icon, c.x, c.y), c.expected) << "pixel (" << c.x << ", " << c.y << ")";
  }
}

TEST(DefaultWindowIcon, EveryPixelIsOpaque) {
  const IconImage icon = default_window_icon();
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    for (std::uint32_t x = 0; x < icon.width; ++x) {
      ASSERT_EQ(pixel(icon, x, y)[3], 255) << "pixel (" << x << ", " << y << ")";
    }
  }
}

TEST(DefaultWindowIcon, BackgroundDependsOnlyOnColumnPlusRowAndDarkensAlongTheDiagonal) {
  const IconImage icon = default_window_icon();
  std::map<std::uint32_t, Rgba> by_sum;
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    for (std::uint32_t x = 0; x < icon.width; ++x) {
      if (in_central_area(x, y)) continue;
      // The first pixel of each sum sets the reference, and try_emplace leaves it in place for
      // later ones, so each further pixel is compared with that first one.
      const auto [it, inserted] = by_sum.try_emplace(x + y, pixel(icon, x, y));
      EXPECT_EQ(it->second, pixel(icon, x, y))
          << "pixel (" << x << ", " << y << ") differs from others of sum " << x + y;
    }
  }
  // Sums run from 0 to 31 + 31 = 62. The border pixels alone reach each of them, so skipping the
  // centre loses none.
  ASSERT_EQ(by_sum.size(), 63u);
  // The map is ordered by sum, so neighbours in it are successive diagonals. Equal values are
  // allowed, as rounding may leave a channel unchanged for a step.
  for (auto it = std::next(by_sum.begin()); it != by_sum.end(); ++it) {
    const Rgba& before = std::prev(it)->second;
    for (int c = 0; c < 3; ++c) EXPECT_LE(it->second[c], before[c]) << "sum " << it->first << " channel " << c;
    EXPECT_FALSE(near_white(it->second));
  }
}

TEST(DefaultWindowIcon, WhiteMonogramIsCentredWithAnOpenCounter) {
  const IconImage icon = default_window_icon();
  // The minima start beyond the last column and row, so with no white pixel at all min + max would
  // be 32 and the centring checks would fail.
  std::uint32_t count = 0, min_x = 32, max_x = 0, min_y = 32, max_y = 0;
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    for (std::uint32_t x = 0; x < icon.width; ++x) {
      if (!near_white(pixel(icon, x, y))) continue;
      EXPECT_TRUE(in_central_area(x, y)) << "near-white pixel outside the monogram at (" << x << ", " << y << ")";
      ++count;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  }
  EXPECT_GE(count, 40u) << "the heavy strokes should give many white pixels";
  // Columns 0 to 31 have their middle at 15.5, so a centred shape has ends that add up to 31, as
  // 10 and 21 do.
  EXPECT_EQ(min_x + max_x, 31u) << "not centred horizontally";
  EXPECT_EQ(min_y + max_y, 31u) << "not centred vertically";
  EXPECT_GE(max_x - min_x + 1, 10u);
  // Ends adding up to 31 always span an even number of rows, so in effect at least 12 are needed,
  // for example 10 to 21.
  EXPECT_GE(max_y - min_y + 1, 11u);
  // The letter is a ring, not a disc: the middle shows the gradient.
  for (const auto& [x, y] : {std::pair{15u, 15u}, {16u, 16u}, {15u, 16u}, {16u, 15u}}) {
    // These four pixels surround the exact centre of the icon.
    EXPECT_FALSE(near_white(pixel(icon, x, y))) << "counter closed at (" << x << ", " << y << ")";
  }
  // The strokes are solid white, not just a faint edge.
  for (const auto& [x, y] : {std::pair{11u, 15u}, {20u, 16u}, {15u, 10u}, {16u, 21u}}) {
    // One point on each side of the ring: left, right, top and bottom. Here the colour must be
    // exact, not just above the threshold.
    EXPECT_EQ(pixel(icon, x, y), (Rgba{255, 255, 255, 255})) << "stroke at (" << x << ", " << y << ")";
  }
}

}  // namespace
}  // namespace orvalis
