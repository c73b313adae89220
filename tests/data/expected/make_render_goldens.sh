#!/usr/bin/env bash
# Writes the expected frames of tests/gfx/gs_render_fire_test.cpp with ImageMagick, from the
# geometry the test scripts draw (64 x 64, rows counted from the top), and the test texture.
set -euo pipefail
cd "$(dirname "$0")"
navy='rgb(0,0,128)'
# Clears: the whole frame, then a 16-pixel-wide rectangle; a 0.5-wide clear draws nothing.
convert -size 64x64 "xc:$navy" -fill 'rgb(128,0,0)' -draw 'rectangle 0,0 15,63' -depth 8 render_clears.ppm
# A 32 x 32 sprite centred on (40, 24) and a 16 x 16 one centred on (16, 16), textured by a
# state-block resource with the quadrant texture.
convert -size 64x64 "xc:$navy" \
	-fill 'rgb(255,0,0)' -draw 'rectangle 8,8 15,15' -fill 'rgb(0,255,0)' -draw 'rectangle 16,8 23,15' \
	-fill 'rgb(0,0,255)' -draw 'rectangle 8,16 15,23' -fill 'rgb(255,255,255)' -draw 'rectangle 16,16 23,23' \
	-fill 'rgb(255,0,0)' -draw 'rectangle 24,8 39,23' -fill 'rgb(0,255,0)' -draw 'rectangle 40,8 55,23' \
	-fill 'rgb(0,0,255)' -draw 'rectangle 24,24 39,39' -fill 'rgb(255,255,255)' -draw 'rectangle 40,24 55,39' \
	-depth 8 render_sprite_stateblock.ppm
# A fade of alpha 2.0 over the whole width of the lower half.
convert -size 64x64 "xc:$navy" -fill 'rgb(255,255,0)' -draw 'rectangle 0,32 63,63' -depth 8 render_fade.ppm
# Two normal targets (left half red, right half green) and a present target.
convert -size 64x64 'xc:rgb(255,0,0)' -fill 'rgb(0,255,0)' -draw 'rectangle 32,0 63,63' -depth 8 render_targets.ppm
# A scene quad (material diffuse 1, 0.5, 0.25) lit head-on by a white directional light through an
# orthographic camera: 32 x 16 pixels at columns 16..47, rows 12..27.
convert -size 64x64 "xc:$navy" -fill 'rgb(255,128,64)' -draw 'rectangle 16,12 47,27' -depth 8 render_scene.ppm
# The same with linear vertex fog from 0 to 10 in blue: the quad at depth 5 is half fogged.
convert -size 64x64 "xc:$navy" -fill 'rgb(128,64,160)' -draw 'rectangle 16,12 47,27' -depth 8 render_fog.ppm
# The same layer again, reflected about y = 0 and added onto the frame: rows 36..51.
convert -size 64x64 "xc:$navy" -fill 'rgb(255,128,64)' -draw 'rectangle 16,12 47,27' \
	-fill 'rgb(255,128,192)' -draw 'rectangle 16,36 47,51' -depth 8 render_reflect.ppm
# Mesh-font text "ABA" (A one 8-pixel cell, B half of it, cells 8 apart) centred on x = 32 (rows
# 20..27), right-aligned on x = 60 (rows 40..47) and from x = 4 (rows 56..63).
convert -size 64x64 xc:black -fill white \
	-draw 'rectangle 12,20 19,27' -draw 'rectangle 30,20 33,27' -draw 'rectangle 44,20 51,27' \
	-draw 'rectangle 20,40 27,47' -draw 'rectangle 38,40 41,47' -draw 'rectangle 52,40 59,47' \
	-draw 'rectangle 4,56 11,63' -draw 'rectangle 22,56 25,63' -draw 'rectangle 36,56 43,63' \
	-depth 8 render_text.ppm
# The texture, 32 x 32 in four quadrants: red, green / blue, white.
convert -size 32x32 xc:red -fill lime -draw 'rectangle 16,0 31,15' -fill blue -draw 'rectangle 0,16 15,31' \
	-fill white -draw 'rectangle 16,16 31,31' -strip PNG24:../render/checker.png
