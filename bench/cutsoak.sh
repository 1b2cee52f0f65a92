#!/usr/bin/env bash
# Cut soak: updates cut at moments drawn from a seed (the program killed after a delay or after a
# stage line, the R/W's power cut or the link dropped after a byte, Ctrl+C once and twice), each
# followed by the same command again, against the simulator on 127.0.0.2. It runs the suite's
# random-cut test (e2e_randomcuts) round after round, a new seed each round, at the lowest CPU
# priority, until it has tried --cuts cuts or --minutes have passed. It prints every cut, then cuts
# tried, recovered and false OK (a run that says OK while the flash is not the image), per kind, and
# the seeds to replay the failures with. Exit status 1 when a cut was not recovered or an OK was false.
#
#   bench/cutsoak.sh [build-dir] [--cuts N] [--minutes M] [--seed S] [--rows R]
#       defaults: build, 60 cuts, no time limit, a random first seed, 6 cuts per round (one of each kind)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
cuts=60
minutes=0
seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
rows=6
bench_options "cuts minutes seed rows" "$@"
build=$(cd "$build" && pwd)
test_program="$build/tests/test_e2e_randomcuts"
[ -x "$test_program" ] || { echo "no $test_program: build the target test_e2e_randomcuts" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/cuts.log"
: >"$log"
start=$(date +%s)
first_seed=$seed
tried=0
while [ "$tried" -lt "$cuts" ]; do
  if [ "$minutes" -gt 0 ] && [ $(( $(date +%s) - start )) -ge $(( minutes * 60 )) ]; then
    break
  fi
  n=$(( cuts - tried < rows ? cuts - tried : rows ))
  # The test program keeps its own journal folders; its output goes to the round's file whole.
  env VQ7_BUILD_DIR="$build" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.debug=false' \
      XDG_DATA_HOME="$work/data" VQ7_CUT_SEED="$seed" VQ7_CUT_ROWS="$n" \
      nice -n 19 "$test_program" cutThenAgain >"$work/round-$seed.txt" 2>&1 || true
  grep -o 'CUT seed .*' "$work/round-$seed.txt" | tee -a "$log" || true
  got=$(grep -c 'CUT seed ' "$work/round-$seed.txt" || true)
  if [ "$got" -lt "$n" ]; then
    echo "round with seed $seed ended after $got of $n cuts:" >&2
    tail -20 "$work/round-$seed.txt" >&2
    [ "$got" -gt 0 ] || exit 2
  fi
  if grep -q 'FAIL!' "$work/round-$seed.txt"; then
    mkdir -p "$build/cutsoak"
    cp "$work/round-$seed.txt" "$build/cutsoak/round-$seed.txt"
  fi
  tried=$(( tried + (got > 0 ? got : n) ))
  seed=$(( (seed + 1) % 4294967296 ))
done
elapsed=$(( $(date +%s) - start ))

echo
awk -v first="$first_seed" -v last="$(( (seed + 4294967295) % 4294967296 ))" -v secs="$elapsed" '
  {
    kind = "other"
    if ($0 ~ /, [0-9]+: SIGKILL after "/) kind = "SIGKILL after a stage line"
    else if ($0 ~ /, [0-9]+: SIGKILL after/) kind = "SIGKILL after a delay"
    else if ($0 ~ /, [0-9]+: power cut/) kind = "power cut at a byte"
    else if ($0 ~ /, [0-9]+: link dropped/) kind = "link dropped at a byte"
    else if ($0 ~ /, [0-9]+: SIGINT after [0-9]+ ms, again/) kind = "SIGINT twice"
    else if ($0 ~ /, [0-9]+: SIGINT after/) kind = "SIGINT"
    firstok = ($0 ~ /\| first OK, flash /)
    firstimage = ($0 ~ /\| first [^|]*flash image/)
    againok = ($0 ~ /\| again OK, flash /)
    againimage = ($0 ~ /\| again [^|]*flash image/)
    tried[kind]++; all++
    if (againok && againimage) { rec[kind]++; recall++ }
    else { split($0, f, " [|] "); failed = failed "  " f[1] "\n" }
    if ((firstok && !firstimage) || (againok && !againimage)) { fok[kind]++; fokall++ }
  }
  END {
    printf "seeds %s to %s, %d s\n", first, last, secs
    printf "cuts tried: %d, recovered: %d, false OK: %d\n", all, recall, fokall
    for (k in tried) printf "  %-28s tried %3d, recovered %3d, false OK %d\n", k, tried[k], rec[k], fok[k]
    if (failed != "") printf "not recovered (replay: VQ7_CUT_SEED=<seed> with the row name):\n%s", failed
    exit (recall == all && fokall == 0) ? 0 : 1
  }' "$log"
