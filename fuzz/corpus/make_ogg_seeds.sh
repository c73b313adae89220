#!/bin/sh
# make_ogg_seeds.sh: writes the encoder-made seeds of the ogg and video fuzz targets (committed,
# a few KB each, so that a fuzz run does not depend on the encoders' versions). Run from this
# folder after changing it; needs ffmpeg (with libtheora and libvorbis), oggenc and python3.
set -e
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff="ffmpeg -hide_banner -loglevel error -y -fflags +bitexact"

# Video: Theora pictures with Vorbis sound (4:2:0, 64x48), pictures alone (4:2:2), and a picture
# size that is not a multiple of 16 (the frame is cropped) with mono sound at 11025 Hz.
$ff -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 \
	-t 0.4 -pix_fmt yuv420p -c:v libtheora -q:v 2 -c:a libvorbis -ac 2 -q:a 0 video/ff_av420.ogv
$ff -f lavfi -i testsrc=size=48x32:rate=8 -t 0.375 -pix_fmt yuv422p -c:v libtheora -q:v 2 video/ff_pic422.ogv
$ff -f lavfi -i testsrc=size=34x26:rate=5 -f lavfi -i sine=frequency=300:sample_rate=11025 \
	-t 0.4 -pix_fmt yuv420p -c:v libtheora -q:v 1 -c:a libvorbis -ac 1 -q:a 0 video/ff_odd34x26.ogv

# Sound: oggenc from WAV files written by python: stereo 44100 Hz, three channels (refused by the
# loader), and two logical streams of different rates one after the other (a chained file).
wav() { # name channels rate frames
	python3 -c "import math,struct,wave,sys
n,c,r,f=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]),int(sys.argv[4])
w=wave.open(n,'wb'); w.setnchannels(c); w.setsampwidth(2); w.setframerate(r)
w.writeframes(b''.join(struct.pack('<'+'h'*c,*[int(8000*math.sin(i*0.05*(k+1))) for k in range(c)]) for i in range(f)))
w.close()" "$tmp/$1" "$2" "$3" "$4"
}
wav st.wav 2 44100 4410
wav three.wav 3 8000 800
wav a.wav 1 8000 1600
wav b.wav 2 16000 1600
oggenc -Q -q 0 "$tmp/st.wav" -o ogg/oggenc_stereo44k.ogg
oggenc -Q -q 0 "$tmp/three.wav" -o ogg/oggenc_3ch.ogg
oggenc -Q -q 0 "$tmp/a.wav" -o "$tmp/a.ogg"
oggenc -Q -q 0 "$tmp/b.wav" -o "$tmp/b.ogg"
cat "$tmp/a.ogg" "$tmp/b.ogg" > ogg/oggenc_chained.ogg
