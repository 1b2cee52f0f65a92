#!/usr/bin/env bash
# Installs the Windows cross toolchain and Wine from Debian's packages. With --source,
# also makes sure apt can fetch source packages: where no deb-src entry exists, one is
# added beside the machine's own Debian entries, with the same addresses and suites.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools
          qt6-translations-l10n dpkg-dev ninja-build cmake zip unzip xvfb xauth imagemagick
          fonts-ipafont fonts-wine xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
if ((${#missing[@]})); then
  $SUDO apt-get update -qq
  updated=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "${1:-}" = --source ] || exit 0

has_src() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_src; then
  out=/etc/apt/sources.list.d/vq7-deb-src.sources
  tmp="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Only stanzas that point at Debian's own archive (signed by its keyring).
    awk 'BEGIN { RS=""; ORS="\n\n" }
         /debian-archive-keyring/ && /Types:[^\n]*deb/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb [^#]*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | sed 's/^/# from sources.list\n/' | grep -v '^#' > "$tmp.list" || true
    [ -s "$tmp.list" ] && $SUDO cp "$tmp.list" /etc/apt/sources.list.d/vq7-deb-src.list
  fi
  [ -s "$tmp" ] && $SUDO cp "$tmp" "$out"
  rm -f "$tmp" "$tmp.list"
  updated=0
fi
if [ "$updated" = 0 ]; then $SUDO apt-get update -qq; fi
