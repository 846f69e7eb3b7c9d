#pragma once

#include <optional>

#include "config/window_definition.hpp"

namespace orvalis {

// A monitor as the toolkit reports it: geometry in logical pixels and the
// integer scale factor (physical = logical × scale).
struct MonitorInfo {
  int x = 0, y = 0, width = 0, height = 0;
  int scale = 1;
};

struct LogicalPosition {
  int x = 0, y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct WindowPlacement {
  int width = 0, height = 0;  // inner size, logical pixels
  std::optional<int> min_width, min_height, max_width, max_height;
  int physical_width = 0, physical_height = 0;
  std::optional<LogicalPosition> position;  // none: the window manager places it
};

// Inner size, size hints and initial position of a window. A centred window
// with no position is centred on the primary monitor; without one it is left
// to the window manager.
WindowPlacement compute_placement(const WindowDefinition& def, std::optional<MonitorInfo> primary);

}  // namespace orvalis
