#!/usr/bin/env bash
# Benchmark (not a test): the start-up search (`vq7update-cli check`) against a device server whose
# TCP tunnel port refuses connections. vq7sim answers on its UDP configuration port on 127.0.0.2; the
# CLI is pointed at a TCP port on 127.0.0.2 where nothing listens. Each of the four speeds then costs
# one speed change over UDP (the tool's fixed pauses, about 1.5 s) and one refused connect.
#
#   bench/search_refused.sh [build-dir] [--runs N] [--cli PATH] [--port P] [--udp-port U]
#
# build-dir: default build (needs vq7sim and vq7update-cli built). --runs: default 3. --cli: another
# vq7update-cli to time against the same simulator (an older build, for a before/after figure).
# --port: the refused TCP port (default 20781; the script stops if something listens there).
# Uses hyperfine when present, else /usr/bin/time. The CLI's exit status is 1 (R/W not found).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
runs=3 cli= refused=20781 udp=31719
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --port) refused=$2; shift 2 ;;
    --udp-port) udp=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
sim="$build/sim/vq7sim"
cli="${cli:-$build/src/cli/vq7update-cli}"
for f in "$sim" "$cli"; do
  [ -x "$f" ] || { echo "build it first: cmake --build $build --target vq7sim vq7update-cli" >&2; exit 2; }
done
if (exec 3<>"/dev/tcp/127.0.0.2/$refused") 2>/dev/null; then
  echo "something listens on 127.0.0.2:$refused; choose another --port" >&2
  exit 2
fi

. bench/simctl.sh

# The simulator's own tunnel on a port of its choosing: only its configuration port is used.
sim_start --port 0 --udp-port "$udp"
command=("$cli" check --host 127.0.0.2 --port "$refused" --udp-port "$udp")
if command -v hyperfine >/dev/null; then
  hyperfine --runs "$runs" --ignore-failure --style basic "${command[*]}"
else
  for i in $(seq "$runs"); do
    /usr/bin/time -f "run $i: %e s" "${command[@]}" >/dev/null 2>"$tmp/time.err" || true
    tail -1 "$tmp/time.err"
  done
fi
sim_stop
