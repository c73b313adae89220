#!/usr/bin/env bash
# Makes the sample game's video in game/ (committed; run again only to change it):
#   vid_demo.ogv    2 s of ffmpeg's moving test pattern, 128 x 96 at 25 pictures a second,
#                   Theora, with a stereo 44100 Hz Vorbis tone
#   vid_screen.png  the 128 x 96 texture the pictures are copied into (black, no alpha)
set -euo pipefail
cd "$(dirname "$0")/../game"
ffmpeg -nostdin -hide_banner -loglevel error -y \
	-f lavfi -i testsrc=s=128x96:r=25:d=2 \
	-f lavfi -i "sine=frequency=523.25:sample_rate=44100:d=2,volume=0.3" -ac 2 \
	-pix_fmt yuv420p -c:v libtheora -q:v 5 -c:a libvorbis -q:a 1 vid_demo.ogv
convert -size 128x96 xc:black PNG24:vid_screen.png
