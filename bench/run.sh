#!/usr/bin/env bash
# Builds the benchmarks (release preset "bench") and prints one table of the
# shell against the bare engine. Arguments go to bench/run.py (--runs N,
# --calls N, --only startup,origin,bridge,flood,dns); the last table is every
# figure against its target. As root the whole run is in a
# private network namespace with a slow stand-in resolver (the name-lookup
# section); otherwise that section says it was skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
# The loopback port the bench programs were built for (SHELL_BENCH_PORT).
port=$(sed -n 's/^SHELL_BENCH_PORT:STRING=//p' build/bench/CMakeCache.txt)
# BENCH_CPUS=0-5 pins the whole run (both programs alike) to those cores.
pin=()
if [ -n "${BENCH_CPUS:-}" ]; then pin=(taskset -c "$BENCH_CPUS"); fi
run=("${pin[@]}" dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/run.py --port "${port:-47851}" "$@")
if [ "$(id -u)" = 0 ] && command -v ip >/dev/null && unshare --net true 2>/dev/null; then
  exec bench/harness/netns.sh "${run[@]}"
fi
exec "${run[@]}"
