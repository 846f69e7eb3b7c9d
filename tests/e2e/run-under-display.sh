#!/bin/sh
# Runs an e2e test binary in a session of its own (e2e_display_session, built
# next to the test binaries): its own network namespace, its own Xvfb
# (1920x1080x24, no window manager) and its own session bus that activates
# nothing installed on the machine (session-bus.conf). Listing the tests
# needs none of it, so CMake's test discovery at build time runs the binary bare.
for arg in "$@"; do
  case "$arg" in
    --gtest_list_tests) exec "$@" ;;
  esac
done
here=$(dirname "$0")
session=$(dirname "$1")/e2e_display_session
if [ ! -x "$session" ]; then
  echo "run-under-display.sh: $session is missing (build the e2e tests first)" >&2
  exit 127
fi
exec "$session" "$here/session-bus.conf" "$@"
