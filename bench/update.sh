#!/usr/bin/env bash
# Benchmark (not a test): whole `vq7update-cli update` runs against `vq7sim --real-time` on 127.0.0.2,
# compared with what the serial line, the flash and the tool's own fixed pauses make unavoidable.
#
#   bench/update.sh [build-dir] [--runs N] [--cpu RX231|RX630] [--image builtin|full]
#                   [--port P] [--udp-port U] [--keep DIR]
#
# build-dir: default build (needs vq7sim and vq7update-cli built). --runs: default 5. --keep: copy
# each run's simulator transcript and CLI log there (tr-N.txt, cli-N.log) for a closer look.
# --image builtin: the image built into the tool, on an erased flash (the blank check passes, no
#   erase frames). --image full: a random image filling every page an update writes (960 pages for
#   256 KiB), on a flash that an untimed first run has programmed, so every erase frame is sent too.
#
# Per run: total = wall time of the whole CLI process. bound = serial wire time of every byte that
# crossed + device time (both from the simulator's exit line) + the fixed pauses the run took, counted
# from the simulator's transcript: per speed change (one "configuration written" event) 1500 ms
# (200 + 200 ms endpoint opening, 100 ms before the write, 1000 ms after the acknowledgement), two
# reset waits of 1000 ms, 100 ms before bit-rate matching plus 50 ms per 0x00 left unanswered, and
# 100 ms after the new bit rate. ratio = total / bound.
#
# Where total - bound goes, from the simulator's exit line: late = answers reaching the CLI after
# their last stop bit (the simulator's wake-up and its write to the socket, and any moment the
# machine did not run it);
# turn = the CLI's turnarounds, answer handed over to next request received, over all exchanges
# (loopback both ways included). rest = total - bound - late - turn: process start-up, connecting,
# and pauses longer than the counted ones. tool_ratio = (bound + turn + rest) / bound: the ratio
# with the simulator's own lateness taken off, which a real device server does not have.
# steady = (bound + answers x (median late + median turn) + rest) / bound: the ratio the run would
# have had if every exchange had cost its median, that is, on a machine that never stops.
# machine = what vq7bench_pauses, run beside the CLI, saw of moments when this machine ran no
# process at all (wake-ups more than 2 ms late): on a virtual machine, the host's pauses.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
runs=5 cpu=RX231 image=builtin port=20777 udp_port=31718 keep=
bench_options "runs cpu image port udp-port keep" "$@"
case $cpu in
  RX231) cputype=5 ;;
  RX630) cputype=6 ;;
  *) echo "--cpu RX231 or RX630" >&2; exit 2 ;;
esac
. bench/simctl.sh
need_programs

# One simulator run around one CLI run; leaves the CLI's wall time in ms in $tmp/total.
run_once() {
  local flash_in=$1 flash_out=$2 image_arg=$3
  local simargs=(--real-time --port "$port" --udp-port "$udp_port" --cpu-type "$cputype" --transcript "$tmp/tr.txt")
  [ -n "$flash_in" ] && simargs+=(--flash-in "$flash_in")
  [ -n "$flash_out" ] && simargs+=(--flash-out "$flash_out")
  sim_start "${simargs[@]}"
  local clients=(update --host 127.0.0.2 --port "$port" --udp-port "$udp_port" --cpu "$cpu" --debug)
  [ -n "$image_arg" ] && clients+=(--image "$image_arg")
  local t0 t1 probepid
  "$probe" >"$tmp/pauses.out" &
  probepid=$!
  t0=$(date +%s%N)
  "$cli" "${clients[@]}" >"$tmp/cli.log" 2>&1 || { cat "$tmp/cli.log" >&2; echo "the update failed" >&2; exit 1; }
  t1=$(date +%s%N)
  kill -INT "$probepid"
  wait "$probepid"
  sim_stop
  echo $(((t1 - t0) / 1000)) >"$tmp/total"
}

image_arg=
flash=
if [ "$image" = full ]; then
  command -v srec_cat >/dev/null || { echo "srec_cat is needed" >&2; exit 2; }
  # Every page the update writes: 0xFFFC0000 up to the top 16 KiB it leaves alone.
  head -c 245760 /dev/urandom >"$tmp/full.bin"
  srec_cat "$tmp/full.bin" -binary -offset 0xFFFC0000 -o "$tmp/full.mot" -Motorola -Address_Length=4
  image_arg="$tmp/full.mot"
  flash="$tmp/flash.bin"
  run_once "" "$flash" "$image_arg"  # untimed: leaves a programmed flash for the erase
fi

printf '%-4s %9s %9s %8s %8s %9s %7s %7s %7s %7s %7s %7s %8s  %s\n' run total_ms wire_ms dev_ms pause_ms bound_ms \
  ratio late turn rest tool_r steady machine \
  "speed changes / unanswered 0x00 / exchanges / median late + turn (ms)"
for i in $(seq "$runs"); do
  run_once "$flash" "" "$image_arg"
  total_us=$(cat "$tmp/total")
  if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$tmp/tr.txt" "$keep/tr-$i.txt"
    cp "$tmp/cli.log" "$keep/cli-$i.log"
    cp "$tmp/sim.out" "$keep/sim-$i.out"
  fi
  summary=$(grep 'bytes to the R/W' "$tmp/sim.out")
  wire=$(sed -n 's/.*serial wire time \([0-9.]*\) ms.*/\1/p' <<<"$summary")
  dev=$(sed -n 's/.*device time \([0-9.]*\) ms.*/\1/p' <<<"$summary")
  late=$(sed -n 's/.*answers late \([0-9.]*\) ms.*/\1/p' <<<"$summary")
  turn=$(sed -n 's/.*client turnaround \([0-9.]*\) ms.*/\1/p' <<<"$summary")
  exchanges=$(sed -n 's/.* over \([0-9]*\) answers.*/\1/p' <<<"$summary")
  late_med=$(sed -n 's/.*answers late [0-9.]* ms (median \([0-9.]*\)).*/\1/p' <<<"$summary")
  turn_med=$(sed -n 's/.*client turnaround [0-9.]* ms (median \([0-9.]*\)).*/\1/p' <<<"$summary")
  machine=$(sed -n 's/.*total \([0-9.]*\) ms.*/\1/p' "$tmp/pauses.out")
  changes=$(grep -c -- '-- configuration written' "$tmp/tr.txt" || true)
  # A lone 0x00 toward the R/W that no answer followed before the next byte, 50 ms later.
  unanswered=$(awk '$2 == "TCP->R/W" { if (pend && $1 - pt > 40) n++; pend = (NF == 7 && $7 == "00"); pt = $1 }
                    $2 == "R/W->TCP" { pend = 0 } END { print n + 0 }' "$tmp/tr.txt")
  awk -v i="$i" -v t="$total_us" -v w="$wire" -v d="${dev:-0}" -v c="$changes" -v u="$unanswered" \
      -v l="${late:-0}" -v r="${turn:-0}" -v x="${exchanges:-0}" -v m="${machine:-0}" \
      -v lm="${late_med:-0}" -v rm="${turn_med:-0}" '
    BEGIN { p = c * 1500 + 2 * 1000 + 100 + 50 * u + 100; tot = t / 1000; bound = w + d + p
            rest = tot - bound - l - r
            steady = (bound + x * (lm + rm) + rest) / bound
            printf "%-4s %9.1f %9.1f %8.1f %8.1f %9.1f %7.4f %7.1f %7.1f %7.1f %7.4f %7.4f %8.1f  %d / %d / %d / %.2f + %.2f\n",
              i, tot, w, d, p, bound, tot / bound, l, r, rest, (tot - l) / bound, steady, m, c, u, x, lm, rm }'
done | tee "$tmp/rows"
stats() {  # column of $tmp/rows -> "median m (min a, max b)"
  awk -v c="$1" -v f="$2" '$1 != "run" { print $c }' "$tmp/rows" | sort -g |
    awk -v f="$2" '{ v[++n] = $1 } END { printf "median " f " (min " f ", max " f ")", v[int((n + 1) / 2)], v[1], v[n] }'
}
echo "runs $runs, $cpu, $image image: total $(stats 2 %.1f) ms; ratio $(stats 7 %.4f);" \
  "tool_ratio $(stats 11 %.4f); steady $(stats 12 %.4f); machine pauses $(stats 13 %.1f) ms"
