#!/usr/bin/env bash
# Runs the rest of the command line in a private network and mount namespace
# whose only resolver is 127.0.0.1 (the slow DNS stand-in of bench/run.py).
set -euo pipefail
conf=$(mktemp)
echo "nameserver 127.0.0.1" > "$conf"
exec unshare --net --mount -- bash -c '
  set -e
  ip link set lo up
  # Without a default route GLib reports no network and the engine resolves
  # no name at all.
  ip route add default dev lo
  # and a lookup for IPv4 only (AI_ADDRCONFIG) needs an address outside 127/8.
  ip addr add 10.255.0.1/32 dev lo
  mount --bind "$0" /etc/resolv.conf
  exec "$@"' "$conf" "$@"
