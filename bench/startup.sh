#!/usr/bin/env bash
# Start-up to a mapped, titled window, and the shell's memory once the start
# page has handed over; N runs under Xvfb on a private bus. Prints medians.
#   bench/startup.sh [executable] [runs]
set -euo pipefail
exe=$(realpath "${1:-build/release/tramonte-orvalis}")
runs=${2:-10}
inner() {
  local exe=$1 runs=$2 times=() rss=()
  for _ in $(seq "$runs"); do
    home=$(mktemp -d)
    start=$(date +%s%N)
    HOME=$home XDG_DATA_HOME=$home/data "$exe" 2>/dev/null &
    pid=$!
    xdotool search --sync --onlyvisible --name '^Tramonte Orvalis$' >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
    sleep 2  # let the page load settle before reading memory
    rss+=($(awk '/VmRSS/ {print $2}' /proc/$pid/status))
    kill $pid; wait $pid 2>/dev/null || true
    rm -rf "$home"
  done
  median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  echo "window mapped: median $(median "${times[@]}") ms over $runs runs (${times[*]})"
  echo "UI process RSS after load: median $(( $(median "${rss[@]}") / 1024 )) MiB"
}
export -f inner
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "$(declare -f inner); inner '$exe' $runs"
