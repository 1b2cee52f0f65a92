#!/usr/bin/env bash
# Soak: N consecutive updates (default 50) in one vq7update-cli batch against vq7sim on
# 127.0.0.2 (no real-time timing). Samples the CLI's resident memory once a second, reports it per
# finished update, and fails when an update is not OK or when the resident memory grows by more
# than VQ7_SOAK_RSS_SLACK_KB (default 4096) from the end of the 5th update to the end of the last.
# With an AddressSanitizer build (build-dir build-asan) LeakSanitizer reports at exit.
#
#   bench/soak.sh [build-dir] [--count N]        default: build, 50; VQ7_SOAK_PORT=tcp port
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
shift "$build_args"
count=50
if [ "${1:-}" = --count ]; then
  count=${2:?--count needs a number}
fi
port=${VQ7_SOAK_PORT:-10977}
udp=${VQ7_SOAK_UDP_PORT:-30977}
slack=${VQ7_SOAK_RSS_SLACK_KB:-4096}
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/sim/vq7sim" --listen 127.0.0.2 --port "$port" --udp-port "$udp" >"$work/sim.log" 2>&1 &
sim=$!
sleep 1

hosts=()
for _ in $(seq "$count"); do hosts+=(--host 127.0.0.2); done
"$build/src/cli/vq7update-cli" update "${hosts[@]}" --port "$port" --udp-port "$udp" --reset-wait 100 \
    >"$work/cli.log" 2>&1 &
cli=$!

# Resident memory at the end of each update: the last sample taken when the count of finished
# updates went up.
declare -a rss_at
done_before=0
while kill -0 "$cli" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$cli/status" 2>/dev/null || echo 0)
  finished=$(grep -c -e 'アップデートが正常に終了しました。' -e 'アップデートに失敗しました。' "$work/cli.log" || true)
  if [ "$finished" -gt "$done_before" ] && [ "${rss:-0}" -gt 0 ]; then
    rss_at[$finished]=$rss
    done_before=$finished
  fi
  sleep 1
done
wait "$cli" && status=0 || status=$?

ok=$(grep -c 'アップデートが正常に終了しました。' "$work/cli.log" || true)
echo "updates OK: $ok / $count, exit status $status"
for i in 1 5 10 20 30 40 50 "$count"; do
  [ -n "${rss_at[$i]:-}" ] && echo "  RSS after update $i: ${rss_at[$i]} kB"
done
if grep -q 'LeakSanitizer\|AddressSanitizer' "$work/cli.log"; then
  grep -A20 'Sanitizer' "$work/cli.log" | head -40
  echo "sanitizer report"; exit 1
fi
[ "$ok" -eq "$count" ] && [ "$status" -eq 0 ] || { tail -30 "$work/cli.log"; exit 1; }
if [ "$count" -ge 6 ]; then
  first=${rss_at[5]:-0}
  last=""
  for ((i = count; i > 5; i--)); do [ -n "${rss_at[$i]:-}" ] && { last=${rss_at[$i]}; break; }; done
  growth=$(( ${last:-$first} - first ))
  echo "RSS growth from update 5 to the end: ${growth} kB (allowed ${slack} kB)"
  [ "$growth" -le "$slack" ] || exit 1
fi
