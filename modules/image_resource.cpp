/*
 * Checks pixel data against its stated size before an ImageResource can exist. The constructor is
 * private, so code that reads an image can count on width * height * 4 bytes being there.
 */
#include "modules/image_resource.hpp"

#include <cstdint>
#include <string>

namespace orvalis {

Result<std::shared_ptr<ImageResource>> ImageResource::create(RawBytes rgba, std::uint32_t width,
                                                             std::uint32_t height) {
  if (width == 0 || height == 0)
    return fail("an image needs a width and a height of at least 1 (got " + std::to_string(width) + " x " +
                std::to_string(height) + ")");
  // width * height fits 64 bits; times 4 may not, and then no buffer matches.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const bool fits = pixels <= UINT64_MAX / 4;
  const std::uint64_t expected = fits ? pixels * 4 : 0;
  if (!fits || rgba.size() != expected)
    return fail("RGBA data of " + std::to_string(rgba.size()) + " bytes does not match a " + std::to_string(width) +
                " x " + std::to_string(height) + " image" +
                (fits ? " (" + std::to_string(expected) + " bytes expected)" : std::string()));
  return std::shared_ptr<ImageResource>(new ImageResource(std::move(rgba), width, height));
}

}  // namespace orvalis
