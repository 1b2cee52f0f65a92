#!/usr/bin/env bash
# One whole firmware update against the device simulator, without hardware and without touching a
# real network. Builds what is missing first (installing Debian packages if needed), then:
#  - with a display: the window in a private network namespace whose only addresses are on
#    loopback, so the connection dialog proposes the simulator's 127.0.0.2;
#  - without one: vq7update-cli against vq7sim, in such a namespace too where the system allows
#    it, else on 127.0.0.2 directly with ports of its own.
# It ends by printing the result and exits 0 only on OK.
#
#   scripts/demo.sh            VQ7_BUILD_DIR selects the build directory (default: build)
#                              VQ7_DEMO_CLI=1 takes the command line even with a display
#                              VQ7_DEMO_FLEET=8 updates 8 simulated R/Ws at once (127.0.0.2 to
#                              127.0.0.9) from the command line, in about the time of one
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VQ7_BUILD_DIR:-$PWD/build}"
app="$build/src/app/vq7update"
cli="$build/src/cli/vq7update-cli"
sim="$build/sim/vq7sim"

fleet="${VQ7_DEMO_FLEET:-1}"
case $fleet in
  '' | *[!0-9]* | 0) echo "demo: VQ7_DEMO_FLEET must be a number of R/Ws from 1" >&2; exit 2 ;;
esac
gui=0
if [ "${VQ7_DEMO_CLI:-0}" != 1 ] && [ "$fleet" = 1 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  gui=1
fi

targets=(vq7sim vq7update-cli)
[ "$gui" = 1 ] && targets+=(vq7update)
if [ ! -x "$sim" ] || [ ! -x "$cli" ] || { [ "$gui" = 1 ] && [ ! -x "$app" ]; }; then
  scripts/install-deps.sh
  export CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target "${targets[@]}"
fi

# Inside a fresh network namespace: loopback up, with 127.0.0.2 as an address of its own so the
# window's adapter list shows it. Prints nothing; fails where namespaces are not allowed.
namespace_setup='ip link set lo up && ip addr add 127.0.0.2/8 dev lo'

if [ "$gui" = 1 ]; then
  if unshare --map-root-user --net true 2>/dev/null; then
    # X11 reaches the display through its socket file, which a new network namespace still sees.
    # The window keeps its own log; the last lines there say OK or NG.
    exec unshare --map-root-user --net bash -euo pipefail -c "
      $namespace_setup
      \"\$1\" &
      simpid=\$!
      trap 'kill \$simpid 2>/dev/null || true' EXIT
      sleep 0.5
      \"\$2\"
      echo 'demo: the window was closed; its log shows the result (OK or NG).'
    " demo "$sim" "$app"
  fi
  echo "demo: no private network namespace here (unshare), so no window: the dialog would offer"
  echo "demo: this machine's real networks. Running the command line on loopback instead."
fi

# The command-line path: vq7sim, then one whole update (of every simulated R/W at once for a
# fleet); the CLI's last line is the result.
run_cli_demo() {  # tcp-port udp-port devices
  local simlog hosts=() i
  simlog=$(mktemp)
  for i in $(seq "$3"); do hosts+=(--host "127.0.0.$((i + 1))"); done
  [ "$3" -gt 1 ] && hosts+=(--parallel "$3")
  "$sim" --listen 127.0.0.2 --port "$1" --udp-port "$2" --devices "$3" --real-time >"$simlog" 2>&1 &
  local simpid=$!
  trap "kill $simpid 2>/dev/null || true; rm -f '$simlog'" EXIT
  # Wait until it listens (bounded: about 5 s).
  for _ in $(seq 50); do
    [ "$(grep -c listening "$simlog")" -ge "$3" ] && break
    kill -0 "$simpid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$simlog"
  grep -q listening "$simlog" || { echo "demo: NG (vq7sim did not start)"; return 1; }
  echo "demo: vq7update-cli update ${hosts[*]} --port $1 --udp-port $2"
  local rc=0
  "$cli" update "${hosts[@]}" --port "$1" --udp-port "$2" || rc=$?
  kill "$simpid" 2>/dev/null || true
  wait "$simpid" 2>/dev/null || true
  tail -n "$3" "$simlog"
  rm -f "$simlog"
  trap - EXIT
  if [ "$rc" = 0 ]; then echo "demo: OK"; else echo "demo: NG (exit status $rc)"; fi
  return "$rc"
}

if unshare --map-root-user --net true 2>/dev/null; then
  # The namespace has its own ports: the device server's usual ones are free there.
  export -f run_cli_demo
  export sim cli
  exec unshare --map-root-user --net bash -euo pipefail -c "$namespace_setup; run_cli_demo 10777 30718 $fleet"
fi

# No namespace: loopback only still, on ports no one else is likely to hold.
free_port() {  # tcp|udp
  local p
  for _ in $(seq 20); do
    p=$((20000 + RANDOM % 30000))
    if ! ss -Hln --"$1" 2>/dev/null | awk '{print $4}' | grep -q ":$p\$"; then
      echo "$p"
      return
    fi
  done
  echo "$p"
}
run_cli_demo "$(free_port tcp)" "$(free_port udp)" "$fleet"
