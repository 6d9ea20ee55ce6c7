#!/usr/bin/env bash
# Installs from Debian's packages whatever the build needs and is missing.
#   tools/deps.sh            install what is missing (saying what)
#   tools/deps.sh --quiet    install nothing; exit 1 when something is missing
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          liblzo2-dev liblcms2-dev libsqlite3-dev libpng-dev libjpeg-dev libgif-dev zlib1g-dev
          libfreetype-dev libfontconfig-dev fonts-wqy-microhei fonts-liberation fonts-dejavu-core
          nlohmann-json3-dev libcli11-dev fonts-noto-cjk-extra
          clang-14 libclang-rt-14-dev   # the fuzz and sanitizer presets; the replays use its input splitter
          lld                           # a faster linker, used when installed
          libsdl2-dev                   # the desktop display (loaded only when a display is there)
          xvfb libx11-dev libxtst-dev libxdamage-dev)  # its tests: a screen of their own, real clicks
# One query for all of them (a package never installed is not listed).
declare -A installed=()
while read -r name state; do
  [ "$state" = "installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
[ "${1:-}" = "--quiet" ] && exit 1
echo "installing: ${missing[*]}"
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq "${missing[@]}"
