#!/usr/bin/env bash
# Benchmark (not a test): `vq7update-cli scan 127.0.0.0/24` against `vq7sim --devices 16`
# (127.0.0.2 to 127.0.0.17, two of them without an R/W), in a private network namespace whose only
# network is loopback, so that no datagram can leave this machine. Reports the wall time of the scan
# (hyperfine, else /usr/bin/time), the datagrams it sent, and once the time
# of `scan --check` (the R/W behind each of the 16 device servers, 8 at once, the program's own pauses).
#
#   bench/scan.sh [build-dir] [--runs N]       default: build, 5 runs
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
runs=5
bench_options "runs" "$@"
for f in sim/vq7sim src/cli/vq7update-cli; do
  [ -x "$build/$f" ] || { echo "build it first: cmake --build $build --target vq7sim vq7update-cli" >&2; exit 2; }
done

if [ -z "${VQ7_BENCH_IN_NETNS:-}" ]; then
  unshare --map-root-user --net true 2>/dev/null ||
    { echo "no private network namespace here (unshare -rn): a scan runs only inside one" >&2; exit 2; }
  export VQ7_BENCH_IN_NETNS=1
  exec unshare --map-root-user --net bash "$0" "$build" --runs "$runs"
fi
ip link set lo up
ip addr add 127.0.0.2/8 dev lo 2>/dev/null || true

build=$(cd "$build" && pwd)
sim="$build/sim/vq7sim"
cli="$build/src/cli/vq7update-cli"
. bench/simctl.sh
devices=16

sim_start --devices "$devices" --no-rw 5,11
for _ in $(seq 50); do
  [ "$(grep -c listening "$tmp/sim.out")" -ge "$devices" ] && break
  sleep 0.1
done
[ "$(grep -c listening "$tmp/sim.out")" -ge "$devices" ] || { cat "$tmp/sim.out" >&2; exit 1; }

echo "== scan 127.0.0.0/24 ($devices device servers, the other 238 addresses silent)"
"$cli" scan 127.0.0.0/24 >"$tmp/scan.out"
tail -1 "$tmp/scan.out"
if command -v hyperfine >/dev/null; then
  hyperfine --runs "$runs" --style basic "$cli scan 127.0.0.0/24"
else
  for i in $(seq "$runs"); do
    /usr/bin/time -f "run $i: %e s" "$cli" scan 127.0.0.0/24 >/dev/null 2>"$tmp/time.err"
    tail -1 "$tmp/time.err"
  done
fi

echo "== scan 127.0.0.0/24 --check (8 at once)"
/usr/bin/time -f "wall %e s" "$cli" scan 127.0.0.0/24 --check 2>"$tmp/check.err" | tail -4
tail -1 "$tmp/check.err"
sim_stop
