#!/usr/bin/env bash
# Builds Qt's base module for 64-bit Windows (MinGW-w64, POSIX threads) from Debian's
# own source package, into a cache outside the work tree. A second run finds the cache
# and returns at once. Prints the install prefix on its last line.
#
#   scripts/windows/qt.sh            build when the cache has none (about 30 min on two cores)
#   scripts/windows/qt.sh --cached   never build: print the prefix, exit 1 when it is not built
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cached_only=0
[ "${1:-}" = --cached ] && cached_only=1
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)"
if [ -z "$qt_version" ]; then
  [ "$cached_only" = 1 ] && { echo "qt6-base-dev-tools is not installed"; exit 1; }
  "$here/deps.sh"
  qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
fi
# The options are part of the key: changing them builds a new Qt beside the old one.
options=(
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON
  -DFEATURE_tabletevent=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_openssl=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_libpng=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF
)
key="$(printf '%s\n' "$qt_version" "${options[@]}" | sha256sum | cut -c1-12)"
cache="${VQ7_CACHE:-$HOME/.cache/vq7}"
prefix="$cache/qt-${qt_version%%+*}-mingw64-$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
if [ "$cached_only" = 1 ]; then
  echo "$prefix"
  exit 1
fi

work="$cache/qt-src-${qt_version%%+*}"
mkdir -p "$work"
src="$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
if [ -z "$src" ]; then
  "$here/deps.sh" --source
  (cd "$work" && apt-get source --download-only "qt6-base=$qt_version" >&2 \
     && dpkg-source -x ./*.dsc >&2)
  src="$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
fi

build="$work/build-$key"
rm -rf "$build" "$prefix"
mkdir -p "$build"
start=$(date +%s)
cmake -S "$src" -B "$build" -G Ninja >&2 \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw64.cmake" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${options[@]}"
cmake --build "$build" --parallel "$(nproc)" >&2
cmake --install "$build" >&2
echo "$(( $(date +%s) - start ))" > "$prefix/.build-seconds"
touch "$prefix/.complete"
rm -rf "$build"
echo "$prefix"
