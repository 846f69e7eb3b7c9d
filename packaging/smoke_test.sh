#!/bin/bash
# Package smoke test: build the .deb from a configured and built tree, unpack
# it into a scratch root, check that every file sits where the desktop looks
# for it, then start the unpacked binary on a virtual display and wait for
# its window.
#
#   smoke_test.sh <cpack> <build-dir> <package> <version> <app-id> <title> <wm-class> <icon-size>...
#
# Exit codes: 0 pass, 1 fail, 77 a required tool is missing (test skipped).
set -u

window_deadline=${SMOKE_WINDOW_DEADLINE:-90}
exit_deadline=${SMOKE_EXIT_DEADLINE:-30}

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
note() { echo "-- $*"; }

# Sends WM_DELETE_WINDOW to a window, as a window manager's close button does.
send_delete_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.xclient.data[1] = 0  # CurrentTime
if not x.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("XSendEvent failed")
x.XFlush(display)
x.XCloseDisplay(display)
PY
}

# Second stage, run inside the virtual display and session bus.
if [ "${1:-}" = "--on-display" ]; then
  binary=$2 title=$3 wm_class=$4
  "$binary" >"$SMOKE_WORK/app.log" 2>&1 &
  pid=$!
  window=""
  end=$((SECONDS + window_deadline))
  while [ $SECONDS -lt $end ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      echo "application log:" >&2; cat "$SMOKE_WORK/app.log" >&2
      fail "the installed binary exited with status $status before showing a window"
    fi
    window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.2
  done
  if [ -z "$window" ]; then
    kill "$pid" 2>/dev/null
    echo "application log:" >&2; cat "$SMOKE_WORK/app.log" >&2
    fail "no visible window titled '$title' within ${window_deadline}s"
  fi
  note "window $window is mapped"

  class=$(xprop -id "$window" WM_CLASS)
  note "$class"
  case "$class" in
    *", \"$wm_class\"") ;;
    *) kill "$pid" 2>/dev/null; fail "WM_CLASS of the window is not '$wm_class' (StartupWMClass)" ;;
  esac

  if ! command -v python3 >/dev/null 2>&1; then
    note "python3 is absent: ending the process instead of closing its window"
    kill "$pid"
    wait "$pid"
    exit 0
  fi
  send_delete_window "$window" || { kill "$pid"; fail "could not send WM_DELETE_WINDOW"; }
  end=$((SECONDS + exit_deadline))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    fail "the application did not exit within ${exit_deadline}s of its window being closed"
  fi
  wait "$pid"
  status=$?
  [ $status -eq 0 ] || { cat "$SMOKE_WORK/app.log" >&2; fail "the application exited with status $status after its window was closed"; }
  note "window closed, application exited with status 0"
  exit 0
fi

[ $# -ge 8 ] || { echo "usage: $0 <cpack> <build-dir> <package> <version> <app-id> <title> <wm-class> <icon-size>..." >&2; exit 2; }
cpack=$1 build_dir=$2 package=$3 version=$4 app_id=$5 title=$6 wm_class=$7
shift 7
icon_sizes=("$@")

for tool in dpkg-deb dpkg-shlibdeps xvfb-run dbus-run-session xdotool xprop; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/${package}-smoke.XXXXXX") || fail "cannot make a scratch directory"
trap 'rm -rf "$work"' EXIT
# A timeout or an interrupt still removes the scratch directory.
trap 'exit 1' INT TERM HUP PIPE
export SMOKE_WORK=$work

note "building the .deb in $work/out"
if ! "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
note "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)', expected '$package'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected '$version'"
depends=$(field Depends)
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libc6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib (shared-library dependencies not computed?): $depends"
done

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian reports errors or warnings on the .deb"
  note "lintian: no errors or warnings"
else
  note "lintian is not installed: package lint not checked"
fi

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"

binary=$root/usr/bin/$package
[ -x "$binary" ] || fail "usr/bin/$package is missing or not executable"
if command -v file >/dev/null 2>&1; then
  case "$(file -b "$binary")" in
    *"not stripped"*) fail "usr/bin/$package is not stripped" ;;
  esac
fi

desktop=$root/usr/share/applications/$app_id.desktop
[ -f "$desktop" ] || fail "usr/share/applications/$app_id.desktop is missing"
entry() { sed -n "s/^$1=//p" "$desktop"; }
exec_name=$(entry Exec | cut -d' ' -f1)
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name does not name an installed program in usr/bin"
[ "$(entry Icon)" = "$app_id" ] || fail "Icon=$(entry Icon), expected $app_id"
[ "$(entry StartupWMClass)" = "$wm_class" ] || fail "StartupWMClass=$(entry StartupWMClass), expected $wm_class"
[ "$(entry Name)" = "$title" ] || fail "Name=$(entry Name), expected $title"

metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
[ -f "$metainfo" ] || fail "usr/share/metainfo/$app_id.metainfo.xml is missing"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
  || fail "metainfo does not launch $app_id.desktop"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
for size in "${icon_sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$icon" ] || fail "icon usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png is missing"
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$icon is not a PNG"
  [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "$icon is $(png_size "$icon"), expected ${size}x${size}"
done
note "installed files are in place"

mkdir -p "$work/home" "$work/runtime" && chmod 700 "$work/runtime"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home/data" \
  XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" GDK_BACKEND=x11 \
  NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1600x1200x24" \
  dbus-run-session -- "$0" --on-display "$binary" "$title" "$wm_class"
