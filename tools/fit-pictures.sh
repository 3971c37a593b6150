#!/usr/bin/env bash
# Makes the before/after pictures of the README's fit section from
# ImageMagick's built-in pictures, with the vexillor-cli of a build:
#
#   tools/fit-pictures.sh CLI [OUT_DIR]      (default OUT_DIR: docs/fit)
#
# For each of logo:, wizard: and rose:, the picture as ImageMagick draws it
# (before), the EPA 2.0 logo fit makes of it with diffusion, in the colours
# the boot screen shows, and the EPA 1.0 logo on the BIOS's EGA screen (its
# top right corner, twice the size, pixels kept square).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 CLI [OUT_DIR]" >&2
  exit 2
fi
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${2:-$repo/docs/fit}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for name in logo wizard rose; do
  convert "$name:" "$name.png"
  cp "$name.png" "$out/$name-before.png"
  "$cli" fit --dither diffusion "$name.png" "$name.epa" >/dev/null
  "$cli" preview "$name.epa" "$out/$name-epa2.png"
  "$cli" fit --to 1.0 "$name.png" "$name-1.epa" >/dev/null
  "$cli" preview --screen "$name-1.epa" "$name-screen.png"
  # The logo (at x 480, y 14) and a little of the screen around it.
  height=$("$cli" info "$name-1.epa" | sed -n 's/^Height : \([0-9]*\) pixels$/\1/p')
  convert "$name-screen.png" -crop "160x$((height + 28))+470+0" +repage -sample 200% \
      "$out/$name-epa1-screen.png"
done
echo "fit-pictures: pictures in $out"
