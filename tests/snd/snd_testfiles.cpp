// snd_testfiles.cpp: see snd_testfiles.h.
#include "snd_testfiles.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dsound/ds_output.h"
#include "snd/snd_main.h"
#include "snd/snd_notes.h"

namespace snd_test {

std::string MakeWav(const std::string &dir, const std::string &name, int channels, int bits, int rate,
                    double seconds, double freq, double amp)
{
	const std::string path = dir + "/" + name;
	char cmd[2048];
	// The script tests the sample size itself: 16 packs little-endian words, anything else single
	// bytes centred on 128, so pass only 8 or 16. A sine at 0.5 peaks at 16384 or 192. The doubled
	// percent sign survives snprintf as Python's modulo.
	snprintf(cmd, sizeof cmd,
	         "python3 -c \"\n"
	         "import wave, math, struct\n"
	         "w = wave.open('%s', 'wb')\n"
	         "w.setnchannels(%d); w.setsampwidth(%d); w.setframerate(%d)\n"
	         "n = int(%f * %d)\n"
	         "out = bytearray()\n"
	         "for k in range(n):\n"
	         "    v = math.sin(2 * math.pi * %f * k / %d) * %f if %f > 0 else ((k * 7) %% 30000) / 32768.0\n"
	         "    for c in range(%d):\n"
	         "        out += struct.pack('<h', int(round(v * 32767))) if %d == 16 else bytes([int(round(128 "
	         "+ v * 127))])\n"
	         "w.writeframes(bytes(out)); w.close()\n\"",
	         path.c_str(), channels, bits / 8, rate, seconds, rate, freq, rate, amp, freq, channels, bits);
	// ASSERT needs a void function, so a failure is only recorded and the path is returned anyway.
	EXPECT_EQ(system(cmd), 0) << cmd;
	return path;
}

std::string MakeOgg(const std::string &dir, const std::string &name, int channels, int rate, double seconds,
                    double freq)
{
	const std::string wav = MakeWav(dir, name + ".src.wav", channels, 16, rate, seconds, freq);
	const std::string path = dir + "/" + name;
	const std::string cmd = "oggenc -Q -q 4 -o '" + path + "' '" + wav + "'";
	if (system(cmd.c_str()) != 0)
		return "";
	remove(wav.c_str());
	return path;
}

std::vector<int16_t> DecodeOgg(const std::string &path)
{
	std::vector<int16_t> pcm;
	OggVorbis_File vf;
	if (ov_fopen(path.c_str(), &vf) != 0)
		return pcm;
	ov_pcm_seek(&vf, 0); // (a chained file is left at its last stream once opened)
	char buf[8192];
	int section;
	long n;
	// Zero is the end of the file. A negative result marks a gap or bad data and is skipped, so
	// decoding goes on after it. The count is in bytes, hence the cast after adding n.
	while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) != 0)
		if (n > 0)
			pcm.insert(pcm.end(), (int16_t *)buf, (int16_t *)(buf + n));
	ov_clear(&vf);
	return pcm;
}

// Widens byte by byte without decoding UTF-8, so it suits ASCII paths only.
std::u16string W(const std::string &s)
{
	return std::u16string(s.begin(), s.end());
}

SoundDevice::SoundDevice()
{
	DS_UseManualOutput(true);
	g_snd.CreateDevice(nullptr, 0);
	g_snd.SetGlobalVolume(100, 100);
	// This size is the limit that the test of the 33rd play relies on.
	g_sndNotes.Alloc(32);
	g_sndNotes.Clear();
}

// Takes things down in dependency order: voices, notes, samples, then the device. The group fields
// are reset because g_snd is global and would carry them into the next test.
SoundDevice::~SoundDevice()
{
	g_snd.StopAllSamples();
	g_sndNotes.Clear();
	g_sndNotes.Free();
	for (int i = 0; i < SND_SLOTS; i++)
		g_snd.ReleaseSample(i);
	g_snd.DestroyDevice();
	for (float &f : g_snd.m_groupFactor)
		f = 1.0f;
	g_snd.m_activeGroupMask = 1;
	g_snd.m_changeMask = 0;
	g_snd.SetReverseStereo(false);
	DS_UseManualOutput(false);
}

std::vector<int16_t> SoundDevice::Pull(unsigned frames)
{
	// Two samples for each frame, left then right.
	std::vector<int16_t> out(frames * 2);
	EXPECT_EQ(DS_ManualPull(out.data(), frames), frames);
	return out;
}

} // namespace snd_test
