// snd_guard.h: the system decoders (vorbisfile, libvorbis, libtheora) run on outside files only
// after a guarded child has run them over the same bytes to the end.
// Subsystem: sound and video. Those libraries trust their input: a mutated setup header can make
// libvorbis divide by zero inside ov_read, and a fault there would end the engine. A decode
// server, forked once and again after one dies, decodes what it is sent; a child that dies or
// refuses is a failed load. Verdicts are remembered by the bytes' digest, so a file checked once
// (a sound reloaded after every device reset, a looping video) is not decoded twice.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the guarded child decodes.
enum
{
	SND_GUARD_VORBIS = 1, // an Ogg Vorbis sound, through vorbisfile as the sound loader reads it
	SND_GUARD_VIDEO = 2   // an Ogg file with Theora pictures and Vorbis sound, as the video player reads it
};

// A whole Ogg Vorbis sound decoded in the guarded child: 16-bit little-endian PCM of `frames`
// frames (zeros where the decoder found holes), with its channel count and rate.
struct SND_guarded_pcm_s
{
	unsigned channels = 0;
	unsigned rate = 0;
	uint64_t frames = 0;
	std::vector<uint8_t> pcm;
};

// Decodes the whole sound in the child. False when the file does not open, has more than two
// channels, no length, more than `maxBytes` of PCM, or when the decoder died on it; the caller
// logs, except when the decoder died on the file: that is logged here with `what` naming it,
// and the file is refused at once from then on. The bytes are not kept.
bool SND_GuardedVorbisDecode(const void *data, size_t size, uint64_t maxBytes, SND_guarded_pcm_s *out,
                             const char *what);

// True when the child ran the decoders over the file (`kind`, above) to its end, or (a video) to
// their own refusal, without dying; a refused video is safe: the player's own opening refuses it
// again in its words. False when it died on it (logged, with `what` naming the file), could not
// be started, or (a sound) could not open the file or found no sound the loader plays (not
// logged: the loader refuses such a file without a line).
bool SND_GuardedCheck(int kind, const void *data, size_t size, const char *what);

// How many files the child has decoded, and how many of them killed it (tests); the running
// child's process id, -1 when none runs (benchmarks).
struct SND_guard_stats_s
{
	unsigned decodes = 0;
	unsigned deaths = 0;
	int pid = -1;
};
SND_guard_stats_s SND_GuardStats();
// Forgets every verdict, so the next check decodes again (benchmarks).
void SND_GuardForgetVerdicts();
