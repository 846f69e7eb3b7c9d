#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to run
# again: apt skips what is already there. Needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libdbus-1-dev
  libbrotli-dev nlohmann-json3-dev libsimdjson-dev zlib1g-dev libx11-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev
  clang-format-16 clang-tidy-16
  webkit2gtk-driver xvfb xauth dbus dbus-x11 x11-utils xdotool imagemagick openbox
  desktop-file-utils appstream rpm lintian file dpkg-dev binutils gzip python3 iproute2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
