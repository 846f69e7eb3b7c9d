/*
 * Turns what GDK reports about monitors and the pointer into JSON and lookups. GDK gives monitor
 * geometry in logical pixels, so each monitor's own scale factor is applied to its origin as well
 * as its size, and the hit test multiplies the same way as the JSON does. The pointer is the
 * exception: it stays logical, so a caller has to scale it before looking up a monitor with it.
 */
#include "modules/gdk_facts.hpp"

namespace orvalis {

nlohmann::json physical_position(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

nlohmann::json physical_size(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}

nlohmann::json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
      {"position", physical_position(geometry.x, geometry.y, scale)},
      {"size", physical_size(geometry.width, geometry.height, scale)},
      {"workArea",
       {{"position", physical_position(work.x, work.y, scale)},
        {"size", physical_size(work.width, work.height, scale)}}},
      {"scaleFactor", scale},
  };
}

// Right and bottom edges are exclusive: a monitor at 0 that is 1920 wide with scale 2 covers x
// from 0 up to, but not including, 3840. If physical rectangles overlap, the first in GDK's order
// wins.
GdkMonitor* monitor_at_physical_point(GdkDisplay* display, double x, double y) {
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    const double left = double(r.x) * scale, top = double(r.y) * scale;
    if (x >= left && y >= top && x < left + double(r.width) * scale && y < top + double(r.height) * scale)
      return monitor;
  }
  return nullptr;
}

bool pointer_position(GdkDisplay* display, int& x, int& y) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return true;
}

}  // namespace orvalis
