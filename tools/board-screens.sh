#!/usr/bin/env bash
# Makes the README's and the guide's picture of one logo on the boot screens
# of two BIOS builds, side by side, with the vexillor-cli of a build:
#
#   tools/board-screens.sh CLI IMAGE-A "CAPTION A" IMAGE-B "CAPTION B" OUT.png
#
# The logo is ImageMagick's built-in rose in a yellow frame, fitted to
# 160 x 140, so that a corner that cuts it shows; each screen's top right
# part is taken at twice the size.
set -euo pipefail

if [ $# -ne 6 ]; then
  echo "usage: $0 CLI IMAGE-A CAPTION-A IMAGE-B CAPTION-B OUT.png" >&2
  exit 2
fi
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
a=$(readlink -f "$2") b=$(readlink -f "$4") out=$(readlink -m "$6")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

convert rose: -resize '152x132!' -bordercolor '#ffd800' -border 4 logo.png
"$cli" fit --size 160x140 logo.png logo.epa >/dev/null
for side in a b; do
  image=$a caption=$3
  [ "$side" = b ] && image=$b caption=$5
  "$cli" preview --screen --bios "$image" logo.epa "$side.png" >/dev/null
  convert "$side.png" -crop 240x180+400+0 +repage -sample 200% -gravity south -background white -fill black \
      -font Liberation-Sans -pointsize 20 -splice 0x34 -annotate +0+6 "$caption" "$side-cap.png"
done
convert a-cap.png \( -size 16x394 xc:white \) b-cap.png +append "$out"
echo "board-screens: $out"
