#!/usr/bin/env bash
# Installs what building, testing and running the tool needs, from Debian's packages.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache clang libclang-rt-14-dev python3
  qt6-base-dev qt6-multimedia-dev libgl-dev qt6-translations-l10n qt6-tools-dev qt6-l10n-tools
  fonts-ipafont fonts-noto-cjk
  srecord binutils hyperfine iproute2 xvfb xauth time
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
