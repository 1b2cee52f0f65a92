#!/usr/bin/env bash
# Benchmark (not a test): peak resident memory of a whole update, as /usr/bin/time -v reports it
# ("Maximum resident set size"), for
#  - vq7update-cli update (check, then update of the built-in image) against vq7sim, and
#  - the real main window (bench/gui_update.cpp: the window with its connection question answered,
#    one update, then it prints VmRSS/VmHWM and ends) on the offscreen platform.
# Everything runs in a private network namespace whose loopback carries 127.0.0.2, so nothing can
# reach a real network. Memory does not depend on serial timing: the simulator runs without it.
#
#   bench/memory.sh [build-dir] [--runs N]      default: build, 3 runs each
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
runs=3
[ "${1:-}" = --runs ] && runs=$2
for f in sim/vq7sim src/cli/vq7update-cli bench/vq7bench_gui_update; do
  [ -x "$build/$f" ] || {
    echo "build it first: cmake --build $build --target vq7sim vq7update-cli vq7bench_gui_update" >&2
    exit 2
  }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (apt-get install time)" >&2; exit 2; }

if [ -z "${VQ7_BENCH_IN_NETNS:-}" ]; then
  export VQ7_BENCH_IN_NETNS=1
  exec unshare --map-root-user --net bash "$0" "$build" --runs "$runs"
fi
ip link set lo up
ip addr add 127.0.0.2/8 dev lo 2>/dev/null || true

build=$(cd "$build" && pwd)
sim="$build/sim/vq7sim"
. bench/simctl.sh
peak_kib() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }

for i in $(seq "$runs"); do
  sim_start
  /usr/bin/time -v -o "$tmp/cli.time" "$build/src/cli/vq7update-cli" update --host 127.0.0.2 >"$tmp/cli.log" 2>&1 ||
    { cat "$tmp/cli.log" >&2; exit 1; }
  sim_stop
  echo "cli run $i: peak RSS $(peak_kib "$tmp/cli.time") KiB"
done
for i in $(seq "$runs"); do
  sim_start
  QT_QPA_PLATFORM=offscreen /usr/bin/time -v -o "$tmp/gui.time" "$build/bench/vq7bench_gui_update" \
    --host 127.0.0.2 >"$tmp/gui.log" 2>&1 || { cat "$tmp/gui.log" >&2; exit 1; }
  sim_stop
  echo "gui run $i: peak RSS $(peak_kib "$tmp/gui.time") KiB; $(tail -1 "$tmp/gui.log")"
done
