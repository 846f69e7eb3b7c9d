#pragma once

#include <cstdint>

#include "bridge/bridge_call.hpp"
#include "modules/resource_table.hpp"
#include "support/error.hpp"

namespace orvalis {

// An image held for a page: 8-bit RGBA, rows top to bottom, no padding.
class ImageResource final : public Resource {
 public:
  // The byte count must be exactly width * height * 4, and neither side 0.
  static Result<std::shared_ptr<ImageResource>> create(RawBytes rgba, std::uint32_t width, std::uint32_t height);

  std::string_view kind() const override { return "image"; }
  const RawBytes& rgba() const { return rgba_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  ImageResource(RawBytes rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}
  RawBytes rgba_;
  std::uint32_t width_;
  std::uint32_t height_;
};

}  // namespace orvalis
