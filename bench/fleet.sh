#!/usr/bin/env bash
# Benchmark (not a test): fleet updates, `vq7update-cli update --parallel N` against
# `vq7sim --devices N --real-time` (127.0.0.2 up), for N = 1, 4, 8, 16, 32 and 64 R/Ws, each update at
# real serial timing. Goals: 8 R/Ws in at most 1.15 x the time of one, 16 in at most 1.3 x, 64 in at
# most 1.15 x.
#
#   bench/fleet.sh [build-dir] [--runs N] [--fleets "1 1f 4 8 16 32 64"] [--per-sim K]
#                  [--port P] [--udp-port U] [--keep DIR]
#
# build-dir: default build (needs vq7sim, vq7update-cli and vq7bench_pauses). --runs: default 3 per
# fleet size. --fleets: the fleet sizes; 1 is one R/W as the tool has always updated it (--parallel 1),
# 1f one R/W in fleet mode (--parallel 2: its speed changes through the shared endpoint, which is
# opened once, so each skips the 400 ms of binding its own socket). The first size is the reference.
# --per-sim: R/Ws per simulator process (default 64: one process); a fleet of more runs as several
# processes on consecutive addresses (--per-sim 16: 127.0.0.2-17, 127.0.0.18-33, ...), to tell the
# simulator's own limits from the tool's.
# --keep: copy each run's CLI output, CSV report and simulator output there.
#
# Per run, under /usr/bin/time: wall = the whole CLI process; ratio = wall / median wall of the
# one-R/W runs; cpu = the CLI's user + system time, and per R/W; rss = its peak resident size, and
# per R/W. sim_cpu = the simulators' user + system time over the run (they serve every R/W; a real
# fleet has a device server each). late and turn = the median R/W's sums from the simulators' exit
# lines, as in bench/update.sh: answers handed to the tool's socket after their last stop bit (the
# simulator's wake-ups, and any moment it did not run), and the tool's turnarounds from an answer to
# the next request (its wake-ups and work, loopback both ways). machine = what vq7bench_pauses, run
# beside the CLI, saw of moments when this machine ran no process at all (wake-ups more than 2 ms
# late), as bench/update.sh does. load = the machine's 1-minute load average at the run's end (other
# work on it).
set -euo pipefail
trap 'echo "bench/fleet.sh: stopped at line $LINENO" >&2' ERR
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
runs=3 fleets="1 1f 4 8 16 32 64" per_sim=64 port=20777 udp_port=31718 keep=
bench_options "runs fleets per-sim port udp-port keep" "$@"
. bench/simctl.sh
need_programs
[ "$per_sim" -ge 1 ] 2>/dev/null || { echo "--per-sim must be a number from 1 up" >&2; exit 2; }
# The R/Ws' addresses, 127.0.0.2 up, stay inside 127.0.0.0/8.
for n in $fleets; do
  [ "${n%f}" -ge 1 ] 2>/dev/null && [ "${n%f}" -le 253 ] || { echo "a fleet is 1 to 253 R/Ws: $n" >&2; exit 2; }
done
simpids=() probepid=
trap 'kill ${probepid} "${simpids[@]}" 2>/dev/null || true; sim_cleanup' EXIT

# CPU seconds (user + system) of a process so far, from /proc.
proc_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
}

# CPU seconds of every simulator process so far.
sims_cpu() {
  local pid total=0
  for pid in "${simpids[@]}"; do total=$(awk -v a="$total" -v b="$(proc_cpu "$pid")" 'BEGIN { print a + b }'); done
  echo "$total"
}

# The simulators of a fleet of $1, $per_sim R/Ws a process on consecutive addresses from 127.0.0.2;
# waits until every device listens.
sims_start() {
  local n=$1 first=0 count j=0
  simpids=()
  rm -f "$tmp"/sim-*.out
  while [ "$first" -lt "$n" ]; do
    count=$((n - first < per_sim ? n - first : per_sim))
    : >"$tmp/sim-$j.out"  # there before the wait below looks
    "$sim" --listen "127.0.0.$((first + 2))" --devices "$count" --real-time --port "$port" \
      --udp-port "$udp_port" >"$tmp/sim-$j.out" 2>&1 &
    simpids+=($!)
    first=$((first + count))
    j=$((j + 1))
  done
  for _ in $(seq 100); do [ "$(cat "$tmp"/sim-*.out | grep -c listening)" -ge "$n" ] && break; sleep 0.1; done
  [ "$(cat "$tmp"/sim-*.out | grep -c listening)" -eq "$n" ] || { cat "$tmp"/sim-*.out >&2; exit 1; }
}
# SIGINT, so that each prints its devices' exit lines; then all of them in $tmp/sim.out.
sims_stop() {
  kill -INT "${simpids[@]}"
  wait "${simpids[@]}" || true
  simpids=()
  cat "$tmp"/sim-*.out >"$tmp/sim.out"
}

# The median over the R/Ws of one sum in the simulators' exit lines ("answers late", "client
# turnaround"), in ms.
median_of() {
  sed -n "s/.*$1 \([0-9.]*\) ms.*/\1/p" "$tmp/sim.out" | sort -g |
    awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }'
}

# Device servers of another run on the same ports would take this run's requests (simulators bind
# with address reuse, so nothing stops a second one): a run does not start beside them.
ports_free() {
  command -v ss >/dev/null || return 0
  ! ss -uanH | awk '{ print $4 }' | grep -q ":$udp_port\$" && ! ss -tlnH | awk '{ print $4 }' | grep -q ":$port\$"
}

# One fleet run; appends its row to $tmp/rows.
run_once() {  # fleet-size run
  local n=${1%f} parallel i hosts=() t0 t1 cpu0 cpu1
  parallel=$n
  [ "$1" = 1f ] && parallel=2
  for i in $(seq "$n"); do hosts+=(--host "127.0.0.$((i + 1))"); done
  ports_free || { echo "UDP port $udp_port or TCP port $port is in use: choose others (--udp-port, --port)" >&2; exit 2; }
  sims_start "$n"
  cpu0=$(sims_cpu)
  "$probe" >"$tmp/pauses.out" &
  probepid=$!
  t0=$(date +%s%N)
  /usr/bin/time -f '%U %S %M' -o "$tmp/time.out" \
    "$cli" update "${hosts[@]}" --parallel "$parallel" --port "$port" --udp-port "$udp_port" --report "$tmp/report.csv" \
    >"$tmp/cli.log" 2>&1 || {
    tail -n 30 "$tmp/cli.log" >&2
    [ -z "$keep" ] || { mkdir -p "$keep" && cp "$tmp/cli.log" "$keep/cli-$1-$2-failed.log"; }
    echo "the fleet update failed" >&2
    exit 1
  }
  t1=$(date +%s%N)
  kill -INT "$probepid"
  wait "$probepid"
  probepid=
  cpu1=$(sims_cpu)
  sims_stop
  if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$tmp/cli.log" "$keep/cli-$1-$2.log"
    cp "$tmp/report.csv" "$keep/report-$1-$2.csv"
    cp "$tmp/sim.out" "$keep/sim-$1-$2.out"
  fi
  local machine
  machine=$(sed -n 's/.*total \([0-9.]*\) ms.*/\1/p' "$tmp/pauses.out")
  read -r user sys rss <"$tmp/time.out"
  echo "$1 $2 $(((t1 - t0) / 1000)) $user $sys $rss $cpu0 $cpu1 ${machine:-0} $(median_of "answers late")" \
    "$(median_of "client turnaround") $(cut -d' ' -f1 /proc/loadavg)" >>"$tmp/rows"
}

: >"$tmp/rows"
for n in $fleets; do
  for r in $(seq "$runs"); do run_once "$n" "$r"; done
done

# The median wall time of the smallest fleet is the reference the ratios are taken against.
awk '
  { name[NR] = $1; n[NR] = $1 + 0; run[NR] = $2; wall[NR] = $3 / 1e6; cpu[NR] = $4 + $5; rss[NR] = $6 / 1024; sim[NR] = $8 - $7; mach[NR] = $9
    late[NR] = $10; turn[NR] = $11; load[NR] = $12
    if (!(first)) first = $1
    if ($1 == first) ref[++nref] = $3 / 1e6 }
  END {
    for (i = 2; i <= nref; i++) for (j = i; j > 1 && ref[j - 1] > ref[j]; j--) { t = ref[j]; ref[j] = ref[j - 1]; ref[j - 1] = t }
    r = ref[int((nref + 1) / 2)]
    printf "%-4s %-3s %8s %7s %8s %10s %8s %10s %8s %8s %8s %9s %5s\n", "R/Ws", "run", "wall_s", "ratio", "cpu_s",
      "cpu/RW_s", "rss_MiB", "rss/RW_MiB", "sim_cpu", "late_ms", "turn_ms", "machine", "load"
    for (i = 1; i <= NR; i++)
      printf "%-4s %-3d %8.2f %7.3f %8.2f %10.3f %8.1f %10.2f %8.2f %8.0f %8.0f %9.1f %5.1f\n", name[i], run[i], wall[i],
        wall[i] / r, cpu[i], cpu[i] / n[i], rss[i], rss[i] / n[i], sim[i], late[i], turn[i], mach[i], load[i]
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
    rss[$1] = rss[$1] " " $6 / 1024; mach[$1] = mach[$1] " " $9; sim[$1] = sim[$1] " " $8 - $7
    late[$1] = late[$1] " " $10; turn[$1] = turn[$1] " " $11 }
  END {
    ref = median(wall[order[1]], cnt[order[1]])
    for (k = 1; k <= sizes; k++) {
      s = order[k]; w = median(wall[s], cnt[s])
      printf "%s R/Ws (%d runs): wall %.2f s, ratio %.3f; CLI cpu %.3f s per R/W; peak RSS %.1f MiB; simulator cpu %.1f s; " \
        "late %.0f ms, turn %.0f ms per R/W; machine pauses %.0f ms\n", s, cnt[s], w, w / ref, median(cpu[s], cnt[s]),
        median(rss[s], cnt[s]), median(sim[s], cnt[s]), median(late[s], cnt[s]), median(turn[s], cnt[s]),
        median(mach[s], cnt[s])
    }
  }' "$tmp/rows"
