#pragma once

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace orvalis {

// Window and monitor facts in physical pixels (logical pixels times the
// integer scale factor), shaped as the window module replies with them.
nlohmann::json physical_position(int x, int y, int scale);
nlohmann::json physical_size(int width, int height, int scale);
// {name, position, size, workArea: {position, size}, scaleFactor}; null for
// no monitor.
nlohmann::json monitor_json(GdkMonitor* monitor);
// The monitor whose physical rectangle holds the physical point, or null.
GdkMonitor* monitor_at_physical_point(GdkDisplay* display, double x, double y);
// The pointer's position on the screen, logical pixels; false without a pointer.
bool pointer_position(GdkDisplay* display, int& x, int& y);

}  // namespace orvalis
