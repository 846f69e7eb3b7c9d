#!/usr/bin/env bash
# Builds the benchmarks (release) and prints one table of the shell against
# the bare engine. Arguments go to bench/run.py (--runs N, --only startup,...).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/run.py "$@"
