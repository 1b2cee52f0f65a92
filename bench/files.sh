#!/usr/bin/env bash
# Loading a 2 MiB firmware file, as whole processes: vq7update-cli's `image` command (LoadImageFile,
# then the image written out) against objcopy and srec_cat converting the same file to a binary.
# The files are S3 and Intel HEX (type 04) records made by srec_cat from a random 2 MiB binary at
# 0xFFE00000; every command reads one and writes the 2 MiB binary, which is checked afterwards.
#
#   bench/files.sh [build-dir]        default: build (needs the vq7update-cli target built)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/builddir.sh "$@"
cli="$build/src/cli/vq7update-cli"
if [ ! -x "$cli" ]; then
  echo "build it first: cmake --build $build --target vq7update-cli" >&2
  exit 2
fi
for tool in hyperfine srec_cat objcopy cmp; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 2; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 2097152 /dev/urandom >"$tmp/fw.bin"
srec_cat "$tmp/fw.bin" -binary -offset 0xFFE00000 -o "$tmp/fw.mot" -Motorola -Address_Length=4
srec_cat "$tmp/fw.bin" -binary -offset 0xFFE00000 -o "$tmp/fw.hex" -Intel
ls -l "$tmp"/fw.mot "$tmp"/fw.hex | awk '{print $5, $9}'

for fmt in mot hex; do
  case $fmt in
    mot) srec=-Motorola; bfd=srec ;;
    hex) srec=-Intel; bfd=ihex ;;
  esac
  cli_cmd="$cli image $tmp/fw.$fmt --rom-size 2M --out $tmp/cli.bin"
  objcopy_cmd="objcopy -I $bfd -O binary $tmp/fw.$fmt $tmp/objcopy.bin"
  srec_cat_cmd="srec_cat $tmp/fw.$fmt $srec -offset -0xFFE00000 -o $tmp/srec_cat.bin -binary"
  # Each output is removed before every run: rewriting a file in place can make the file system
  # flush it on close, which would time the disk rather than the program.
  hyperfine -N --warmup 3 --min-runs 30 --prepare "rm -f $tmp/cli.bin $tmp/objcopy.bin $tmp/srec_cat.bin" \
    -n "vq7update-cli fw.$fmt" "$cli_cmd" -n "objcopy fw.$fmt" "$objcopy_cmd" -n "srec_cat fw.$fmt" "$srec_cat_cmd"
  for out in cli objcopy srec_cat; do
    cmd=${out}_cmd
    ${!cmd} >/dev/null 2>&1
    cmp -s "$tmp/fw.bin" "$tmp/$out.bin" || { echo "$out did not produce the binary from fw.$fmt" >&2; exit 1; }
  done
done
