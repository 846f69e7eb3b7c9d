/*
 * Checks compute_placement, which turns a window definition and a monitor's rectangle and scale
 * into sizes, limits and a position. The monitors are made-up values, so no display is needed.
 */
#include "window/window_geometry.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(WindowGeometry, CentringTable) {
  struct Case {
    const char* what;
    MonitorInfo monitor;
    int phys_w, phys_h;
    LogicalPosition position;
  };
  // The scale multiplies the physical size but leaves the position alone: (1920 - 1200) / 2 = 360
  // and (1080 - 820) / 2 = 130 at scale 1 and 2. The monitor's origin is added, 1920 + 360 = 2280,
  // and a small monitor gives a negative position, (800 - 1200) / 2 = -200.
  const Case cases[] = {
      {"1920x1080 scale 1", {0, 0, 1920, 1080, 1}, 1200, 820, {360, 130}},
      {"odd remainder dropped", {0, 0, 1921, 1081, 1}, 1200, 820, {360, 130}},
      {"scale 2", {0, 0, 1920, 1080, 2}, 2400, 1640, {360, 130}},
      {"monitor offset", {1920, 200, 1920, 1080, 1}, 1200, 820, {2280, 330}},
      {"monitor smaller than the minimum", {0, 0, 800, 600, 1}, 1200, 820, {-200, -110}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = compute_placement(main_window_definition(), c.monitor);
    EXPECT_EQ(p.width, 1200);
    EXPECT_EQ(p.height, 820);
    EXPECT_EQ(p.physical_width, c.phys_w);
    EXPECT_EQ(p.physical_height, c.phys_h);
    ASSERT_TRUE(p.position);
    EXPECT_EQ(*p.position, c.position);
    EXPECT_EQ(p.min_width, 900);
    EXPECT_EQ(p.min_height, 640);
    EXPECT_FALSE(p.max_width || p.max_height);
  }
}

TEST(WindowGeometry, SizeIsClampedToTheMinimum) {
  WindowDefinition def = main_window_definition();
  def.width = 300;
  def.height = 200;
  auto p = compute_placement(def, MonitorInfo{0, 0, 1000, 700, 1});
  EXPECT_EQ(p.width, 900);
  EXPECT_EQ(p.height, 640);
  // Centred with the clamped size: (1000 - 900) / 2 = 50 and (700 - 640) / 2 = 30.
  EXPECT_EQ(*p.position, (LogicalPosition{50, 30}));
}

TEST(WindowGeometry, NoPrimaryMonitorOrNotCentredLeavesPlacementToTheWindowManager) {
  EXPECT_FALSE(compute_placement(main_window_definition(), std::nullopt).position);
  // A default definition is not centred, so it gets no position even though a monitor is known.
  WindowDefinition plain;
  auto p = compute_placement(plain, MonitorInfo{0, 0, 1920, 1080, 1});
  EXPECT_FALSE(p.position);
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 600);
  EXPECT_FALSE(p.min_width);
}

}  // namespace
}  // namespace orvalis
