#!/usr/bin/env bash
# Runs the tool against the device simulator, without hardware and without touching a real
# network: both run in a private network namespace whose only addresses are on loopback, so
# the connection dialog proposes the simulator's 127.0.0.2.
#
#   scripts/demo.sh            (VQ7_BUILD_DIR selects another build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VQ7_BUILD_DIR:-$PWD/build}"
app="$build/src/app/vq7update"
sim="$build/sim/vq7sim"

if [ ! -x "$app" ] || [ ! -x "$sim" ]; then
  scripts/install-deps.sh
  export CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target vq7update vq7sim
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset)."
  echo "demo: run it from a desktop session, or with a virtual one: xvfb-run -a scripts/demo.sh"
  exit 0
fi

# X11 reaches the display through its socket file, which a new network namespace still sees.
exec unshare --map-root-user --net bash -euo pipefail -c '
  ip link set lo up
  ip addr add 127.0.0.2/8 dev lo
  "$1" &
  simpid=$!
  trap "kill $simpid 2>/dev/null || true" EXIT
  sleep 0.5
  "$2"
' demo "$sim" "$app"
