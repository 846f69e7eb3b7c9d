// Zoom keys and Ctrl+wheel in the real view, with the test build whose main
// window turns zoom hotkeys on and may call set_webview_zoom: the engine's
// zoom level follows the keys in 0.2 steps and stays within 0.2-10.
#include <gtest/gtest.h>

#include <cmath>

#include "harness/deadline.hpp"
#include "modules_fixture.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class ZoomKeys : public ModulesFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start(kTestGrantShellExecutable, {"--e2e-zoom-hotkeys"}));
    window_ = shell_window();
    ASSERT_NE(window_, 0u);
    ASSERT_TRUE(probe_->focus(window_));
    ASSERT_NEAR(level(), 1.0, 1e-9);
  }

  // The engine's zoom level of the page's view.
  double level() {
    const json value = ok("__e2e_zoom_level", json::object());
    return value.is_number() ? value.get<double>() : -1;
  }

  // Waits until the engine's level is `expected`; the level it has then.
  double reaches(double expected) {
    double now = -1;
    wait_until(
        10s, [&] { return std::abs((now = level()) - expected) < 1e-9; }, 20ms);
    return now;
  }

  // Keys tapped with Ctrl held.
  void with_ctrl(const std::string& key, int times = 1) {
    ASSERT_TRUE(probe_->hold_key("Control_L", true));
    for (int i = 0; i < times; ++i) ASSERT_TRUE(probe_->tap_key(key));
    ASSERT_TRUE(probe_->hold_key("Control_L", false));
  }

  // One wheel notch over the page with Ctrl held: X11 button 4 scrolls up, 5 down.
  void wheel_with_ctrl(unsigned button) {
    auto geometry = probe_->geometry(window_);
    ASSERT_TRUE(geometry);
    ASSERT_TRUE(probe_->hold_key("Control_L", true));
    ASSERT_TRUE(probe_->click(geometry->x + 300, geometry->y + 200, button));
    ASSERT_TRUE(probe_->hold_key("Control_L", false));
  }

  XWindowId window_ = 0;
};

TEST_F(ZoomKeys, KeysStepResetAndClampTheEnginesZoom) {
  with_ctrl("equal");
  EXPECT_NEAR(reaches(1.2), 1.2, 1e-9) << "Ctrl+=";
  with_ctrl("plus");
  EXPECT_NEAR(reaches(1.4), 1.4, 1e-9) << "Ctrl++";
  with_ctrl("minus", 3);
  EXPECT_NEAR(reaches(0.8), 0.8, 1e-9) << "Ctrl+- three times";
  with_ctrl("0");
  EXPECT_NEAR(reaches(1.0), 1.0, 1e-9) << "Ctrl+0";

  // Without Ctrl, or another key with it, nothing changes: the next Ctrl+=
  // is the first step from 1.
  ASSERT_TRUE(probe_->tap_key("equal"));
  with_ctrl("a");
  with_ctrl("equal");
  EXPECT_NEAR(reaches(1.2), 1.2, 1e-9) << "plain = or Ctrl+a changed the level";

  // Down to 0.2 and no lower; the next step up is from 0.2.
  with_ctrl("minus", 10);
  EXPECT_NEAR(reaches(0.2), 0.2, 1e-9);
  with_ctrl("equal");
  EXPECT_NEAR(reaches(0.4), 0.4, 1e-9) << "the level went below 0.2";

  // Up to 10 and no higher.
  with_ctrl("equal", 52);
  EXPECT_NEAR(reaches(10.0), 10.0, 1e-9);
  with_ctrl("minus");
  EXPECT_NEAR(reaches(9.8), 9.8, 1e-9) << "the level went above 10";
}

TEST_F(ZoomKeys, CtrlWheelZoomsInUpwardsAndOutDownwards) {
  wheel_with_ctrl(4);
  EXPECT_NEAR(reaches(1.2), 1.2, 1e-9) << "wheel up";
  wheel_with_ctrl(5);
  wheel_with_ctrl(5);
  EXPECT_NEAR(reaches(0.8), 0.8, 1e-9) << "wheel down twice";
  // A wheel without Ctrl only scrolls: the next Ctrl notch is one step from 0.8.
  auto geometry = probe_->geometry(window_);
  ASSERT_TRUE(geometry);
  ASSERT_TRUE(probe_->click(geometry->x + 300, geometry->y + 200, 4));
  wheel_with_ctrl(4);
  EXPECT_NEAR(reaches(1.0), 1.0, 1e-9) << "a plain wheel changed the level";
}

}  // namespace
}  // namespace orvalis::e2e
