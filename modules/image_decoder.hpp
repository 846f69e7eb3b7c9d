#pragma once

#include <memory>
#include <span>
#include <string>

#include "modules/image_resource.hpp"

namespace orvalis {

// Decodes an image file's bytes (any format gdk-pixbuf reads) to RGBA.
Result<std::shared_ptr<ImageResource>> decode_image_bytes(std::span<const std::uint8_t> bytes);
// Reads and decodes the regular file at `path`.
Result<std::shared_ptr<ImageResource>> decode_image_file(const std::string& path);

}  // namespace orvalis
