#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   scripts/dev.sh run    install what is missing, build (release) and start the shell
#   scripts/dev.sh test   install what is missing, then every stage of the checks:
#                         build, format, lint, tests, fuzz, sanitizers. Each stage
#                         runs even when one before it failed (a stage that needs
#                         a failed one is marked skipped); a summary at the end
#                         lists each stage's result, and the exit status is
#                         non-zero when any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

case "${1:-}" in
  run)
    set -e
    bash scripts/deps.sh
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs"
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
      echo "No display: running under xvfb-run (a virtual X server; nothing is shown)." >&2
      exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" build/release/tramonte-orvalis
    fi
    exec build/release/tramonte-orvalis
    ;;
  test) ;;
  *)
    echo "usage: scripts/dev.sh run|test" >&2
    exit 2
    ;;
esac

logs=build/dev-test
mkdir -p "$logs"
summary=()
failed=0
declare -A result

# stage NAME DESCRIPTION COMMAND...: runs the command with its output shown
# and kept in build/dev-test/NAME.log, and records the result.
stage() {
  local name=$1 what=$2
  shift 2
  local start=$SECONDS
  printf '\n==> %s: %s\n' "$name" "$what"
  if "$@" 2>&1 | tee "$logs/$name.log"; then
    result[$name]=passed
  else
    result[$name]=FAILED
    failed=1
  fi
  summary+=("$(printf '%-9s %-7s %5ss  %s' "$name" "${result[$name]}" $((SECONDS - start)) "$what")")
}

skip() {
  local name=$1 what=$2 why=$3
  result[$name]=skipped
  failed=1
  summary+=("$(printf '%-9s %-7s %5s   %s (%s)' "$name" skipped - "$what" "$why")")
}

# Each libFuzzer target for a bounded time (5 s here, so that the whole run
# fits 15 minutes on two cores) on a copy of its seeds.
fuzz() {
  cmake --preset fuzz -DSHELL_FUZZ_TIME=5 >/dev/null &&
    cmake --build --preset fuzz --target fuzzers -j "$jobs" &&
    ctest --test-dir build/fuzz/tests/fuzz -L fuzz -j "$jobs" --output-on-failure
}

# The ASan+UBSan build: every unit test, and the window tests that drive what
# pages send (bridge, internal origin, hostile pages; the page scripts run in
# the unit tests there, in JavaScriptCore). The whole window suite there does
# not fit CI's time on two cores; the engine's own processes are not
# instrumented either way. Built at -O0 with line tables only, which more
# than halves its compile time. Leaks are checked in the unit tests (system
# libraries suppressed, never ours); the shell leaves through _exit, so its
# run has nothing to check. The flood tests stay with the debug run: at -O0
# under ASan a flood of tens of thousands of calls outlasts the driver's
# script timeout on two cores, and ASan's quarantine keeps freed memory,
# which they measure.
sanitizers() {
  local supp="$PWD/tests/sanitizers" rc=0
  cmake --preset asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" >/dev/null &&
    cmake --build --preset asan -j "$jobs" --target unit_tests e2e_page_facing || return 1
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$supp/lsan.supp" \
    ctest --test-dir build/asan -L '^unit$' -j "$jobs" --output-on-failure || rc=1
  ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build/asan -L page_facing -j "$jobs" \
    -E 'Flood|WhileNavigating|WhileTheTopGoes' --output-on-failure --timeout 180 || rc=1
  return $rc
}

begin=$SECONDS
stage deps "install what is missing (scripts/deps.sh)" bash scripts/deps.sh
stage build "debug build" bash -c "cmake --preset debug >/dev/null && cmake --build --preset debug -j $jobs"
# Layout (clang-format), then clang-tidy's short list of fault checks over
# the units that changed since they last passed.
stage format "clang-format check" cmake --build --preset debug --target format-check
stage lint "clang-tidy (unchanged units skipped)" \
  bash -c "cmake --preset lint >/dev/null && cmake --build --preset lint --target lint"
# Unit, end-to-end and packaging tests in parallel: each end-to-end test runs
# in a session of its own (tests/e2e/README.md).
if [[ ${result[build]} == passed ]]; then
  stage tests "unit, end-to-end and packaging tests (ctest)" ctest --preset debug -j "$(( jobs < 8 ? jobs : 8 ))"
else
  skip tests "unit, end-to-end and packaging tests (ctest)" "the debug build failed"
fi
stage fuzz "libFuzzer targets, 5 s each" fuzz
stage asan "ASan+UBSan build: unit and page-facing tests" sanitizers

printf '\n==> summary (%ss in all; logs in %s/)\n' $((SECONDS - begin)) "$logs"
printf '%s\n' "${summary[@]}"
if ((failed)); then
  echo "FAILED: see the stages above"
  exit 1
fi
echo "all stages passed"
