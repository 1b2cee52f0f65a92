# Sourced by the benchmark scripts: one vq7sim in the background at a time, its output in
# $tmp/sim.out, stopped cleanly (so it prints its wire-time line) and never left running.
#   sim_start ARGS...   starts "$sim" with ARGS and waits until it listens
#   sim_stop            SIGINT, then waits for it
#   need_programs       sets $sim, $cli and $probe (the pause probe) in $build; ends the script when
#                       one is not built
need_programs() {
  sim="$build/sim/vq7sim"
  cli="$build/src/cli/vq7update-cli"
  probe="$build/bench/vq7bench_pauses"
  for f in "$sim" "$cli" "$probe"; do
    [ -x "$f" ] || { echo "build it first: cmake --build $build --target vq7sim vq7update-cli vq7bench_pauses" >&2; exit 2; }
  done
}
tmp=$(mktemp -d)
simpid=
sim_cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap sim_cleanup EXIT

sim_start() {
  # Emptied first: the background start may truncate it only after the wait below has looked.
  : >"$tmp/sim.out"
  "$sim" "$@" >"$tmp/sim.out" 2>&1 &
  simpid=$!
  for _ in $(seq 50); do grep -q listening "$tmp/sim.out" && break; sleep 0.1; done
}
sim_stop() {
  kill -INT "$simpid"
  wait "$simpid" || true
  simpid=
}
