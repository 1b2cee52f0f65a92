#!/usr/bin/env bash
# Fuzzes the firmware file parsers (Intel HEX, S-records) for a bounded time with libFuzzer under
# ASan/UBSan. Exits non-zero when the fuzzer finds a fault; the input that caused it is left in the
# build directory as crash-* / leak-* / timeout-*.
#
#   scripts/fuzz.sh [seconds]          default 60
#   VQ7_FUZZ_BUILD_DIR=dir             build directory (default build-fuzz)
#   JOBS=n                             build jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${VQ7_FUZZ_BUILD_DIR:-build-fuzz}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVQ7_FUZZ=ON -DVQ7_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target fuzz_image_parsers -j "${JOBS:-2}"

# New inputs go to a work corpus in the build directory; the committed seeds stay as they are.
corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
"$build/fuzz/fuzz_image_parsers" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -dict=fuzz/image.dict -artifact_prefix="$build/" "$corpus" fuzz/corpus
