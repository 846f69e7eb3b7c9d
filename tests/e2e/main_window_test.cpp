// The main window as the X server and a user see it: its size, place, hints,
// title, icon and class; its colour before and without a page; and a page's
// window.close() taking the web view but leaving the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness/build_paths.hpp"
#include "harness/shell_process.hpp"
#include "harness/standin_service.hpp"
#include "harness/x11_probe.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kShellBackground = 0x1E1B4B;
constexpr std::uint32_t kBoxColour = 0xFF0000;

X11Probe open_probe() {
  auto x = X11Probe::open();
  if (!x) throw std::runtime_error(x.error().message);
  return std::move(*x);
}

std::string hex(std::optional<std::uint32_t> pixel) {
  if (!pixel) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", *pixel);
  return text;
}

TEST(MainWindow, HasTheDefinedSizePlaceHintsTitleIconAndClass) {
  auto x = open_probe();
  auto shell = ShellProcess::launch();
  ASSERT_TRUE(shell) << shell.error().message;
  auto window = x.wait_for_window_of_pid(shell->pid(), 20s);
  ASSERT_TRUE(window) << window.error().message << "; " << shell->describe();

  // Centred on the 1920×1080 screen: ((1920-1200)/2, (1080-820)/2).
  std::optional<WindowGeometry> geometry;
  ASSERT_TRUE(wait_until(10s,
                         [&] {
                           geometry = x.geometry(*window);
                           return geometry && geometry->width == 1200 && geometry->height == 820 &&
                                  geometry->x == 360 && geometry->y == 130;
                         }))
      << "geometry "
      << (geometry ? std::to_string(geometry->width) + "x" + std::to_string(geometry->height) + "+" +
                         std::to_string(geometry->x) + "+" + std::to_string(geometry->y)
                   : "unknown");
  EXPECT_EQ(x.min_size(*window), std::make_pair(900, 640));
  EXPECT_EQ(x.title(*window), kProductName);

  auto wm_class = x.wm_class(*window);
  ASSERT_TRUE(wm_class);
  EXPECT_EQ(wm_class->instance, "tramonte-orvalis");
  EXPECT_EQ(wm_class->klass, "Tramonte-orvalis");

  auto icons = x.icons(*window);
  auto icon =
      std::find_if(icons.begin(), icons.end(), [](const WindowIcon& i) { return i.width == 32 && i.height == 32; });
  ASSERT_NE(icon, icons.end()) << icons.size() << " icons, none 32x32";
  EXPECT_EQ(icon->at(0, 0), 0xFF7B39EAu);
  EXPECT_EQ(icon->at(31, 0), 0xFF4D2B9Cu);
  EXPECT_EQ(icon->at(0, 31), 0xFF4D2B9Cu);
  EXPECT_EQ(icon->at(31, 31), 0xFF1F1C4Eu);
  EXPECT_TRUE(std::all_of(icon->argb.begin(), icon->argb.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; }))
      << "the icon must be opaque";

  ASSERT_TRUE(x.send_delete_window(*window));
  auto status = shell->wait_for_exit(15s);
  ASSERT_TRUE(status) << shell->describe();
  EXPECT_TRUE(status->exited_with(0)) << shell->describe();
}

// A page with no background of its own; the red box closes the page when clicked.
constexpr const char* kClosingPage =
    "<!doctype html><title>sin fondo</title>"
    "<style>html,body{margin:0}#box{position:fixed;left:0;top:0;width:200px;height:200px;background:#ff0000}</"
    "style>"
    "<div id=box onclick='window.close()'></div>";

TEST(MainWindow, IsNeverWhiteAndOutlivesItsWebView) {
  auto service = StandinService::start(kStandinPort);
  ASSERT_TRUE(service) << service.error().message;
  (*service)->route("/", StandinResponse::html(kClosingPage));

  auto x = open_probe();
  auto shell = ShellProcess::launch({.executable = kStandinShellExecutable});
  ASSERT_TRUE(shell) << shell.error().message;
  auto window = x.wait_for_window_of_pid(shell->pid(), 20s);
  ASSERT_TRUE(window) << window.error().message << "; " << shell->describe();

  // From the first map until the service page has painted, an empty area shows
  // the shell's colour, the start page or nothing yet (black), never white or grey.
  std::vector<std::uint32_t> seen;
  bool painted = wait_until(
      20s,
      [&] {
        auto empty = x.pixel(*window, 600, 600);
        auto box = x.pixel(*window, 100, 100);
        if (empty) seen.push_back(*empty);
        return empty == kShellBackground && box == kBoxColour;
      },
      5ms);
  ASSERT_TRUE(painted) << "last pixels " << hex(x.pixel(*window, 600, 600)) << " / "
                       << hex(x.pixel(*window, 100, 100)) << "; " << shell->describe();
  for (std::uint32_t p : seen) {
    const bool grey = (p >> 16) == ((p >> 8) & 0xFF) && (p >> 16) == (p & 0xFF);
    EXPECT_FALSE(grey && p != 0) << "saw " << hex(p);
  }

  auto geometry = x.geometry(*window);
  ASSERT_TRUE(geometry);
  ASSERT_TRUE(x.click(geometry->x + 100, geometry->y + 100, 1));
  // The view is gone when the box's area shows the window's own colour.
  ASSERT_TRUE(wait_until(10s, [&] { return x.pixel(*window, 100, 100) == kShellBackground; }))
      << "box area " << hex(x.pixel(*window, 100, 100)) << "; " << shell->describe();
  EXPECT_EQ(x.pixel(*window, 600, 600), kShellBackground);
  EXPECT_EQ(x.pixel(*window, 1199, 819), kShellBackground);
  EXPECT_FALSE(shell->poll()) << "window.close() ended the process; " << shell->describe();
  EXPECT_TRUE(x.is_mapped(*window));
  EXPECT_EQ(x.windows_of_pid(shell->pid()).size(), 1u);

  // The empty window still closes normally.
  ASSERT_TRUE(x.send_delete_window(*window));
  auto status = shell->wait_for_exit(15s);
  ASSERT_TRUE(status) << shell->describe();
  EXPECT_TRUE(status->exited_with(0)) << shell->describe();
}

}  // namespace
}  // namespace orvalis::e2e
