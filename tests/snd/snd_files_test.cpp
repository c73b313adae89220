// snd_files_test.cpp: sound files as users bring them, written by tools that share no code with
// the engine's readers (sox, ffmpeg, oggenc, Python's wave module and struct), loaded as the
// resource manager loads sounds. What sound buffers take (PCM of 1 or 2 channels, 8 or 16 bits,
// 100 to 200000 Hz; the loader asks for PCM, tag 1) plays with the samples ffmpeg or vorbisfile
// decode from the same file, read back from the mixer; the rest is refused with a log line that
// says why. Files are played at the output's rate so the mixer copies their samples unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/luatest.h"
#include "common/testcommon.h"
#include "snd/snd_main.h"
#include "snd/snd_notes.h"
#include "snd_testfiles.h"

using namespace snd_test;

namespace {

// Writes the WAV files of Python's wave module and the ones built chunk by chunk, all at once
// (python3 gen.py), each as src/CASE.wav. The samples are a ramp that differs per channel, so a
// misread channel, offset or width shows in the read-back.
const char *const kGen = R"(
import os, struct, wave
os.makedirs('src', exist_ok=True)

def pcm(frames, ch, width):
    b = bytearray()
    for k in range(frames):
        for c in range(ch):
            v = ((k * 37 + c * 5001) % 20000) - 10000
            if width == 1:
                b += bytes([128 + v // 80])
            else:
                b += (v << (8 * (width - 2))).to_bytes(width, 'little', signed=True)
    return bytes(b)

def chunk(cid, body, size=None):
    c = cid + struct.pack('<I', len(body) if size is None else size) + body
    return c + (b'\0' if len(body) % 2 else b'')

def fmt(ch, rate, bits, extra=None):
    align = ch * bits // 8
    body = struct.pack('<HHIIHH', 1, ch, rate, rate * align, align, bits)
    return chunk(b'fmt ', body + (extra if extra is not None else b''))

def riff(chunks, size=None):
    return b'RIFF' + struct.pack('<I', len(chunks) + 4 if size is None else size) + b'WAVE' + chunks

def with_wave(name, ch, width, rate, frames):
    w = wave.open('src/' + name + '.wav', 'wb')
    w.setnchannels(ch); w.setsampwidth(width); w.setframerate(rate)
    w.writeframes(pcm(frames, ch, width)); w.close()

with_wave('wave_u8_mono_11025', 1, 1, 11025, 3001)
with_wave('wave_s16_mono_44100', 1, 2, 44100, 5000)
with_wave('wave_s16_stereo_22050', 2, 2, 22050, 4000)
with_wave('wave_s16_mono_96000', 1, 2, 96000, 9000)
with_wave('wave_s24_mono', 1, 3, 44100, 2000)
with_wave('wave_s32_stereo', 2, 4, 44100, 2000)
with_wave('wave_s16_3ch', 3, 2, 44100, 2000)
with_wave('wave_s16_mono_250000', 1, 2, 250000, 2000)
with_wave('wave_s16_mono_tiny', 1, 2, 44100, 20)
data16 = pcm(4001, 1, 2)
files = {
    'list_odd_before_data': riff(fmt(1, 44100, 16) + chunk(b'LIST', b'INFOISFT\x07\0\0\0Lavf58\0') +
                                 chunk(b'data', data16)),
    'fact_cue_list_after_data': riff(fmt(1, 44100, 16) + chunk(b'fact', struct.pack('<I', 4001)) +
                                     chunk(b'data', data16) + chunk(b'cue ', struct.pack('<I', 0)) +
                                     chunk(b'LIST', b'adtl')),
    'u8_odd_data_then_list': riff(fmt(1, 22050, 8) + chunk(b'data', pcm(3001, 1, 1)) + chunk(b'LIST', b'INFOx')),
    'fmt_after_data': riff(chunk(b'data', data16) + fmt(1, 44100, 16)),
    'fmt_18_bytes': riff(fmt(2, 44100, 16, struct.pack('<H', 0)) + chunk(b'data', pcm(2000, 2, 2))),
    'data_size_past_end': riff(fmt(1, 44100, 16) + chunk(b'data', data16, len(data16) + 5000)),
    'riff_size_past_end': riff(fmt(1, 44100, 16) + chunk(b'data', data16), 0x7FFFFFFF),
    'cut_inside_data': riff(fmt(1, 44100, 16) + chunk(b'data', data16))[:44 + 3000],
    'no_sound_data': riff(fmt(1, 44100, 16) + chunk(b'data', b'')),
    'not_riff': b'ID3\x03\0\0\0\0\0\0' + data16,
}
for name, data in files.items():
    open('src/' + name + '.wav', 'wb').write(data)
)";

struct Row
{
	const char *name;
	std::string make; // shell command in the test folder; writes the file named by $F
	const char *ext;
	int rate;         // 0: refused
	const char *log;  // refused: a part of the log line; plays: nullptr
};

// A file gen.py wrote, under the row's name.
std::string Gen(const char *c)
{
	return std::string("cp src/") + c + ".wav \"$F\"";
}
std::string Sox(const std::string &opts, const std::string &tail = "")
{
	return "sox -V1 -n " + opts + " \"$F\" synth 0.2 sine 300 sine 700 gain -6" + tail;
}
std::string FfWav(const std::string &opts)
{
	return "ffmpeg -v error -f lavfi -i 'sine=f=350:d=0.2' -f lavfi -i 'sine=f=900:d=0.2' "
	       "-filter_complex amerge=inputs=2 " + opts + " -y \"$F\"";
}
// An Ogg Vorbis file encoded by oggenc from a WAV of gen.py.
std::string Oggenc(const char *gen, const char *q = "4")
{
	return std::string("oggenc -Q -q ") + q + " -o \"$F\" src/" + gen + ".wav";
}

const char *const kNotPcm = "Wave file must be PCM for 3D control.";
const char *const kBuffers = "sound buffers take PCM (tag 1) of 1 or 2 channels, 8 or 16 bits";

std::vector<Row> Rows()
{
	return {
	    // Python's wave module (always format tag 1) and files built chunk by chunk.
	    {"wave_u8_mono_11025", Gen("wave_u8_mono_11025"), "wav", 11025, nullptr},
	    {"wave_s16_stereo_22050", Gen("wave_s16_stereo_22050"), "wav", 22050, nullptr},
	    {"wave_s16_mono_96000", Gen("wave_s16_mono_96000"), "wav", 96000, nullptr},
	    {"wave_s24_mono", Gen("wave_s24_mono"), "wav", 0, "format tag 0x0001 (PCM), 1 channels, 24 bits, 44100 Hz"},
	    {"wave_s32_stereo", Gen("wave_s32_stereo"), "wav", 0, "format tag 0x0001 (PCM), 2 channels, 32 bits"},
	    {"wave_s16_3ch", Gen("wave_s16_3ch"), "wav", 0, "format tag 0x0001 (PCM), 3 channels, 16 bits"},
	    {"wave_s16_mono_250000", Gen("wave_s16_mono_250000"), "wav", 0, "1 channels, 16 bits, 250000 Hz"},
	    {"list_odd_before_data", Gen("list_odd_before_data"), "wav", 44100, nullptr},
	    {"fact_cue_list_after_data", Gen("fact_cue_list_after_data"), "wav", 44100, nullptr},
	    {"u8_odd_data_then_list", Gen("u8_odd_data_then_list"), "wav", 22050, nullptr},
	    {"fmt_after_data", Gen("fmt_after_data"), "wav", 44100, nullptr},
	    {"fmt_18_bytes", Gen("fmt_18_bytes"), "wav", 44100, nullptr},
	    {"data_size_past_end", Gen("data_size_past_end"), "wav", 44100, nullptr},
	    {"riff_size_past_end", Gen("riff_size_past_end"), "wav", 44100, nullptr},
	    {"cut_inside_data", Gen("cut_inside_data"), "wav", 44100, nullptr},
	    {"no_sound_data", Gen("no_sound_data"), "wav", 0, "Wave file holds no sound data."},
	    {"not_riff", Gen("not_riff"), "wav", 0, "Invalid wave file format."},
	    // sox: extensible headers for more than 16 bits or 2 channels, tag 3 for floats.
	    {"sox_u8_mono_11025", Sox("-r 11025 -c 1 -b 8"), "wav", 11025, nullptr},
	    {"sox_s16_stereo_48000", Sox("-r 48000 -c 2 -b 16"), "wav", 48000, nullptr},
	    {"sox_s16_mono_44100", Sox("-r 44100 -c 1 -b 16"), "wav", 44100, nullptr},
	    {"sox_s24_stereo", Sox("-r 44100 -c 2 -b 24"), "wav", 0, "format tag 0xFFFE (extensible, PCM), 2 channels, 24 bits"},
	    {"sox_f32_mono", Sox("-r 44100 -c 1 -e float -b 32"), "wav", 0, "format tag 0x0003 (IEEE float)"},
	    {"sox_s16_4ch", Sox("-r 48000 -c 4 -b 16"), "wav", 0, "format tag 0xFFFE (extensible, PCM), 4 channels"},
	    // To a pipe: RIFF and "data" sizes of about 2 GB, past the file's end.
	    {"sox_pipe", "sox -V1 -n -r 22050 -c 1 -b 16 -t wav - synth 0.2 sine 440 | cat > \"$F\"", "wav", 22050,
	     nullptr},
	    // ffmpeg: a LIST chunk before the data; extensible above 48000 Hz, 16 bits or 2 channels.
	    {"ff_u8_stereo_22050", FfWav("-ar 22050 -c:a pcm_u8"), "wav", 22050, nullptr},
	    {"ff_s16_stereo_44100", FfWav("-ar 44100 -c:a pcm_s16le"), "wav", 44100, nullptr},
	    {"ff_s16_mono_8000", FfWav("-ar 8000 -ac 1 -c:a pcm_s16le"), "wav", 8000, nullptr},
	    {"ff_s16_stereo_96000", FfWav("-ar 96000 -c:a pcm_s16le"), "wav", 0, "format tag 0xFFFE (extensible, PCM), 2 channels, 16 bits, 96000 Hz"},
	    {"ff_s24_stereo", FfWav("-ar 44100 -c:a pcm_s24le"), "wav", 0, "(extensible, PCM), 2 channels, 24 bits"},
	    {"ff_f32_mono", FfWav("-ar 44100 -ac 1 -c:a pcm_f32le"), "wav", 0, "(extensible, IEEE float), 1 channels, 32 bits"},
	    {"ff_s16_6ch", "ffmpeg -v error -f lavfi -i 'sine=f=350:d=0.2' -ac 6 -c:a pcm_s16le -y \"$F\"", "wav", 0,
	     "(extensible, PCM), 6 channels"},
	    // To a pipe: RIFF and "data" sizes of 0xFFFFFFFF.
	    {"ff_pipe", "ffmpeg -v error -f lavfi -i 'sine=f=350:d=0.2' -ar 44100 -c:a pcm_s16le -f wav - | cat > \"$F\"",
	     "wav", 44100, nullptr},
	    // Ogg Vorbis.
	    {"ogg_mono_44100", Oggenc("wave_s16_mono_44100"), "ogg", 44100, nullptr},
	    {"ogg_stereo_22050", Oggenc("wave_s16_stereo_22050"), "ogg", 22050, nullptr},
	    {"ogg_mono_11025", Oggenc("wave_u8_mono_11025", "0"), "ogg", 11025, nullptr},
	    {"ogg_mono_96000", Oggenc("wave_s16_mono_96000"), "ogg", 96000, nullptr},
	    {"ogg_stereo_48000_ffmpeg", FfWav("-ar 48000 -c:a libvorbis"), "ogg", 48000, nullptr},
	    {"ogg_5_1", "ffmpeg -v error -f lavfi -i 'sine=f=350:d=0.3' -ac 6 -c:a libvorbis -y \"$F\"", "ogg", 0,
	     "Ogg Vorbis of 6 channels at 44100 Hz; sound buffers take 1 or 2 channels"},
	    {"ogg_tiny", Oggenc("wave_s16_mono_tiny"), "ogg", 44100, nullptr},
	    // Two streams one after the other (a chained file) of the same format.
	    {"ogg_chained", Oggenc("wave_s16_mono_44100") + " -s 101 && mv \"$F\" a.ogg && " +
	                        Oggenc("wave_s16_mono_tiny", "1") + " -s 202 && cat \"$F\" >> a.ogg && mv a.ogg \"$F\"",
	     "ogg", 44100, nullptr},
	    {"ogg_not_ogg", Gen("not_riff"), "ogg", 0, "not an Ogg Vorbis file."},
	};
}

// ffmpeg's decoding of WAV files to 16-bit samples, one process for all: PATH.raw for each.
void DecodeWithFfmpeg(const std::vector<std::string> &paths)
{
	std::string in, out;
	for (size_t i = 0; i < paths.size(); i++) {
		in += " -i '" + paths[i] + "'";
		out += " -map " + std::to_string(i) + ":a -f s16le -c:a pcm_s16le -y '" + paths[i] + ".raw'";
	}
	const std::string cmd = "ffmpeg -v error" + in + out;
	ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
}

// The reference decoder's interleaved 16-bit samples of a file (ffmpeg's for a WAV, decoded by
// DecodeWithFfmpeg, vorbisfile's for Ogg Vorbis), and its channel count (ffprobe's).
std::vector<int16_t> Reference(const std::string &path, bool ogg, int *channels)
{
	const std::string probe = "ffprobe -v error -show_entries stream=channels -of csv=p=0 '" + path + "'";
	*channels = 0;
	if (FILE *p = popen(probe.c_str(), "r")) {
		if (fscanf(p, "%d", channels) != 1)
			*channels = 0;
		pclose(p);
	}
	if (ogg)
		return DecodeOgg(path);
	const std::string bytes = fire_test::ReadFile(path + ".raw");
	std::vector<int16_t> out(bytes.size() / 2);
	memcpy(out.data(), bytes.data(), out.size() * 2);
	return out;
}

class SndFiles : public ::testing::Test
{
  protected:
	fire_test::TempDir dir;
	SoundDevice dev;
};

TEST_F(SndFiles, WhatSoundBuffersTakePlaysAndTheRestIsRefusedWithAReason)
{
	if (system("command -v sox > /dev/null") != 0)
		GTEST_SKIP() << "sox is not installed (scripts/deps.sh installs it)";
	dir.Write("gen.py", kGen);
	ASSERT_EQ(system(("cd '" + dir.Path() + "' && python3 gen.py").c_str()), 0);
	const std::vector<Row> rows = Rows();
	std::vector<std::string> wavs;
	for (const Row &row : rows) {
		const std::string path = dir.Path() + "/" + row.name + "." + row.ext;
		const std::string cmd = "cd '" + dir.Path() + "' && F='" + path + "' && " + row.make;
		ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
		if (row.rate && std::string(row.ext) == "wav")
			wavs.push_back(path);
	}
	DecodeWithFfmpeg(wavs);

	const DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
	size_t played = 0, refused = 0;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		const std::string path = dir.Path() + "/" + row.name + "." + row.ext;
		const bool ogg = std::string(row.ext) == "ogg";
		fire_test::LogSink log;
		int slot = -1;
		const std::u16string wpath = W(path);
		const int r = g_snd.LoadSample(&slot, row.name, 1, wpath.c_str(), flags, false, false, 1, 100, 0);
		if (!row.rate) {
			EXPECT_NE(r, 0);
			EXPECT_EQ(g_snd.FindSample(row.name), -1);
			EXPECT_TRUE(log.Has(row.log)) << log.Text();
			const std::string why = row.log;
			if (why.find("extensible") != std::string::npos || why.find("IEEE") != std::string::npos) {
				EXPECT_TRUE(log.Has(kNotPcm)) << log.Text(); // the loader asks for tag 1 first
			}
			if (why.find("channels, ") != std::string::npos && !ogg) {
				EXPECT_TRUE(log.Has(kBuffers)) << log.Text();
			}
			refused++;
			continue;
		}
		ASSERT_EQ(r, 0) << log.Text();
		int channels = 0;
		const std::vector<int16_t> ref = Reference(path, ogg, &channels);
		ASSERT_TRUE(channels == 1 || channels == 2) << channels;
		const size_t frames = ref.size() / channels;
		ASSERT_GT(frames, 0u);
		if (ogg) { // (a WAV's length counts two bytes a sample, whatever its width)
			EXPECT_NEAR(g_snd.Slot(slot)->length, (double)frames / row.rate, 1e-4);
		}

		// At the output's rate the mixer copies the samples: mono to both sides.
		const uint32_t id = g_sndNotes.Play2D(row.name, 0, 0, 1.0f, 44100, 0);
		g_sndNotes.FrameMove(0.01f);
		ASSERT_TRUE(g_sndNotes.IsPlaying(id));
		const std::vector<int16_t> heard = dev.Pull((unsigned)frames + 64);
		size_t wrong = 0, first = frames;
		for (size_t i = 0; i < frames; i++) {
			const int16_t l = ref[i * channels], rr = ref[i * channels + channels - 1];
			if (heard[2 * i] != l || heard[2 * i + 1] != rr) {
				wrong++;
				first = std::min(first, i);
			}
		}
		EXPECT_EQ(wrong, 0u) << "first at frame " << first << " of " << frames << ": heard "
		                     << (first < frames ? heard[2 * first] : 0) << " want "
		                     << (first < frames ? ref[first * channels] : 0);
		for (size_t i = frames; i < frames + 64; i++)
			ASSERT_EQ(heard[2 * i], 0) << "silence after the end, frame " << i;
		g_snd.ReleaseSample(slot);
		played++;
	}
	EXPECT_EQ(played + refused, rows.size());
}

// Plays note `id` in sound frames of 441 frames (10 ms) until it ends or `frames` were heard.
std::vector<int16_t> Play(SoundDevice &dev, uint32_t id, size_t frames)
{
	std::vector<int16_t> heard;
	g_sndNotes.FrameMove(0.01f);
	while (heard.size() < 2 * frames && g_sndNotes.IsPlaying(id)) {
		const std::vector<int16_t> s = dev.Pull(441);
		heard.insert(heard.end(), s.begin(), s.end());
		g_sndNotes.FrameMove(0.01f);
	}
	return heard;
}

// A chained file (streams one after another, as `cat` joins them) plays its streams in order,
// whole or streamed; a stream in another format than the first is not played as if it were.
// (vorbisfile leaves a chained file at its last stream once opened: that was all one heard.)
TEST_F(SndFiles, AChainedFilePlaysItsStreamsInOrder)
{
	if (system("command -v sox > /dev/null") != 0)
		GTEST_SKIP() << "sox is not installed (scripts/deps.sh installs it)";
	const std::string make = "cd '" + dir.Path() + "' && "
	                         "sox -V1 -n -r 44100 -c 1 -b 16 a.wav synth 0.7 sine 300 gain -6 && "
	                         "sox -V1 -n -r 44100 -c 1 -b 16 b.wav synth 0.5 sine 800 gain -6 && "
	                         "sox -V1 -n -r 44100 -c 2 -b 16 c.wav synth 0.5 sine 500 gain -6 && "
	                         "oggenc -Q -s 11 -o a.ogg a.wav && oggenc -Q -s 22 -o b.ogg b.wav && "
	                         "oggenc -Q -s 33 -o c.ogg c.wav && oggenc -Q -s 44 -o d.ogg a.wav && "
	                         "cat a.ogg b.ogg d.ogg > same.ogg && cat a.ogg c.ogg > mixed.ogg";
	ASSERT_EQ(system(make.c_str()), 0) << make;
	const std::vector<int16_t> a = DecodeOgg(dir.Path() + "/a.ogg"), same = DecodeOgg(dir.Path() + "/same.ogg");
	ASSERT_EQ(same.size(), 2 * a.size() + DecodeOgg(dir.Path() + "/b.ogg").size());
	ASSERT_TRUE(std::equal(a.begin(), a.end(), same.begin()));

	const DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
	for (bool streamed : {false, true}) {
		SCOPED_TRACE(streamed ? "streamed" : "whole");
		for (const char *name : {"same", "mixed"}) {
			SCOPED_TRACE(name);
			int slot = -1;
			const std::u16string path = W(dir.Path() + "/" + name + ".ogg");
			const std::string key = std::string(name) + (streamed ? "_s" : "_w");
			ASSERT_EQ(g_snd.LoadSample(&slot, key.c_str(), 1, path.c_str(), flags, false, streamed, 1, 100, 0), 0);
			EXPECT_EQ(g_snd.Slot(slot)->streamed, streamed);
			const std::vector<int16_t> &want = std::string(name) == "same" ? same : a;
			const uint32_t id = g_sndNotes.Play2D(key.c_str(), 0, 0, 1.0f, 44100, 0);
			const std::vector<int16_t> heard = Play(dev, id, want.size() + 44100);
			ASSERT_GE(heard.size(), 2 * want.size());
			size_t wrong = 0;
			for (size_t i = 0; i < want.size(); i++)
				wrong += heard[2 * i] != want[i] || heard[2 * i + 1] != want[i];
			EXPECT_EQ(wrong, 0u);
			// Then silence (whole) or the last frame held (streamed): the stereo stream of "mixed"
			// is not heard as mono.
			const int last = heard[2 * want.size() - 2];
			for (size_t i = 2 * want.size(); i < heard.size(); i++)
				ASSERT_TRUE(heard[i] == 0 || heard[i] == last) << i << " " << heard[i];
			g_snd.ReleaseSample(slot);
		}
	}
}

} // namespace
