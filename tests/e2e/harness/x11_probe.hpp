#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/deadline.hpp"
#include "support/error.hpp"

namespace orvalis::e2e {

using XWindowId = unsigned long;

struct WindowGeometry {
  int x = 0;  // absolute position of the inner (client) area on the root window
  int y = 0;
  int width = 0;  // inner size
  int height = 0;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // row-major, 0xAARRGGBB

  std::uint32_t at(int x, int y) const { return argb.at(static_cast<size_t>(y * width + x)); }
};

// A rectangle of the screen as 0xRRGGBB, row-major.
struct PixelArea {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;

  std::uint32_t at(int x, int y) const { return rgb.at(static_cast<size_t>(y * width + x)); }
};

struct WmClass {
  std::string instance;
  std::string klass;
};

// A small X11 client for reading what the window manager would see: our own
// display connection, with X errors from vanished windows absorbed.
class X11Probe {
 public:
  // Opens $DISPLAY.
  static Result<X11Probe> open();
  X11Probe(X11Probe&& other) noexcept;
  X11Probe& operator=(X11Probe&&) = delete;
  X11Probe(const X11Probe&) = delete;
  ~X11Probe();

  XWindowId root() const;
  // Top-level client windows: the root's children, and their children when a
  // window manager has reparented them into frames.
  std::vector<XWindowId> top_level_windows();
  // Mapped top-level windows only: toolkits keep unmapped helper windows too.
  std::vector<XWindowId> windows_of_pid(pid_t pid);
  std::vector<XWindowId> windows_titled(const std::string& title);
  // Waits until a window of `pid` (or with `title`) exists and is mapped.
  Result<XWindowId> wait_for_window_of_pid(pid_t pid, Clock::duration budget);
  Result<XWindowId> wait_for_window_titled(const std::string& title, Clock::duration budget);
  bool wait_mapped(XWindowId window, Clock::duration budget);
  bool wait_gone(XWindowId window, Clock::duration budget);

  bool exists(XWindowId window);
  bool is_mapped(XWindowId window);
  std::optional<std::string> title(XWindowId window);  // _NET_WM_NAME, else WM_NAME
  std::optional<pid_t> pid(XWindowId window);          // _NET_WM_PID
  std::optional<WmClass> wm_class(XWindowId window);
  std::optional<WindowGeometry> geometry(XWindowId window);
  // WM_NORMAL_HINTS minimum size, if the client set one.
  std::optional<std::pair<int, int>> min_size(XWindowId window);
  // Every image in _NET_WM_ICON, in the order the client listed them.
  std::vector<WindowIcon> icons(XWindowId window);
  // 0xRRGGBB of one pixel, relative to `window` (use root() for the screen).
  std::optional<std::uint32_t> pixel(XWindowId window, int x, int y);
  // A rectangle relative to `window` in one request; nullopt when it is not on screen.
  std::optional<PixelArea> pixels(XWindowId window, int x, int y, int width, int height);
  // The first atom of _NET_WM_WINDOW_TYPE ("_NET_WM_WINDOW_TYPE_DIALOG"), if set.
  std::optional<std::string> window_type(XWindowId window);
  // WM_TRANSIENT_FOR: the window a dialog belongs to.
  std::optional<XWindowId> transient_for(XWindowId window);

  // Gives `window` the keyboard focus, as a window manager does on a click.
  Result<void> focus(XWindowId window);
  // Asks the client to close, as a window manager does: WM_PROTOCOLS/WM_DELETE_WINDOW.
  Result<void> send_delete_window(XWindowId window);
  // Moves the pointer to root coordinates and presses and releases `button` (XTest).
  Result<void> click(int root_x, int root_y, unsigned button);
  // The parts of a drag (XTest): the pointer to root coordinates; one button down or up.
  Result<void> move_pointer(int root_x, int root_y);
  Result<void> press(unsigned button, bool down);
  // Taps a key by its keysym name ("Return", "Escape", "Tab"), to whichever
  // window has the focus (XTest).
  Result<void> tap_key(const std::string& keysym_name);
  // Holds a key down or lets it go ("Control_L" around other keys or clicks).
  Result<void> hold_key(const std::string& keysym_name, bool down);
  // Types printable ASCII text key by key, with Shift where the layout needs it.
  Result<void> type_text(const std::string& text);

 private:
  explicit X11Probe(void* display) : display_(display) {}
  unsigned long atom(const char* name);

  void* display_;  // Display*, kept opaque so users need no Xlib headers
};

}  // namespace orvalis::e2e
