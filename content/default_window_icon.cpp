#include "content/default_window_icon.hpp"

#include <array>

namespace orvalis {

namespace generated {
// Defined in the source that tools/icon_drawer writes into the build directory.
extern const std::uint32_t kDefaultWindowIconSize;
extern const std::array<std::uint8_t, 32 * 32 * 4> kDefaultWindowIconRgba;
}  // namespace generated

IconImage default_window_icon() {
  return IconImage{generated::kDefaultWindowIconRgba, generated::kDefaultWindowIconSize,
                   generated::kDefaultWindowIconSize};
}

}  // namespace orvalis
