#!/usr/bin/env bash
# Benchmark (not a test): fleet updates, `vq7update-cli update --parallel N` against
# `vq7sim --devices N --real-time` (127.0.0.2 up), for N = 1, 4, 8 and 16 R/Ws, each update at real
# serial timing. Goals: 8 R/Ws in at most 1.15 x the time of one, 16 in at most 1.3 x.
#
#   bench/fleet.sh [build-dir] [--runs N] [--fleets "1 1f 4 8 16"] [--port P] [--udp-port U] [--keep DIR]
#
# build-dir: default build (needs vq7sim, vq7update-cli and vq7bench_pauses). --runs: default 3 per
# fleet size. --fleets: the fleet sizes; 1 is one R/W as the tool has always updated it (--parallel 1),
# 1f one R/W in fleet mode (--parallel 2: its speed changes through the shared endpoint, which is
# opened once, so each skips the 400 ms of binding its own socket). The first size is the reference.
# --keep: copy each run's CLI output, CSV report and simulator output there.
#
# Per run, under /usr/bin/time: wall = the whole CLI process; ratio = wall / median wall of the
# one-R/W runs; cpu = the CLI's user + system time, and per R/W; rss = its peak resident size, and
# per R/W. sim_cpu = the simulator's user + system time over the run (it serves every R/W; a real
# fleet has a device server each). machine = what vq7bench_pauses, run beside the CLI, saw of moments
# when this machine ran no process at all (wake-ups more than 2 ms late), as bench/update.sh does.
set -euo pipefail
trap 'echo "bench/fleet.sh: stopped at line $LINENO" >&2' ERR
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
runs=3 fleets="1 1f 4 8 16" port=20777 udp_port=31718 keep=
bench_options "runs fleets port udp-port keep" "$@"
. bench/simctl.sh
need_programs

# CPU seconds (user + system) of a process so far, from /proc.
proc_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
}

# One fleet run; appends its row to $tmp/rows.
run_once() {  # fleet-size run
  local n=${1%f} parallel i hosts=() t0 t1 probepid cpu0 cpu1
  parallel=$n
  [ "$1" = 1f ] && parallel=2
  for i in $(seq "$n"); do hosts+=(--host "127.0.0.$((i + 1))"); done
  sim_start --devices "$n" --real-time --port "$port" --udp-port "$udp_port"
  for _ in $(seq 50); do [ "$(grep -c listening "$tmp/sim.out")" -ge "$n" ] && break; sleep 0.1; done
  [ "$(grep -c listening "$tmp/sim.out")" -eq "$n" ] || { cat "$tmp/sim.out" >&2; exit 1; }
  cpu0=$(proc_cpu "$simpid")
  "$probe" >"$tmp/pauses.out" &
  probepid=$!
  t0=$(date +%s%N)
  /usr/bin/time -f '%U %S %M' -o "$tmp/time.out" \
    "$cli" update "${hosts[@]}" --parallel "$parallel" --port "$port" --udp-port "$udp_port" --report "$tmp/report.csv" \
    >"$tmp/cli.log" 2>&1 || { tail -n 30 "$tmp/cli.log" >&2; echo "the fleet update failed" >&2; exit 1; }
  t1=$(date +%s%N)
  kill -INT "$probepid"
  wait "$probepid"
  cpu1=$(proc_cpu "$simpid")
  sim_stop
  if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$tmp/cli.log" "$keep/cli-$1-$2.log"
    cp "$tmp/report.csv" "$keep/report-$1-$2.csv"
    cp "$tmp/sim.out" "$keep/sim-$1-$2.out"
  fi
  local machine
  machine=$(sed -n 's/.*total \([0-9.]*\) ms.*/\1/p' "$tmp/pauses.out")
  read -r user sys rss <"$tmp/time.out"
  echo "$1 $2 $(((t1 - t0) / 1000)) $user $sys $rss $cpu0 $cpu1 ${machine:-0}" >>"$tmp/rows"
}

: >"$tmp/rows"
for n in $fleets; do
  for r in $(seq "$runs"); do run_once "$n" "$r"; done
done

# The median wall time of the smallest fleet is the reference the ratios are taken against.
awk '
  { name[NR] = $1; n[NR] = $1 + 0; run[NR] = $2; wall[NR] = $3 / 1e6; cpu[NR] = $4 + $5; rss[NR] = $6 / 1024; sim[NR] = $8 - $7; mach[NR] = $9
    if (!(first)) first = $1
    if ($1 == first) ref[++nref] = $3 / 1e6 }
  END {
    for (i = 2; i <= nref; i++) for (j = i; j > 1 && ref[j - 1] > ref[j]; j--) { t = ref[j]; ref[j] = ref[j - 1]; ref[j - 1] = t }
    r = ref[int((nref + 1) / 2)]
    printf "%-4s %-3s %8s %7s %8s %10s %8s %10s %8s %9s\n", "R/Ws", "run", "wall_s", "ratio", "cpu_s", "cpu/RW_s",
      "rss_MiB", "rss/RW_MiB", "sim_cpu", "machine"
    for (i = 1; i <= NR; i++)
      printf "%-4s %-3d %8.2f %7.3f %8.2f %10.3f %8.1f %10.2f %8.2f %9.1f\n", name[i], run[i], wall[i], wall[i] / r,
        cpu[i], cpu[i] / n[i], rss[i], rss[i] / n[i], sim[i], mach[i]
  }' "$tmp/rows"

# Per fleet size: medians over the runs (ratio against the reference's median wall time).
awk '
  function median(list, count,   i, j, t, v) {
    split(list, v, " ")
    for (i = 2; i <= count; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return v[int((count + 1) / 2)]
  }
  { if (!($1 in cnt)) order[++sizes] = $1
    cnt[$1]++; wall[$1] = wall[$1] " " $3 / 1e6; cpu[$1] = cpu[$1] " " ($4 + $5) / ($1 + 0)
    rss[$1] = rss[$1] " " $6 / 1024; mach[$1] = mach[$1] " " $9 }
  END {
    ref = median(wall[order[1]], cnt[order[1]])
    for (k = 1; k <= sizes; k++) {
      s = order[k]; w = median(wall[s], cnt[s])
      printf "%s R/Ws (%d runs): wall %.2f s, ratio %.3f; CLI cpu %.3f s per R/W; peak RSS %.1f MiB; machine pauses %.0f ms\n",
        s, cnt[s], w, w / ref, median(cpu[s], cnt[s]), median(rss[s], cnt[s]), median(mach[s], cnt[s])
    }
  }' "$tmp/rows"
