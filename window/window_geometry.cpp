/*
 * Turns a window definition and the primary monitor, if known, into whole-pixel sizes, limits and
 * a position. The size is clamped first, because the physical size and the centred position derive
 * from it.
 */
#include "window/window_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace orvalis {

namespace {
std::optional<int> rounded(std::optional<double> v) {
  if (!v) return std::nullopt;
  return static_cast<int>(std::lround(*v));
}
}  // namespace

WindowPlacement compute_placement(const WindowDefinition& def, std::optional<MonitorInfo> primary) {
  WindowPlacement p;
  double width = def.width;
  double height = def.height;
  // Clamp into the limits; the minimum wins over a smaller maximum.
  if (def.max_width) width = std::min(width, *def.max_width);
  if (def.max_height) height = std::min(height, *def.max_height);
  if (def.min_width) width = std::max(width, *def.min_width);
  if (def.min_height) height = std::max(height, *def.min_height);
  p.width = static_cast<int>(std::lround(width));
  p.height = static_cast<int>(std::lround(height));
  p.min_width = rounded(def.min_width);
  p.min_height = rounded(def.min_height);
  p.max_width = rounded(def.max_width);
  p.max_height = rounded(def.max_height);

  // Without a monitor or a positive scale this is 1, so the divisions below never divide by zero.
  const int scale = primary && primary->scale > 0 ? primary->scale : 1;
  // Scaled before rounding: 100.4 at scale 2 gives 201, not 200.
  p.physical_width = static_cast<int>(std::lround(width * scale));
  p.physical_height = static_cast<int>(std::lround(height * scale));

  // One coordinate alone is ignored; both together win over centring.
  if (def.x && def.y) {
    p.position = LogicalPosition{static_cast<int>(std::lround(*def.x)), static_cast<int>(std::lround(*def.y))};
  } else if (def.center && primary) {
    // At scale 2, a 1920-wide monitor at x 0 and an 800-wide window give (3840 - 1600) / 2 = 1120,
    // so 560 logical.
    const int mon_x = primary->x * scale, mon_y = primary->y * scale;
    const int mon_w = primary->width * scale, mon_h = primary->height * scale;
    // Integer halves of the physical difference (remainder dropped), then
    // back to logical pixels.
    const int phys_x = (mon_w - p.physical_width) / 2 + mon_x;
    const int phys_y = (mon_h - p.physical_height) / 2 + mon_y;
    p.position = LogicalPosition{phys_x / scale, phys_y / scale};
  }
  return p;
}

}  // namespace orvalis
