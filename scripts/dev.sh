#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   scripts/dev.sh run    install what is missing, build (release) and start the shell
#   scripts/dev.sh test   install what is missing, build (debug) and run every test,
#                         then the fuzz targets and the sanitizer build's tests
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

case "${1:-}" in
  run)
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs"
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
      echo "No display: running under xvfb-run (a virtual X server; nothing is shown)." >&2
      exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" build/release/tramonte-orvalis
    fi
    exec build/release/tramonte-orvalis
    ;;
  test)
    cmake --preset debug >/dev/null
    cmake --build --preset debug -j "$jobs"
    # Layout first (cheap), then clang-tidy's short list of fault checks.
    cmake --build --preset debug --target format-check
    cmake --preset lint >/dev/null
    cmake --build --preset lint --target lint
    # Unit tests run in parallel; the window tests share one stand-in port and
    # are serialised by CTest's resource locks.
    ctest --preset debug -j "$(( jobs < 4 ? jobs : 4 ))"
    # Then each libFuzzer target for a bounded time (5 s here, so that the
    # whole run fits 15 minutes on two cores) on a copy of its seeds.
    cmake --preset fuzz -DSHELL_FUZZ_TIME=5 >/dev/null
    cmake --build --preset fuzz --target fuzzers -j "$jobs"
    ctest --test-dir build/fuzz/tests/fuzz -L fuzz -j "$jobs" --output-on-failure
    # Last, the ASan+UBSan build: every unit test, and the window tests that
    # drive what pages send (bridge, internal origin, hostile pages; the page
    # scripts run in the unit tests there, in JavaScriptCore). The
    # whole window suite there does not fit CI's time on two cores; the
    # engine's own processes are not instrumented either way. Built at -O0
    # with line tables only, which more than halves its compile time. Leaks
    # are checked in the unit tests (system libraries suppressed, never
    # ours); the shell leaves through _exit, so its run has nothing to check.
    # The flood tests stay with the debug run: at -O0 under ASan a flood of
    # tens of thousands of calls outlasts the driver's script timeout on two
    # cores, and ASan's quarantine keeps freed memory, which they measure.
    cmake --preset asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" >/dev/null
    cmake --build --preset asan -j "$jobs" --target unit_tests e2e_page_facing
    supp="$PWD/tests/sanitizers"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$supp/lsan.supp" \
      ctest --test-dir build/asan -L '^unit$' -j "$jobs" --output-on-failure
    ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build/asan -L page_facing -j "$(( jobs < 4 ? jobs : 4 ))" \
      -E 'Flood|WhileNavigating|WhileTheTopGoes' --output-on-failure --timeout 180
    ;;
  *)
    echo "usage: scripts/dev.sh run|test" >&2
    exit 2
    ;;
esac
