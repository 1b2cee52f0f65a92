#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite
# (the normal build, then the AddressSanitizer/UBSan build unless VQ7_SKIP_ASAN=1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
jobs=$(nproc)

run_suite() {  # preset
  cmake --preset "$1" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  # Most tests wait on simulated devices rather than compute, so they run side by side.
  ctest --preset "$1" --output-on-failure -j "$((jobs * 2))"
}

run_suite default
if [ "${VQ7_SKIP_ASAN:-0}" != 1 ]; then
  run_suite asan
fi
# The firmware file parsers under the fuzzer, briefly (scripts/fuzz.sh for longer runs).
if [ "${VQ7_SKIP_FUZZ:-0}" != 1 ]; then
  JOBS="$jobs" scripts/fuzz.sh "${VQ7_FUZZ_SECONDS:-30}"
fi
