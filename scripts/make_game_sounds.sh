#!/usr/bin/env bash
# Makes the sample game's sounds in game/sounds/ (committed; run again only to change them):
#   music.ogg  8 s of looping chords, stereo, streamed by the game (python3 + oggenc)
#   blip.wav   a short 2D blip, mono 16-bit 22050 Hz
#   hum.wav    a one-second mono hum that loops seamlessly, played in 3D
set -euo pipefail
cd "$(dirname "$0")/../game/sounds"
python3 - <<'PY'
import math, struct, wave

def write(name, channels, rate, frames):
    w = wave.open(name, "wb")
    w.setnchannels(channels)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<" + "h" * channels, *(max(-32767, min(32767, int(s * 32767))) for s in f))
                           for f in frames))
    w.close()

# Music: four chords of two seconds, each note with a soft attack and decay; left and right
# voices differ a little so the stereo is audible.
rate = 44100
chords = [(220.0, 277.18, 329.63), (196.0, 246.94, 293.66), (174.61, 220.0, 261.63), (196.0, 246.94, 311.13)]
frames = []
for c, notes in enumerate(chords):
    for k in range(2 * rate):
        t = k / rate
        env = min(1.0, t * 8) * math.exp(-t * 0.8)
        l = sum(math.sin(2 * math.pi * f * t) for f in notes) / len(notes)
        r = sum(math.sin(2 * math.pi * f * 1.003 * t + 0.5) for f in notes) / len(notes)
        frames.append((0.35 * env * l, 0.35 * env * r))
write("music_src.wav", 2, rate, frames)

# Blip: 0.15 s sweep from 880 to 1320 Hz with a quick fade.
rate = 22050
n = int(0.15 * rate)
phase = 0.0
frames = []
for k in range(n):
    f = 880 + 440 * k / n
    phase += 2 * math.pi * f / rate
    frames.append((0.5 * math.sin(phase) * (1 - k / n),))
write("blip.wav", 1, rate, frames)

# Hum: whole periods of 110 Hz and 220 Hz in one second, so the loop has no seam.
frames = [(0.3 * math.sin(2 * math.pi * 110 * k / rate) + 0.15 * math.sin(2 * math.pi * 220 * k / rate),)
          for k in range(rate)]
write("hum.wav", 1, rate, frames)
PY
oggenc -Q -q 3 -o music.ogg music_src.wav
rm music_src.wav
ls -l music.ogg blip.wav hum.wav
