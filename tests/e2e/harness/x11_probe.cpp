/*
 * Inspects and drives windows on an X display through Xlib, seen from outside the program under
 * test. Lookups walk the window tree from the root and read properties through two helpers, and
 * the wait functions repeat those lookups until they succeed or the budget runs out. Since windows
 * can vanish between two calls, X errors are swallowed and show up as empty results or false. Fake
 * input goes through the XTEST extension and is compiled in only with SHELL_E2E_HAVE_XTEST;
 * otherwise those methods return an error.
 */
#include "harness/x11_probe.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef SHELL_E2E_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

#include <string>
#include <utility>

namespace orvalis::e2e {
namespace {

// Windows come and go under the probe's feet; a BadWindow must not end the test.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// display_ is kept as an untyped pointer; this is the cast back for Xlib calls.
Display* dpy(void* d) { return static_cast<Display*>(d); }

// Reads a whole property as 32-bit items (Xlib hands format-32 data as longs).
std::optional<std::vector<unsigned long>> read_cardinals(Display* d, Window w, Atom property, Atom type) {
  std::vector<unsigned long> out;
  long offset = 0;
  while (true) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, offset, 1 << 16, False, type, &actual_type, &actual_format, &count,
                           &after, &data) != Success) {
      return std::nullopt;
    }
    // A missing property is no Xlib failure: the call succeeds with actual_type None and is caught
    // here. If the property changes between two rounds, the items gathered so far are returned.
    if (actual_type != type || actual_format != 32) {
      if (data) XFree(data);
      return out.empty() ? std::nullopt : std::optional(out);
    }
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.insert(out.end(), items, items + count);
    XFree(data);
    if (after == 0) return out;
    offset += static_cast<long>(count);
  }
}

// Reads 8-bit text in a single request of at most 65536 * 4 = 262144 bytes. Returns nullopt if the
// property is absent or has another type.
std::optional<std::string> read_text(Display* d, Window w, Atom property, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual_type, &actual_format, &count, &after,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::string> out;
  if (actual_type == type && actual_format == 8 && data) {
    // Passing the count keeps embedded NULs, which wm_class() needs to split its two strings.
    out = std::string(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

Result<X11Probe> X11Probe::open() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return fail("cannot open X display (is DISPLAY set?)");
  // Xlib's default handler exits the process on an error. The handler is global to the process, so
  // it covers other displays opened there too.
  XSetErrorHandler(ignore_x_error);
  return X11Probe(d);
}

// Emptying the source leaves one owner, so the connection is closed once.
X11Probe::X11Probe(X11Probe&& other) noexcept : display_(std::exchange(other.display_, nullptr)) {}

X11Probe::~X11Probe() {
  if (display_) XCloseDisplay(dpy(display_));
}

XWindowId X11Probe::root() const { return DefaultRootWindow(dpy(display_)); }

// False makes the server create the atom if it does not exist yet, so a name nobody has used still
// gives a valid atom.
unsigned long X11Probe::atom(const char* name) { return XInternAtom(dpy(display_), name, False); }

// Lists client windows whether mapped or not. A child of the root that carries client properties
// is taken itself; otherwise its direct children are searched for WM_CLASS, which finds clients
// that a window manager has put inside a frame. Deeper levels are not searched.
std::vector<XWindowId> X11Probe::top_level_windows() {
  Display* d = dpy(display_);
  std::vector<XWindowId> out;
  Atom wm_state = atom("WM_STATE");
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root(), &root_return, &parent, &children, &count)) return out;
  for (unsigned int i = 0; i < count; ++i) {
    Window w = children[i];
    // A client carries WM_NAME or WM_CLASS; a frame holds the client one level down.
    if (read_text(d, w, XA_WM_CLASS, XA_STRING) || read_text(d, w, XA_WM_NAME, XA_STRING) ||
        read_text(d, w, wm_state, wm_state)) {
      out.push_back(w);
      continue;
    }
    Window* inner = nullptr;
    unsigned int inner_count = 0;
    if (XQueryTree(d, w, &root_return, &parent, &inner, &inner_count)) {
      for (unsigned int j = 0; j < inner_count; ++j) {
        if (read_text(d, inner[j], XA_WM_CLASS, XA_STRING)) out.push_back(inner[j]);
      }
      if (inner) XFree(inner);
    }
  }
  if (children) XFree(children);
  return out;
}

std::vector<XWindowId> X11Probe::windows_of_pid(pid_t wanted) {
  std::vector<XWindowId> out;
  for (XWindowId w : top_level_windows()) {
    // A window without _NET_WM_PID gives nullopt, which equals no pid, so it is skipped.
    if (pid(w) == wanted && is_mapped(w)) out.push_back(w);
  }
  return out;
}

// The title must match in full; windows without a title never match.
std::vector<XWindowId> X11Probe::windows_titled(const std::string& wanted) {
  std::vector<XWindowId> out;
  for (XWindowId w : top_level_windows()) {
    if (title(w) == wanted && is_mapped(w)) out.push_back(w);
  }
  return out;
}

// Returns the first match in tree order when the process has several windows, and an error once
// the budget is spent.
Result<XWindowId> X11Probe::wait_for_window_of_pid(pid_t wanted, Clock::duration budget) {
  XWindowId found = 0;
  bool ok = wait_until(budget, [&] {
    for (XWindowId w : windows_of_pid(wanted)) {
      // Each is_mapped() asks the server again, so a window that was hidden after the listing is
      // passed over.
      if (is_mapped(w)) {
        found = w;
        return true;
      }
    }
    return false;
  });
  if (!ok) return fail("no mapped window with _NET_WM_PID " + std::to_string(wanted) + " appeared");
  return found;
}

Result<XWindowId> X11Probe::wait_for_window_titled(const std::string& wanted, Clock::duration budget) {
  XWindowId found = 0;
  bool ok = wait_until(budget, [&] {
    for (XWindowId w : windows_titled(wanted)) {
      if (is_mapped(w)) {
        found = w;
        return true;
      }
    }
    return false;
  });
  if (!ok) return fail("no mapped window titled \"" + wanted + "\" appeared");
  return found;
}

bool X11Probe::wait_mapped(XWindowId window, Clock::duration budget) {
  return wait_until(budget, [&] { return is_mapped(window); });
}

// A window that is merely hidden counts as gone as well, not just a destroyed one.
bool X11Probe::wait_gone(XWindowId window, Clock::duration budget) {
  return wait_until(budget, [&] { return !exists(window) || !is_mapped(window); });
}

bool X11Probe::exists(XWindowId window) {
  XWindowAttributes attrs;
  return XGetWindowAttributes(dpy(display_), window, &attrs) != 0;
}

bool X11Probe::is_mapped(XWindowId window) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy(display_), window, &attrs)) return false;
  // IsViewable demands that all ancestors are mapped too, so a client inside a hidden frame does
  // not count as mapped.
  return attrs.map_state == IsViewable;
}

std::optional<std::string> X11Probe::title(XWindowId window) {
  Display* d = dpy(display_);
  // The UTF-8 name is preferred; the older WM_NAME is read only when it is missing, and only if it
  // has type STRING.
  if (auto name = read_text(d, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"))) return name;
  return read_text(d, window, XA_WM_NAME, XA_STRING);
}

// The client sets this property itself, so a window may well have none.
std::optional<pid_t> X11Probe::pid(XWindowId window) {
  auto values = read_cardinals(dpy(display_), window, atom("_NET_WM_PID"), XA_CARDINAL);
  if (!values || values->empty()) return std::nullopt;
  return static_cast<pid_t>(values->front());
}

std::optional<WmClass> X11Probe::wm_class(XWindowId window) {
  auto raw = read_text(dpy(display_), window, XA_WM_CLASS, XA_STRING);
  if (!raw) return std::nullopt;
  // Two NUL-terminated strings: instance, then class.
  WmClass out;
  // "app\0App\0" splits into instance "app" and klass "App". Without a NUL the whole text becomes
  // the instance and klass stays empty.
  size_t split = raw->find('\0');
  out.instance = raw->substr(0, split);
  if (split != std::string::npos) {
    std::string rest = raw->substr(split + 1);
    out.klass = rest.substr(0, rest.find('\0'));
  }
  return out;
}

std::optional<WindowGeometry> X11Probe::geometry(XWindowId window) {
  Display* d = dpy(display_);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(d, window, &attrs)) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // The x and y in attrs are relative to the parent, which may be a frame. Translating the
  // window's own origin gives root coordinates: a client at (4, 24) in a borderless frame at (100,
  // 50) is reported at (104, 74).
  if (!XTranslateCoordinates(d, window, root(), 0, 0, &x, &y, &child)) return std::nullopt;
  return WindowGeometry{x, y, attrs.width, attrs.height};
}

std::optional<std::pair<int, int>> X11Probe::min_size(XWindowId window) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(dpy(display_), window, &hints, &supplied)) return std::nullopt;
  // The minimum fields mean something only when the client has set this flag.
  if (!(hints.flags & PMinSize)) return std::nullopt;
  return std::pair{hints.min_width, hints.min_height};
}

// The property is a run of icons, each a width, a height and then width * height pixels. A 2x2
// icon at index 0 has its pixels at 2 to 5, and the next icon starts at 6.
std::vector<WindowIcon> X11Probe::icons(XWindowId window) {
  std::vector<WindowIcon> out;
  auto values = read_cardinals(dpy(display_), window, atom("_NET_WM_ICON"), XA_CARDINAL);
  if (!values) return out;
  size_t at = 0;
  while (at + 2 <= values->size()) {
    WindowIcon icon;
    icon.width = static_cast<int>((*values)[at]);
    icon.height = static_cast<int>((*values)[at + 1]);
    size_t n = static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height);
    at += 2;
    // An impossible size or a truncated last icon ends the parse; the complete icons before it are
    // kept. The size test also guards the reads below.
    if (icon.width <= 0 || icon.height <= 0 || at + n > values->size()) break;
    for (size_t i = 0; i < n; ++i) icon.argb.push_back(static_cast<std::uint32_t>((*values)[at + i]));
    at += n;
    out.push_back(std::move(icon));
  }
  return out;
}

std::optional<std::uint32_t> X11Probe::pixel(XWindowId window, int x, int y) {
  Display* d = dpy(display_);
  // The server refuses a window that is not viewable or a point outside it; with errors ignored,
  // that arrives here as a null image.
  XImage* image = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  unsigned long value = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // Xvfb at depth 24 is TrueColor with 8-bit channels at 0xRRGGBB.
  return static_cast<std::uint32_t>(value & 0xFFFFFF);
}

// Fetches the area in one request and returns it row by row: the pixel at (column, row) has index
// row * width + column, so (3, 2) in a 10-wide area is 23. Like pixel(), it gives nullopt when the
// server refuses the area.
std::optional<PixelArea> X11Probe::pixels(XWindowId window, int x, int y, int width, int height) {
  // Must come before the casts below, which would turn a negative size into a huge unsigned one.
  if (width <= 0 || height <= 0) return std::nullopt;
  Display* d = dpy(display_);
  XImage* image =
      XGetImage(d, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  PixelArea area{width, height, {}};
  area.rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      area.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
  XDestroyImage(image);
  return area;
}

std::optional<std::string> X11Probe::window_type(XWindowId window) {
  Display* d = dpy(display_);
  auto types = read_cardinals(d, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
  if (!types || types->empty()) return std::nullopt;
  // A client lists its types in order of preference, so the first one is reported, by atom name.
  char* name = XGetAtomName(d, static_cast<Atom>(types->front()));
  if (name == nullptr) return std::nullopt;
  std::string out = name;
  XFree(name);
  return out;
}

std::optional<XWindowId> X11Probe::transient_for(XWindowId window) {
  Window owner = 0;
  // Zero is no window, so it is treated like a missing hint.
  if (!XGetTransientForHint(dpy(display_), window, &owner) || owner == 0) return std::nullopt;
  return owner;
}

Result<void> X11Probe::focus(XWindowId window) {
  Display* d = dpy(display_);
  // The server rejects focus on a window that is not viewable, and the error handler would hide
  // that, so it is checked first.
  if (!is_mapped(window)) return fail("the window to focus is not mapped");
  XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
  // XSync waits until the server has handled the request. It does not show that the window kept
  // the focus.
  XSync(d, False);
  return {};
}

// Asks the client to close the window, as a window manager's close button does. The client decides
// whether to comply, so success means only that the message was sent; wait_gone() tells the
// outcome.
Result<void> X11Probe::send_delete_window(XWindowId window) {
  Display* d = dpy(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(d, window, False, NoEventMask, &event)) return fail("XSendEvent failed");
  XSync(d, False);
  return {};
}

Result<void> X11Probe::click(int root_x, int root_y, unsigned button) {
#ifdef SHELL_E2E_HAVE_XTEST
  Display* d = dpy(display_);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    return fail("the X server has no XTEST extension");
  }
  // The pointer moves first, since button events land wherever it is; -1 means the screen it is
  // already on.
  XTestFakeMotionEvent(d, -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
  return {};
#else
  (void)root_x;
  (void)root_y;
  (void)button;
  return fail("built without libXtst: pointer events cannot be faked");
#endif
}

Result<void> X11Probe::move_pointer(int root_x, int root_y) {
#ifdef SHELL_E2E_HAVE_XTEST
  Display* d = dpy(display_);
  XTestFakeMotionEvent(d, -1, root_x, root_y, CurrentTime);
  XSync(d, False);
  return {};
#else
  (void)root_x;
  (void)root_y;
  return fail("built without libXtst: pointer events cannot be faked");
#endif
}

// Sends only one half of a click, so a drag can be built with move_pointer() in between. A press
// needs a later call with down false, or the button stays held.
Result<void> X11Probe::press(unsigned button, bool down) {
#ifdef SHELL_E2E_HAVE_XTEST
  Display* d = dpy(display_);
  XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
  XSync(d, False);
  return {};
#else
  (void)button;
  (void)down;
  return fail("built without libXtst: pointer events cannot be faked");
#endif
}

#ifdef SHELL_E2E_HAVE_XTEST
namespace {

Result<void> tap_keysym(Display* d, KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(d, keysym);
  if (code == 0) return fail("no key on this keyboard gives keysym " + std::to_string(keysym));
  // Shift is needed when the keysym sits on the key's second level only. "A" shares a key with "a"
  // on a usual layout: level 0 gives "a", level 1 gives "A", so Shift is held around the tap; for
  // "a" it is not.
  const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != keysym && XkbKeycodeToKeysym(d, code, 0, 1) == keysym;
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
  XSync(d, False);
  return {};
}

}  // namespace
#endif

Result<void> X11Probe::tap_key(const std::string& keysym_name) {
#ifdef SHELL_E2E_HAVE_XTEST
  // Takes X keysym names such as "Return" or "a", not arbitrary text.
  const KeySym keysym = XStringToKeysym(keysym_name.c_str());
  if (keysym == NoSymbol) return fail("unknown keysym " + keysym_name);
  return tap_keysym(dpy(display_), keysym);
#else
  (void)keysym_name;
  return fail("built without libXtst: key events cannot be faked");
#endif
}

// Presses or releases one key and leaves it in that state, so modifiers can be held across other
// calls; the caller has to release it. Unlike tap_key() it adds no Shift, so "A" acts on the same
// physical key as "a".
Result<void> X11Probe::hold_key(const std::string& keysym_name, bool down) {
#ifdef SHELL_E2E_HAVE_XTEST
  Display* d = dpy(display_);
  const KeySym keysym = XStringToKeysym(keysym_name.c_str());
  if (keysym == NoSymbol) return fail("unknown keysym " + keysym_name);
  const KeyCode code = XKeysymToKeycode(d, keysym);
  if (code == 0) return fail("no key on this keyboard gives keysym " + keysym_name);
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  XSync(d, False);
  return {};
#else
  (void)keysym_name;
  (void)down;
  return fail("built without libXtst: key events cannot be faked");
#endif
}

Result<void> X11Probe::type_text(const std::string& text) {
#ifdef SHELL_E2E_HAVE_XTEST
  for (unsigned char ch : text) {
    // Characters are checked as they are reached, so "ab\n" types a and b before the error is
    // returned. The bytes of non-ASCII UTF-8 characters lie above 0x7e and are refused too.
    if (ch < 0x20 || ch > 0x7e) return fail("type_text types printable ASCII only");
    // Printable ASCII keysyms are the characters' own codes.
    if (auto typed = tap_keysym(dpy(display_), static_cast<KeySym>(ch)); !typed) return typed;
  }
  return {};
#else
  (void)text;
  return fail("built without libXtst: key events cannot be faked");
#endif
}

}  // namespace orvalis::e2e
