#!/usr/bin/env bash
# Benchmark (not a test): the fleet window "一括アップデート" updating N simulated R/Ws at once, driven
# as its test drives it (bench/fleet_window.cpp), against `vq7sim --devices N --real-time` on
# 127.0.0.2 up. Goals: 32 R/Ws in at most 1.15 x the time of one, and the window's thread never
# stalled 50 ms or more while they run (a 5 ms timer on that thread; how late it fired).
#
#   bench/fleet_window.sh [build-dir] [--runs N] [--fleets "1 32"] [--port P] [--udp-port U]
#
# build-dir: default build (needs vq7sim and vq7bench_fleet_window). --runs: default 3 per fleet
# size; the first size is the reference. The window runs on the offscreen platform. The stall is the
# window thread's own: how late its 5 ms timer fired, less the time an idle thread's timer was late as
# well (moments when the machine ran neither); both as seen are printed beside it.
set -euo pipefail
trap 'echo "bench/fleet_window.sh: stopped at line $LINENO" >&2' ERR
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
runs=3 fleets="1 32" port=21777 udp_port=32718
bench_options "runs fleets port udp-port" "$@"
. bench/simctl.sh
sim="$build/sim/vq7sim"
driver="$build/bench/vq7bench_fleet_window"
for f in "$sim" "$driver"; do
  [ -x "$f" ] || { echo "build it first: cmake --build $build --target vq7sim vq7bench_fleet_window" >&2; exit 2; }
done
for n in $fleets; do
  [ "$n" -ge 1 ] 2>/dev/null && [ "$n" -le 64 ] || { echo "a fleet is 1 to 64 R/Ws here: $n" >&2; exit 2; }
done

: >"$tmp/rows"
for n in $fleets; do
  for r in $(seq "$runs"); do
    : >"$tmp/sim.out"
    "$sim" --devices "$n" --real-time --port "$port" --udp-port "$udp_port" >"$tmp/sim.out" 2>&1 &
    simpid=$!
    for _ in $(seq 100); do [ "$(grep -c listening "$tmp/sim.out")" -ge "$n" ] && break; sleep 0.1; done
    QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$tmp/data" "$driver" --count "$n" --port "$port" \
      --udp-port "$udp_port" >"$tmp/run.out" 2>"$tmp/run.err" || { cat "$tmp/run.out" "$tmp/run.err" >&2; exit 1; }
    sim_stop
    cat "$tmp/run.out"
    # "fleet_window: 32 R/Ws, 32 OK, wall 21.03 s, longest UI stall 7.5 ms, stalls over 50 ms 0; as seen
    # 60.2 ms, idle thread 58.0 ms"
    sed -n 's/.*: \([0-9]*\) R\/Ws, [0-9]* OK, wall \([0-9.]*\) s, longest UI stall \([0-9.]*\) ms, stalls over 50 ms \([0-9]*\); as seen \([0-9.]*\) ms, idle thread \([0-9.]*\) ms.*/\1 \2 \3 \4 \5 \6/p' \
      "$tmp/run.out" >>"$tmp/rows"
  done
done

# Per fleet size: the median wall time, its ratio to the first size's, and the longest stall of all runs.
awk '
  function median(list, count,   i, j, t, v) {
    split(list, v, " ")
    for (i = 2; i <= count; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return v[int((count + 1) / 2)]
  }
  { if (!($1 in cnt)) order[++sizes] = $1
    cnt[$1]++; wall[$1] = wall[$1] " " $2; if ($3 > stall[$1]) stall[$1] = $3; over[$1] += $4
    if ($5 > seen[$1]) seen[$1] = $5; if ($6 > idle[$1]) idle[$1] = $6 }
  END {
    ref = median(wall[order[1]], cnt[order[1]])
    for (k = 1; k <= sizes; k++) {
      s = order[k]; w = median(wall[s], cnt[s])
      printf "%s R/Ws (%d runs): wall %.2f s, ratio %.3f; longest UI stall %.1f ms, stalls over 50 ms %d " \
        "(as seen %.1f ms; idle thread %.1f ms)\n", s, cnt[s], w, w / ref, stall[s], over[s], seen[s], idle[s]
    }
  }' "$tmp/rows"
