#!/bin/sh
# Runs an e2e test binary on a private session bus and a private X server
# (Xvfb has no window manager). Listing the tests needs neither, so CMake's
# test discovery at build time runs the binary bare.
for arg in "$@"; do
  case "$arg" in
    --gtest_list_tests) exec "$@" ;;
  esac
done
# -a searches upward from -n; starting from a per-process number keeps
# parallel ctest runs from racing for the same display.
exec dbus-run-session -- xvfb-run -a -n $(( $$ % 400 + 100 )) -s "-screen 0 1920x1080x24" "$@"
