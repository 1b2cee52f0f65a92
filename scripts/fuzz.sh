#!/usr/bin/env bash
# Fuzzes, each for a bounded time, with libFuzzer under ASan/UBSan: the firmware file parsers
# (Intel HEX, S-records), the controller's handling of device answers (waits and inquiry
# decoders) and the UDP configuration datagram handler. Exits non-zero when a fuzzer finds a
# fault; the input that caused it is left in the build directory as <target>-crash-* / -leak-* /
# -timeout-*. Keep every fixed finding as a seed in the target's corpus directory.
#
#   scripts/fuzz.sh [seconds per target]   default 60
#   VQ7_FUZZ_BUILD_DIR=dir                 build directory (default build-fuzz)
#   VQ7_FUZZ_TARGETS="a b"                 only these targets
#   JOBS=n                                 build jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${VQ7_FUZZ_BUILD_DIR:-build-fuzz}
targets=${VQ7_FUZZ_TARGETS:-"fuzz_image_parsers fuzz_device_answers fuzz_udp_datagram"}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVQ7_FUZZ=ON -DVQ7_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j "${JOBS:-2}"

# target -> committed seeds, dictionary, longest input
declare -A seeds=([fuzz_image_parsers]=fuzz/corpus [fuzz_device_answers]=fuzz/corpus_answers
                  [fuzz_udp_datagram]=fuzz/corpus_udp)
declare -A extra=([fuzz_image_parsers]="-dict=fuzz/image.dict -max_len=8192"
                  [fuzz_device_answers]="-max_len=2048" [fuzz_udp_datagram]="-max_len=4096")
export QT_QPA_PLATFORM=offscreen
for t in $targets; do
  # New inputs go to a work corpus in the build directory; the committed seeds stay as they are.
  corpus="$build/fuzz-corpus/$t"
  mkdir -p "$corpus"
  echo "== $t: ${seconds}s"
  # shellcheck disable=SC2086
  "$build/fuzz/$t" -max_total_time="$seconds" ${extra[$t]} -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/$t-" "$corpus" "${seeds[$t]}"
done
