# Sourced by the benchmark scripts: one vq7sim in the background at a time, its output in
# $tmp/sim.out, stopped cleanly (so it prints its wire-time line) and never left running.
#   sim_start ARGS...   starts "$sim" with ARGS and waits until it listens
#   sim_stop            SIGINT, then waits for it
tmp=$(mktemp -d)
simpid=
sim_cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap sim_cleanup EXIT

sim_start() {
  "$sim" "$@" >"$tmp/sim.out" 2>&1 &
  simpid=$!
  for _ in $(seq 50); do grep -q listening "$tmp/sim.out" && break; sleep 0.1; done
}
sim_stop() {
  kill -INT "$simpid"
  wait "$simpid" || true
  simpid=
}
