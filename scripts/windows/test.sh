#!/usr/bin/env bash
# Tests the Windows build under Wine (Debian's wine64), with nothing leaving this machine:
#  1. the Windows builds of the widget-free tests (unit, link, sim), on loopback;
#  2. vq7update-cli.exe from the unpacked ZIP updating the Linux vq7sim to "結果: OK", the
#     simulator's flash then equal to the image; the native vq7update-cli the same way, for the
#     time it takes beside Wine's;
#  3. vq7update.exe on Xvfb: the connection dialog, then the main window after an update, saved
#     as docs/windows-*.png.
# Everything runs in a private network namespace (unshare -rn) with a second one inside it, the
# two joined by a veth pair: the tool on 198.18.0.1, vq7sim as a host of its own on 198.18.0.2
# (198.18.0.0/15 is the range kept for test networks; the addresses exist only in there). On
# Windows the tool holds UDP 30718 alone, so the simulator cannot share its host's port.
#
#   scripts/windows/test.sh          all three
#   scripts/windows/test.sh --cli    the command-line update only (CI)
#
# VQ7_BUILD_DIR: the Linux build with vq7sim (default build); VQ7_WIN_SIM_ARGS: vq7sim's options
# for the updates (default --real-time, the serial line's own pace, as a real R/W answers; empty
# for bytes that cross at once).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
mode=all
case "${1:-}" in
  "") ;;
  --cli) mode=cli ;;
  --inside) mode=inside ;;
  *) echo "usage: $0 [--cli]" >&2; exit 2 ;;
esac

if [ "$mode" != inside ]; then
  if [ "$mode" = all ]; then
    zip="$("$here/build.sh" --tests | tail -n1)"
  else
    zip="$("$here/build.sh" | tail -n1)"
  fi
  build="${VQ7_BUILD_DIR:-$root/build}"
  if [ ! -x "$build/sim/vq7sim" ] || [ ! -x "$build/src/cli/vq7update-cli" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target vq7sim vq7update-cli
  fi
  export WINEPREFIX="${VQ7_WINEPREFIX:-$HOME/.cache/vq7/wine}" WINEDEBUG=-all
  # No Mono or Gecko: nothing here needs them, and Wine would ask to download them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  fi
  # Wine draws the title bar's buttons with its Marlett font (fonts-wine), which this Wine finds
  # only in the prefix's Fonts folder: without it the buttons show letters.
  [ -e "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ] \
    || ln -s /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  work="${VQ7_WIN_BUILD_DIR:-$root/build-win64}/wine-test"
  rm -rf "$work"
  mkdir -p "$work"
  unzip -q "$zip" -d "$work"
  export VQ7_WIN_WORK="$work" VQ7_WIN_MODE="$mode" VQ7_WIN_SIM="$build/sim/vq7sim"
  export VQ7_WIN_NATIVE_CLI="$build/src/cli/vq7update-cli"
  VQ7_WIN_PACKAGE="$(find "$work" -mindepth 1 -maxdepth 1 -type d)"
  export VQ7_WIN_PACKAGE
  # A mount namespace as well, for a /tmp of its own: Wine then starts its own wineserver in
  # here (the wineserver makes the programs' sockets, so it must live in the private network),
  # and the virtual display's socket stays in here too.
  exec unshare --map-root-user --net --mount "$0" --inside
fi

# --- inside the private namespaces ---
# A /tmp of its own, with what this run needs from the real one bound back in: the checkout, the
# builds and Wine's prefix may lie under /tmp too. The new /tmp is put together on a directory
# that exists everywhere (only this mount namespace sees it there), then moved in place.
private_tmp() {  # paths that must stay reachable
  local fresh p rest top
  for fresh in /mnt /media /srv /opt ""; do
    [ -n "$fresh" ] && [ -d "$fresh" ] && break
  done
  if [ -z "$fresh" ]; then
    echo "windows test: no directory to build a private /tmp on (/mnt, /media, /srv or /opt)" >&2
    exit 2
  fi
  mount -t tmpfs tmpfs "$fresh"
  for p in "$@"; do
    case "$p" in
      /tmp/?*)
        rest=${p#/tmp/}
        top=${rest%%/*}
        [ -e "$fresh/$top" ] && continue
        mkdir "$fresh/$top"
        mount --rbind "/tmp/$top" "$fresh/$top"
        ;;
    esac
  done
  mount --move "$fresh" /tmp
}
private_tmp "$root" "$HOME" "$WINEPREFIX" "$VQ7_WIN_WORK" "$VQ7_WIN_PACKAGE" "$VQ7_WIN_SIM" \
  "$VQ7_WIN_NATIVE_CLI" "${VQ7_WIN_BUILD_DIR:-$root/build-win64}" "${VQ7_BUILD_DIR:-$root/build}"
ip link set lo up
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
qt="$("$here/qt.sh" --cached | tail -n1)"
win_build="${VQ7_WIN_BUILD_DIR:-$root/build-win64}"
image="$win_build/src/core/firmware/HexData1.bin"
work="$VQ7_WIN_WORK"
pkg="$VQ7_WIN_PACKAGE"
failures=0
winpath() {  # a path here as a Windows program under Wine names it
  printf 'Z:%s' "$1" | tr / '\\'
}
fail() {
  echo "windows test: FAIL: $*"
  failures=$((failures + 1))
}

# The device server's host: a network namespace of its own, its end of the veth pair on 198.18.0.2.
unshare --net sleep infinity &
peer=$!
cleanup() {
  kill "$peer" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
  [ "$(readlink "/proc/$peer/ns/net")" != "$(readlink /proc/self/ns/net)" ] && break
  sleep 0.1
done
ip link add vq7tool type veth peer name vq7dev netns "$peer"
ip addr add 198.18.0.1/15 dev vq7tool
ip link set vq7tool up
# Two addresses there: a fleet of two device servers answers on 198.18.0.2 and 198.18.0.3.
nsenter -t "$peer" -n sh -c 'ip link set lo up && ip addr add 198.18.0.2/15 dev vq7dev &&
  ip addr add 198.18.0.3/15 dev vq7dev && ip link set vq7dev up'

sim_pid=
start_sim() {  # flash-out file, more of vq7sim's options
  local out=$1
  shift
  nsenter -t "$peer" -n "$VQ7_WIN_SIM" --listen 198.18.0.2 --flash-out "$out" ${VQ7_WIN_SIM_ARGS---real-time} \
    "$@" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do
    grep -q listening "$work/sim.log" && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/sim.log"
  return 1
}
stop_sim() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
# The update writes everything below the R/W's own top 16 KiB; the flash file ends with the
# flash's content, whose top 256 KiB the image covers.
flash_matches() {  # flash file
  local kept=$((16 * 1024)) size
  size=$(stat -c %s "$image")
  cmp -s -n $((size - kept)) <(tail -c "$size" "$1") "$image"
}

# 1. The widget-free tests.
if [ "$VQ7_WIN_MODE" = all ]; then
  echo "windows test: unit, link and sim tests under Wine"
  libgcc="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
  WINEPATH="$(winpath "$qt/bin");$(winpath "$libgcc");$(winpath /usr/x86_64-w64-mingw32/lib)"
  export WINEPATH QT_PLUGIN_PATH="$(winpath "$qt/plugins")"
  # Left out, as they need what only Linux has: sim_simoptions starts the Linux vq7sim;
  # unit_image's row that reads /dev/zero. The link tests that put a device server's UDP port
  # beside the tool's in one process skip themselves: Windows gives the tool that port alone (the
  # command-line update below covers that path across two hosts).
  # A test that fails is run once more: Wine's timers run late on a loaded machine.
  # Wine's own services start with its first program and keep that program's output open, which
  # would keep ctest waiting for the first test's end: they start here, and stay till the end.
  "$wineserver" -p
  "$wine" wineboot </dev/null >/dev/null 2>&1 || true
  if ! ctest --test-dir "$win_build" -j2 --output-on-failure --timeout 600 --repeat until-pass:2 \
       -E '^(sim_simoptions|unit_image)$'; then
    fail "tests under Wine"
  fi
  image_test="$(find "$win_build" -name test_unit_image.exe -not -path '*/CMakeFiles/*' | head -n1)"
  mapfile -t functions < <("$wine" "$image_test" -functions 2>/dev/null | tr -d '\r' | sed 's/()$//' | grep -vx unreadable)
  "$wine" "$image_test" -o "$work/unit_image.txt,txt" "${functions[@]}" >/dev/null 2>&1 \
    || { cat "$work/unit_image.txt"; fail "unit_image under Wine"; }
  tail -n2 "$work/unit_image.txt" | head -n1

  # vq7sim.exe from the package: Ctrl+C (Wine turns SIGINT into it) ends it with its flash saved.
  echo "windows test: vq7sim.exe saves its flash on Ctrl+C"
  "$wine" "$pkg/vq7sim.exe" --listen 127.0.0.2 --flash-out "$work/flash-ctrlc.bin" >"$work/sim-ctrlc.txt" 2>&1 &
  sim_exe=$!
  for _ in $(seq 100); do grep -q listening "$work/sim-ctrlc.txt" && break; sleep 0.1; done
  kill -INT "$sim_exe"
  for _ in $(seq 100); do kill -0 "$sim_exe" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$sim_exe" 2>/dev/null || true
  wait "$sim_exe" 2>/dev/null || true
  [ "$(stat -c %s "$work/flash-ctrlc.bin" 2>/dev/null || echo 0)" -gt 0 ] \
    || { cat "$work/sim-ctrlc.txt"; fail "vq7sim.exe: no flash saved after Ctrl+C"; }
fi

# 2. One whole update through the command line: Wine, then natively.
update() {  # label command...
  local label=$1 rc=0 start ms
  shift
  start_sim "$work/flash-$label.bin" || { fail "$label: vq7sim did not start"; return; }
  start=$(date +%s%N)
  timeout 600 "$@" update --host 198.18.0.2 >"$work/cli-$label.txt" 2>&1 || rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  stop_sim
  printf 'windows test: %s update: %d.%03d s, exit status %d, last line: %s\n' "$label" \
    $((ms / 1000)) $((ms % 1000)) "$rc" "$(tail -n1 "$work/cli-$label.txt" | tr -d '\r')"
  if [ "$rc" != 0 ] || [ "$(tail -n1 "$work/cli-$label.txt" | tr -d '\r')" != "結果: OK" ]; then
    cat "$work/cli-$label.txt"
    fail "$label: the update did not end in 結果: OK"
  fi
  grep -q "ID照合     : OK" "$work/cli-$label.txt" || fail "$label: no UTF-8 line \"ID照合     : OK\""
  flash_matches "$work/flash-$label.bin" || fail "$label: the simulator's flash differs from the image"
}
echo "windows test: whole update, vq7update-cli.exe under Wine against vq7sim on 198.18.0.2"
update wine "$wine" "$pkg/vq7update-cli.exe"

# The scan through the command line: the device server's configuration query on UDP 30718, then
# (--check) the R/W behind it.
scan() {
  local rc=0 row
  start_sim "$work/flash-scan.bin" || { fail "scan: vq7sim did not start"; return; }
  timeout 300 "$wine" "$pkg/vq7update-cli.exe" scan 198.18.0.2 --check >"$work/scan.txt" 2>&1 || rc=$?
  stop_sim
  row="$(tr -d '\r' <"$work/scan.txt" | tr -s ' ' | grep '^198\.18\.0\.2 ' || true)"
  printf 'windows test: scan: exit status %d, row: %s\n' "$rc" "$row"
  if [ "$rc" != 0 ] || ! grep -q ' N417W4 ' <<<"$row"; then
    cat "$work/scan.txt"
    fail "scan: vq7update-cli.exe scan --check did not find the R/W on 198.18.0.2"
  fi
}
echo "windows test: vq7update-cli.exe scan --check under Wine"
scan

# Two R/Ws at once, through the roll-out's worker threads, with a report: both OK with the image
# in flash, and the process ends by itself (a MinGW build can hang at its very end on what a
# worker thread left behind).
fleet() {
  local rc=0 start ms k oks
  printf '198.18.0.2\n198.18.0.3\n' >"$work/hosts.txt"
  start_sim "$work/flash-fleet.bin" --devices 2 || { fail "fleet: vq7sim did not start"; return; }
  start=$(date +%s%N)
  timeout 600 "$wine" "$pkg/vq7update-cli.exe" update --hosts "$(winpath "$work/hosts.txt")" --parallel 2 \
    --report "$(winpath "$work/report.csv")" >"$work/fleet.txt" 2>&1 || rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  stop_sim
  oks=$(grep -c ',OK,' "$work/report.csv" 2>/dev/null || true)
  printf 'windows test: fleet of 2 at once: %d.%03d s, exit status %d, %s OK rows\n' \
    $((ms / 1000)) $((ms % 1000)) "$rc" "${oks:-0}"
  if [ "$rc" != 0 ] || [ "${oks:-0}" != 2 ]; then
    cat "$work/fleet.txt" "$work/report.csv" 2>/dev/null
    fail "fleet: two R/Ws at once did not both end OK"
  fi
  for k in 1 2; do
    flash_matches "$work/flash-fleet-$k.bin" || fail "fleet: R/W $k's flash differs from the image"
  done
}
echo "windows test: two R/Ws at once, vq7update-cli.exe update --parallel 2 under Wine"
fleet
if [ "$VQ7_WIN_MODE" = all ]; then
  update native "$VQ7_WIN_NATIVE_CLI"
fi

# 3. The window on a virtual display, in a Wine desktop so that windows get their frames: the
# connection dialog, then (after "接続", the start-up check and one update) the main window, and
# the About box.
window_id() {  # title pattern, seconds: the first visible window whose title matches
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1
}
window_gone() {  # title pattern, seconds
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  return 1
}
shot() {  # window, file: the window with its frame, as a user sees it
  import -window "$1" "$2"
}
gui() {
  local dialog main box about i app
  Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:7
  for _ in $(seq 50); do
    [ -e /tmp/.X11-unix/X7 ] && break
    sleep 0.1
  done
  # Wine draws frames and captions with its own stand-in for Tahoma, which has no Japanese.
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d IPAGothic /f >/dev/null 2>&1
  start_sim "$work/flash-gui.bin" || return 1
  "$wine" explorer /desktop=VQ7,1024x768 "$pkg/vq7update.exe" >"$work/gui.log" 2>&1 &
  app=$!
  dialog="$(window_id 'ＴＣＰ／ＩＰ' 60)"
  [ -n "$dialog" ] || { echo "no connection dialog"; return 1; }
  sleep 1
  shot "$dialog" "$root/docs/windows-connection-dialog.png"
  # The proposal is this end's own address, 198.18.0.1, with the focus on its second octet: the
  # fourth becomes the simulator's, and Return presses "接続".
  xdotool key Tab Tab ctrl+a 2
  xdotool key Return
  main="$(window_id 'VQ7X-N417W4' 60)"
  [ -n "$main" ] || { echo "no main window"; return 1; }
  # The update command does nothing while the start-up search runs: press it until the result
  # window shows (bounded), then wait until it has closed again.
  for ((i = 0; i < 60; i++)); do
    xdotool key ctrl+u
    box="$(window_id 'マイコンへの書き込み' 2)"
    [ -n "$box" ] && break
  done
  [ -n "$box" ] || { echo "the update did not start"; return 1; }
  window_gone 'マイコンへの書き込み' 300 || { echo "the update did not end"; return 1; }
  sleep 1
  shot "$main" "$root/docs/windows-main-window.png"
  xdotool key alt+h a
  about="$(window_id '情報' 20)"
  [ -n "$about" ] || { echo "no About box"; return 1; }
  sleep 1
  shot "$about" "$root/docs/windows-about.png"
  xdotool key Return
  xdotool key alt+f x
  timeout 20 tail --pid="$app" -f /dev/null || kill "$app" 2>/dev/null || true
  stop_sim
  flash_matches "$work/flash-gui.bin" || { echo "the simulator's flash differs from the image"; return 1; }
}
if [ "$VQ7_WIN_MODE" = all ]; then
  echo "windows test: vq7update.exe on Xvfb"
  gui || fail "the window under Wine"
fi

if [ "$failures" = 0 ]; then
  echo "windows test: OK"
else
  echo "windows test: NG ($failures failures)"
  exit 1
fi
