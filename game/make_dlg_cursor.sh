#!/usr/bin/env bash
# Draws the seven frames of the sample game's animated GUI cursor (dlg_cursor0.png to
# dlg_cursor6.png, 32 x 32 with alpha): an arrow whose fill runs through the hues, one frame per
# seventh of a second. Needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
for i in 0 1 2 3 4 5 6; do
	hue=$((i * 360 / 7))
	convert -size 32x32 xc:none -fill "hsl($hue,100%,60%)" -stroke black -strokewidth 1.5 \
		-draw "polygon 2,2 2,24 8,19 12,29 16,27 12,17 20,17" "dlg_cursor$i.png"
done
