#pragma once

#include <cstdint>
#include <span>

namespace orvalis {

// An RGBA image borrowed from static data: 8 bits per channel in the order
// red, green, blue, alpha, not premultiplied, rows top to bottom and packed
// (row stride width * 4). Invariant: rgba.size() == width * height * 4.
struct IconImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The icon a window gets when its definition names none: the white monogram
// "O" on the start page's gradient, 32 x 32, opaque. Drawn at build time and
// compiled in; the pixels live as long as the program.
IconImage default_window_icon();

}  // namespace orvalis
