#!/usr/bin/env bash
# Benchmark (not a test): the median cost in ms of one 1-byte request / 1-byte answer exchange of the
# link (SendData + WaitRxByte) against the in-process simulator on 127.0.0.2, and of the same exchange
# with a plain 10 ms sleep-then-test loop, in the same run.
#   bench/exchange.sh [build-dir] [--count N] [--literal-count M] [--real-time]
# (default build dir: build, N: 1000, at least 500, M: 100). --real-time: bytes take their serial
# time at 115,200 bit/s, and that wire time is subtracted from each exchange.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target vq7bench_exchange >/dev/null
exec "$build/bench/vq7bench_exchange" "$@"
