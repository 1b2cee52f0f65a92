#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite
# (the normal build, then the AddressSanitizer/UBSan build unless VQ7_SKIP_ASAN=1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# ccache's own directory (not one in the checkout), so that a later clone on this machine finds the
# objects; paths taken relative to the checkout, and debug builds not keyed to its directory.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
jobs=$(nproc)

run_suite() {  # preset
  cmake --preset "$1" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  # The test programs and what they run, not the benchmarks or the window's own program.
  cmake --build --preset "$1" -j "$jobs" --target vq7_test_programs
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
