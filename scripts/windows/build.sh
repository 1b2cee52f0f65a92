#!/usr/bin/env bash
# Builds the Windows package dist/vq7update-<version>-win64.zip: vq7update.exe, vq7update-cli.exe
# and vq7sim.exe with the Qt and MinGW runtime DLLs they load, the windows platform and style
# plugins, and README.txt. Everything comes from Debian's archive: the MinGW-w64 cross compiler and
# Qt built from Debian's qt6-base source by qt.sh (once; later runs reuse its cache).
#
#   scripts/windows/build.sh                 the package
#   scripts/windows/build.sh --tests         also the widget-free test programs (test.sh runs them)
#   scripts/windows/build.sh --no-package    the programs only (CI)
#
# VQ7_WIN_BUILD_DIR: the build directory (default build-win64). Prints the ZIP's path last.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tests=OFF
package=1
for arg in "$@"; do
  case "$arg" in
    --tests) tests=ON ;;
    --no-package) package=0 ;;
    *) echo "usage: $0 [--tests] [--no-package]" >&2; exit 2 ;;
  esac
done

"$here/deps.sh"
qt="$("$here/qt.sh" | tail -n1)"
[ -f "$qt/.complete" ] || { echo "build.sh: no Qt for Windows at '$qt'" >&2; exit 1; }
build="${VQ7_WIN_BUILD_DIR:-$root/build-win64}"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
fi
# Qt's toolchain file chains to the compiler settings Qt was built with; name them from this
# checkout, since the one that built the cache may be gone.
cmake -S "$root" -B "$build" -G Ninja >/dev/null \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DVQ7_BUILD_TESTS="$tests" -DVQ7_TEST_GROUPS="unit;link;sim" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64
targets=(vq7update vq7update-cli vq7sim)
if [ "$tests" = ON ]; then
  mapfile -t test_targets < <(cmake --build "$build" --target help | sed -n 's/^\(test_[a-z_0-9]*\):.*/\1/p')
  targets+=("${test_targets[@]}")
fi
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
[ "$package" = 1 ] || exit 0

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="vq7update-$version-win64"
dist="$root/dist"
stage="$dist/$name"
rm -rf "$stage" "$dist/$name.zip"
mkdir -p "$stage/platforms" "$stage/styles"
for exe in vq7update vq7update-cli vq7sim; do
  # Qt's toolchain may gather the programs in one folder: take them wherever they were put.
  cp "$(find "$build" -name "$exe.exe" -not -path '*/CMakeFiles/*' | head -n1)" "$stage/"
done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"

# Every DLL the programs and plugins import, found in Qt's folder or the cross compiler's; the
# rest are Windows' own.
gcc_dir="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
search=("$qt/bin" "$gcc_dir" /usr/x86_64-w64-mingw32/lib)
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
pending=("$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll)
while ((${#pending[@]})); do
  file="${pending[0]}"
  pending=("${pending[@]:1}")
  while read -r dll; do
    [ -e "$stage/$dll" ] && continue
    for dir in "${search[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$stage/"
        pending+=("$stage/$dll")
        break
      fi
    done
  done < <(imports "$file")
done
find "$stage" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded

# README.txt for Notepad: UTF-8 with a byte-order mark, CRLF line ends.
sed "s/@VERSION@/$version/g" "$here/README.txt.in" \
  | { printf '\xef\xbb\xbf'; sed 's/$/\r/'; } > "$stage/README.txt"

(cd "$dist" && zip -q -r -9 -X "$name.zip" "$name")
echo "$dist/$name.zip"
