// Loading sound files into sample slots: the WAV and Ogg candidates (disk and archive), 3D
// requests the file cannot meet, short streams loaded whole, the stream ring against
// vorbisfile's own decoding, and play positions kept across a device reset.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "platform/dsound/ds_output.h"
#include "snd/snd_dsound.h"
#include "snd/snd_guard.h"
#include "snd/snd_main.h"
#include "snd/snd_notes.h"
#include "snd/snd_stream.h"
#include "snd_testfiles.h"
#include "sys/s_file.h"

using namespace snd_test;

namespace {

const DWORD k2D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
const DWORD k3D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRL3D;

class SndLoad : public ::testing::Test
{
  protected:
	int Load(const char *name, const std::string &path, DWORD flags = k2D, bool streamed = false,
	         DWORD count = 2)
	{
		int slot = -1;
		const std::u16string p = W(path);
		const int r =
		    g_snd.LoadSample(&slot, name, count, p.c_str(), flags, false, streamed, 1.0f, 100.0f, 0);
		return r == 0 ? slot : -1;
	}
	fire_test::TempDir dir;
	SoundDevice dev;
};

TEST_F(SndLoad, CandidatesPreferTheWavOnDiskAndTheOggOtherwise)
{
	MakeWav(dir.Path(), "both.wav", 1, 16, 44100, 0.5, 440);
	MakeOgg(dir.Path(), "both.ogg", 1, 44100, 1.5, 440);
	MakeOgg(dir.Path(), "onlyogg.ogg", 1, 44100, 1.5, 440);
	int s = Load("both", dir.Path() + "/both");
	ASSERT_GE(s, 0);
	EXPECT_FLOAT_EQ(g_snd.Slot(s)->length, 0.5f);
	// The extension given is replaced: the same pair of candidates.
	s = Load("both2", dir.Path() + "/both.ogg");
	ASSERT_GE(s, 0);
	EXPECT_FLOAT_EQ(g_snd.Slot(s)->length, 0.5f);
	s = Load("onlyogg", dir.Path() + "/onlyogg.wav");
	ASSERT_GE(s, 0);
	EXPECT_NEAR(g_snd.Slot(s)->length, 1.5f, 0.01f);
	EXPECT_EQ(Load("none", dir.Path() + "/missing"), -1);
	EXPECT_EQ(g_snd.FindSample("none"), -1);
}

TEST_F(SndLoad, AnArchivedWavIsNotLoadedButAnArchivedOggIs)
{
	const std::string wav = fire_test::ReadFile(MakeWav(dir.Path(), "src.wav", 1, 16, 44100, 0.5, 440));
	const std::string ogg = fire_test::ReadFile(MakeOgg(dir.Path(), "src.ogg", 1, 44100, 1.5, 440));
	fire_test::MfWriter mf;
	mf.Add(u"arch.wav", wav);
	mf.Add(u"arch.ogg", ogg);
	mf.Add(u"wavonly.wav", wav);
	mf.Add(u"stereo.ogg", fire_test::ReadFile(MakeOgg(dir.Path(), "st.ogg", 2, 44100, 0.5, 440)));
	ASSERT_TRUE(mf.Save(dir.Path() + "/snd.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(W(dir.Path() + "/snd.mf").c_str()));
	for (bool streamed : {false, true}) {
		const int s = Load(streamed ? "arch_s" : "arch", "sounds\\arch", k3D, streamed);
		ASSERT_GE(s, 0) << streamed;
		EXPECT_NEAR(g_snd.Slot(s)->length, 1.5f, 0.01f);
		EXPECT_EQ(g_snd.Slot(s)->streamed, streamed);
		EXPECT_EQ(g_snd.Slot(s)->is3D, 1);
	}
	EXPECT_EQ(Load("wavonly", "sounds\\wavonly"), -1);
	// Stereo cannot have 3D control: the retry without it reads the archive's data again.
	const int st = Load("stereo", "sounds\\stereo", k3D);
	ASSERT_GE(st, 0);
	EXPECT_EQ(g_snd.Slot(st)->is3D, 0);
	EXPECT_EQ(g_snd.Slot(st)->flags & DSBCAPS_CTRL3D, 0u);
	g_fileSearch.RemoveArchive(nullptr);
	for (int i = 0; i < g_fileSearch.EntryCount(); i++)
		if (g_fileSearch.Entry(i).archive) {
			char16_t p[MAX_PATH];
			std::memcpy(p, g_fileSearch.Entry(i).path, sizeof p);
			g_fileSearch.RemovePath(p);
			break;
		}
}

TEST_F(SndLoad, WavLengthsAnd3DRequestsTheFileCannotMeet)
{
	// The length counts two bytes per sample: 22050 bytes of 8-bit mono at 22050 Hz give 0.5 s.
	int s = Load("eight", MakeWav(dir.Path(), "eight.wav", 1, 8, 22050, 1.0, 300));
	ASSERT_GE(s, 0);
	EXPECT_FLOAT_EQ(g_snd.Slot(s)->length, 0.5f);

	// A stereo WAV asked for 3D: loaded without 3D control.
	s = Load("stereo", MakeWav(dir.Path(), "stereo.wav", 2, 16, 44100, 0.25, 300), k3D);
	ASSERT_GE(s, 0);
	EXPECT_EQ(g_snd.Slot(s)->is3D, 0);
	EXPECT_EQ(g_snd.Slot(s)->flags & DSBCAPS_CTRL3D, 0u);
	EXPECT_FLOAT_EQ(g_snd.Slot(s)->length, 0.25f);

	// A mono one gets it, on every buffer.
	s = Load("mono3d", MakeWav(dir.Path(), "mono3d.wav", 1, 16, 44100, 0.25, 300), k3D, false, 3);
	ASSERT_GE(s, 0);
	EXPECT_EQ(g_snd.Slot(s)->is3D, 1);
	EXPECT_EQ(g_snd.GetBufferCaps(s, 2).dwFlags & DSBCAPS_CTRL3D, (DWORD)DSBCAPS_CTRL3D);

	// A 3D algorithm the platform substitutes (full HRTF) still gives a 3D sample.
	int slot = -1;
	const std::u16string hrtf = W(MakeWav(dir.Path(), "hrtf.wav", 1, 16, 44100, 0.25, 300));
	ASSERT_EQ(g_snd.LoadSample(&slot, "hrtf", 2, hrtf.c_str(), k3D, false, false, 1, 100, 3), 0);
	EXPECT_EQ(g_snd.Slot(slot)->is3D, 1);
	EXPECT_EQ(g_snd.Slot(slot)->flags & DSBCAPS_CTRL3D, (DWORD)DSBCAPS_CTRL3D);

	// Not a WAV: refused, the slot stays free with no name.
	dir.Write("bad.wav", "RIFF\x04\0\0\0WAVE");
	EXPECT_EQ(Load("bad", dir.Path() + "/bad.wav"), -1);
	EXPECT_EQ(g_snd.FindSample("bad"), -1);
}

TEST_F(SndLoad, AShortStreamIsLoadedWhole)
{
	const int s = Load("short", MakeOgg(dir.Path(), "short.ogg", 2, 44100, 0.5, 500), k2D, true, 4);
	ASSERT_GE(s, 0);
	const SND_sample_s *slot = g_snd.Slot(s);
	EXPECT_EQ(slot->streamed, 0);
	EXPECT_EQ(slot->stream, nullptr);
	EXPECT_EQ(slot->sound->GetBufferCount(), 1u);
	EXPECT_NEAR(slot->length, 0.5f, 0.01f);
	const uint32_t id = g_sndNotes.Play2D("short", 0, 0, 1.0f, 0xFFFFFFFF, 0);
	g_sndNotes.FrameMove(0.01f);
	EXPECT_TRUE(g_sndNotes.IsPlaying(id));
	EXPECT_GT(std::abs(dev.Pull(4410)[4000]) + std::abs(dev.Pull(10)[0]), 0);
}

// Plays a streamed note with sound frames of 441 frames (10 ms) and returns what was heard.
std::vector<int16_t> PlayStream(SoundDevice &dev, uint32_t id, unsigned frames, bool *ended)
{
	std::vector<int16_t> heard;
	*ended = false;
	g_sndNotes.FrameMove(0.01f); // starts the note
	for (unsigned done = 0; done < frames; done += 441) {
		auto s = dev.Pull(441);
		heard.insert(heard.end(), s.begin(), s.end());
		g_sndNotes.FrameMove(0.01f);
		if (!g_sndNotes.IsPlaying(id)) {
			*ended = true;
			break;
		}
	}
	return heard;
}

TEST_F(SndLoad, TheStreamRingHoldsExactlyVorbisfilesPcm)
{
	const std::string path = MakeOgg(dir.Path(), "music.ogg", 2, 44100, 3.2, 330);
	const std::vector<int16_t> pcm = DecodeOgg(path);
	ASSERT_GT(pcm.size(), 2u * 44100 * 3);
	const int s = Load("music", path, k2D, true);
	ASSERT_GE(s, 0);
	ASSERT_NE(g_snd.Slot(s)->stream, nullptr);

	// Not looping: the stream plays its data once over several wraps of the one-second ring,
	// then holds the last frame until the cursor passes the data, and the note ends.
	bool ended = false;
	uint32_t id = g_sndNotes.Play2D("music", 0, 0, 1.0f, 0xFFFFFFFF, 0);
	std::vector<int16_t> heard = PlayStream(dev, id, 44100 * 5, &ended);
	EXPECT_TRUE(ended);
	ASSERT_GE(heard.size(), pcm.size());
	EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), heard.begin()));
	EXPECT_EQ(heard[pcm.size()], pcm[pcm.size() - 2]); // the last frame repeated

	// Looping: after the end of the data it starts over.
	id = g_sndNotes.Play2D("music", 0, 1, 1.0f, 0xFFFFFFFF, 0);
	heard = PlayStream(dev, id, 44100 * 7, &ended);
	EXPECT_FALSE(ended);
	ASSERT_GE(heard.size(), 2 * pcm.size());
	EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), heard.begin()));
	EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 88200, heard.begin() + pcm.size()));
	EXPECT_GT(g_snd.Slot(s)->stream->FramesWritten(), pcm.size() / 2);
}

TEST_F(SndLoad, PlayPositionsSurviveADeviceReset)
{
	const std::string path = MakeWav(dir.Path(), "ramp.wav", 1, 16, 44100, 2.0, 0);
	const std::string bytes = fire_test::ReadFile(path);
	const int16_t *src = (const int16_t *)(bytes.data() + 44); // Python's wave: a 44-byte header
	ASSERT_GE(Load("ramp", path, k2D, false, 1), 0);
	const uint32_t id = g_sndNotes.Play2D("ramp", 0, 1, 1.0f, 0xFFFFFFFF, 0);
	g_sndNotes.FrameMove(0.01f);
	for (int i = 0; i < 50; i++)
		dev.Pull(441); // the play cursor: the start of the block being heard

	// The resource manager's release and reload around a reset.
	g_snd.SavePlayPositions();
	DWORD saved = g_snd.Slot(g_snd.FindSample("ramp"))->savedPos[0];
	EXPECT_EQ(saved, 49u * 441 * 2);
	ASSERT_GE(Load("ramp", path, k2D, false, 1), 0);
	EXPECT_FALSE(g_snd.IsBufferPlaying(g_snd.FindSample("ramp"), 0));
	g_sndNotes.FrameMove(0.01f); // the note restarts its buffer
	EXPECT_TRUE(g_sndNotes.IsPlaying(id));
	auto s = dev.Pull(100);
	for (int i = 0; i < 100; i++)
		ASSERT_EQ(s[2 * i], src[49 * 441 + i]) << i;
}

TEST_F(SndLoad, AStreamResumesWhereItWasAfterADeviceReset)
{
	const std::string path = MakeOgg(dir.Path(), "long.ogg", 2, 44100, 3.0, 250);
	const std::vector<int16_t> pcm = DecodeOgg(path);
	ASSERT_GE(Load("long", path, k2D, true), 0);
	bool ended = false;
	const uint32_t id = g_sndNotes.Play2D("long", 0, 1, 1.0f, 0xFFFFFFFF, 0);
	PlayStream(dev, id, 44100 + 441 * 20, &ended); // past the first wrap of the ring
	g_snd.SavePlayPositions();
	const int slot = g_snd.FindSample("long");
	const uint32_t saved = g_snd.Slot(slot)->savedPos[0];
	EXPECT_EQ(saved, 44100u + 441 * 19); // the cursor: the start of the last block heard
	SND_CStreamBuffer *feeder = g_snd.Slot(slot)->stream;
	ASSERT_GE(Load("long", path, k2D, true), 0); // the reload keeps the feeder
	EXPECT_EQ(g_snd.Slot(slot)->stream, feeder);
	g_sndNotes.FrameMove(0.01f); // the note seeks its feeder and plays from the ring's start
	EXPECT_TRUE(g_sndNotes.IsPlaying(id));
	auto s = dev.Pull(441);
	EXPECT_TRUE(std::equal(s.begin(), s.end(), pcm.begin() + 2 * saved));
}

TEST_F(SndLoad, AFailedReloadLeavesNothingOfTheOldSample)
{
	const std::string path = MakeOgg(dir.Path(), "gone.ogg", 1, 44100, 2.0, 330);
	const int s = Load("gone", path, k2D, true);
	ASSERT_GE(s, 0);
	ASSERT_NE(g_snd.Slot(s)->stream, nullptr);
	remove(path.c_str());
	EXPECT_EQ(Load("gone", path, k2D, true), -1);
	const SND_sample_s *slot = g_snd.Slot(s);
	EXPECT_EQ(slot->sound, nullptr);
	EXPECT_EQ(slot->stream, nullptr);
	EXPECT_EQ(slot->ogg, nullptr);
	EXPECT_EQ(slot->memFile, nullptr);
	EXPECT_EQ(slot->name[0], 0);
}

TEST_F(SndLoad, ReverseStereoSwapsDecodedOggChannels)
{
	// Left a loud tone, right silent (sox-free: Python writes it, oggenc encodes it).
	const std::string src = dir.Path() + "/left.wav";
	const std::string py = "python3 -c \"import wave,struct,math\nw=wave.open('" + src +
	                       "','wb');w.setnchannels(2);w.setsampwidth(2);w.setframerate(44100)\n"
	                       "w.writeframes(b''.join(struct.pack('<hh',int(16000*math.sin(k/7)),0) for k in "
	                       "range(22050)));w.close()\"";
	ASSERT_EQ(system(py.c_str()), 0);
	ASSERT_EQ(system(("oggenc -Q -o '" + dir.Path() + "/left.ogg' '" + src + "'").c_str()), 0);
	remove(src.c_str());
	g_snd.SetReverseStereo(true);
	ASSERT_GE(Load("left", dir.Path() + "/left.ogg"), 0);
	g_sndNotes.Play2D("left", 0, 1, 1.0f, 0xFFFFFFFF, 0);
	g_sndNotes.FrameMove(0.01f);
	auto s = dev.Pull(4410);
	int l = 0, r = 0;
	for (size_t i = 0; i < s.size(); i += 2) {
		l = std::max(l, std::abs((int)s[i]));
		r = std::max(r, std::abs((int)s[i + 1]));
	}
	EXPECT_LT(l, 300);
	EXPECT_GT(r, 10000);
}

TEST_F(SndLoad, AStreamedSlotWithoutItsFeederEndsItsNotes)
{
	const int s = Load("feed", MakeOgg(dir.Path(), "feed.ogg", 1, 44100, 2.0, 330), k2D, true);
	ASSERT_GE(s, 0);
	const uint32_t started = g_sndNotes.Play2D("feed", 0, 1, 1.0f, 0xFFFFFFFF, 0);
	g_sndNotes.FrameMove(0.01f);
	ASSERT_TRUE(g_sndNotes.IsPlaying(started));
	// The feeder goes (as when the compressed copy could not be made): nothing dereferences it.
	SND_sample_s *slot = g_snd.Slot(s);
	delete slot->stream;
	slot->stream = nullptr;
	const uint32_t waiting = g_sndNotes.Play2D("feed", 0, 1, 1.0f, 0xFFFFFFFF, 0);
	g_sndNotes.FrameMove(0.01f);
	EXPECT_FALSE(g_sndNotes.IsPlaying(started));
	EXPECT_FALSE(g_sndNotes.IsPlaying(waiting));
	EXPECT_EQ(g_sndNotes.GetNoteTime(waiting), -1.0f);
	g_snd.SavePlayPositions();
	g_snd.RestorePlayPositions();
	g_snd.StopBuffer(s, 0);
	g_snd.PauseBuffer(s, 0);
}

TEST_F(SndLoad, ADeviceIndexPastTheListOpensTheDefaultDevice)
{
	fire_test::LogSink log;
	g_snd.CreateDevice(nullptr, 9);
	EXPECT_TRUE(g_snd.HasDevice());
	EXPECT_TRUE(g_snd.ListenerReady());
	EXPECT_EQ(g_snd.Default3DBufferParams().flMaxDistance, 100.0f);
	EXPECT_TRUE(log.Has("Sound device 9 not in the list of " + std::to_string(g_snd.DeviceCount()) +
	                    " devices: using the default device\n"))
	    << log.Text();
	EXPECT_TRUE(log.Has("Default sound device created")) << log.Text();
}

// The list holds SDL's output devices in its order (the primary driver skipped); each entry
// opens, and an index past the list opens the default device with its log line.
TEST(SndDevices, TheListIsSdlsOutputsAndEachOneOpens)
{
	DS_UseManualOutput(false);
	ASSERT_EQ(g_snd.EnumDevices(nullptr), DS_OK);
	const int n = SDL_GetNumAudioDevices(0);
	ASSERT_EQ(g_snd.DeviceCount(), (unsigned)std::max(0, std::min(n, 16)));
	for (unsigned i = 0; i < g_snd.DeviceCount(); i++) {
		const std::u16string desc = g_snd.DeviceDescription(i);
		EXPECT_EQ(std::string(desc.begin(), desc.end()), SDL_GetAudioDeviceName((int)i, 0)) << i;
		fire_test::LogSink log;
		g_snd.CreateDevice(nullptr, (int)i + 1);
		EXPECT_TRUE(g_snd.HasDevice()) << i;
		EXPECT_TRUE(log.Has("Create sound device " + std::string(SDL_GetAudioDeviceName((int)i, 0)))) << log.Text();
		EXPECT_FALSE(log.Has("Error creating")) << log.Text();
	}
	fire_test::LogSink log;
	const unsigned past = g_snd.DeviceCount() + 1;
	g_snd.CreateDevice(nullptr, (int)past);
	EXPECT_TRUE(g_snd.HasDevice());
	EXPECT_TRUE(log.Has("Sound device " + std::to_string(past) + " not in the list of " +
	                    std::to_string(g_snd.DeviceCount()) + " devices: using the default device\n"))
	    << log.Text();
	g_snd.DestroyDevice();
}

TEST(SndMemoryFile, SeeksStayWithinTheData)
{
	SND_CMemoryFile f("abcdef", 6);
	char b[8] = {};
	EXPECT_TRUE(f.Seek(6, 0));
	EXPECT_EQ(f.Read(b, 4), 0u);
	EXPECT_TRUE(f.Seek(-2, 2));
	EXPECT_EQ(f.Read(b, 4), 2u);
	EXPECT_EQ(std::string(b, 2), "ef");
	EXPECT_FALSE(f.Seek(7, 0));
	EXPECT_EQ(f.Tell(), 0u);
	EXPECT_FALSE(f.Seek(1, 3));

	// A disk file read into a sealed memory file keeps the bytes it had when read: a file
	// rewritten, shrunk or removed since changes nothing, and the copy cannot be changed either.
	fire_test::TempDir dir;
	dir.Write("six", "abcdef");
	const std::string path = dir.Path() + "/six";
	size_t size = 0;
	const void *view = nullptr;
	const int mem = SND_GuardFileCopy(path.c_str(), 1000, &size, &view);
	ASSERT_GE(mem, 0);
	ASSERT_EQ(size, 6u);
	std::unique_ptr<SND_CMemoryFile> copy(SND_CMemoryFile::FromMapping(view, 6));
	dir.Write("six", "xyz");
	ASSERT_EQ(remove(path.c_str()), 0);
	EXPECT_EQ(copy->Read(b, 8), 6u);
	EXPECT_EQ(std::string(b, 6), "abcdef");
	EXPECT_LT(pwrite(mem, "x", 1, 0), 0);
	EXPECT_LT(ftruncate(mem, 2), 0);
	close(mem);
	dir.Write("big", std::string(1001, 'b'));
	EXPECT_LT(SND_GuardFileCopy((dir.Path() + "/big").c_str(), 1000, &size, &view), 0);
}

// A reader opened with its first second already decoded (as the guarded child hands it over)
// gives vorbisfile's PCM from every position: within that second, across its end (where it opens
// the file), past it before it has opened, and after a rewind.
TEST(SndOggReader, AHandedFirstSecondJoinsTheDecodedRest)
{
	fire_test::TempDir dir;
	const std::string path = MakeOgg(dir.Path(), "seam.ogg", 2, 44100, 2.5, 330);
	const std::vector<int16_t> pcm = DecodeOgg(path);
	const std::string bytes = fire_test::ReadFile(path);
	ASSERT_GT(pcm.size(), 2u * 44100 * 2);
	const uint32_t total = (uint32_t)(pcm.size() / 2);
	const auto head = [&] {
		return std::vector<uint8_t>((const uint8_t *)pcm.data(), (const uint8_t *)(pcm.data() + 2 * 44100));
	};
	struct Case
	{
		const char *name;
		uint32_t seek; // before reading; UINT32_MAX: none
		bool rewindAfter;
	} cases[] = {
	    {"from the start, then rewound", UINT32_MAX, true},
	    {"within the first second", 22050, false},
	    {"at its end", 44100, false},
	    {"past it", 60000, false},
	};
	for (const Case &c : cases) {
		SND_CMemoryFile file(bytes.data(), (uint32_t)bytes.size());
		SND_COggFile reader;
		ASSERT_TRUE(reader.Open(&file, 2, 44100, total, true, head())) << c.name;
		EXPECT_EQ(reader.GetTotalFrames(), total) << c.name;
		const uint32_t from = c.seek == UINT32_MAX ? 0 : c.seek;
		if (c.seek != UINT32_MAX) {
			ASSERT_TRUE(reader.Seek(c.seek)) << c.name;
		}
		EXPECT_EQ(reader.Tell(), from) << c.name;
		std::vector<int16_t> got(2 * 44100);
		const uint32_t n = reader.ReadFrames(44100, got.data());
		ASSERT_EQ(n, std::min(44100u, total - from)) << c.name;
		EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2 * n, pcm.begin() + 2 * from)) << c.name;
		EXPECT_EQ(reader.Tell(), from + n) << c.name;
		if (c.rewindAfter) {
			ASSERT_TRUE(reader.Rewind());
			ASSERT_EQ(reader.ReadFrames(1000, got.data()), 1000u);
			EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2000, pcm.begin())) << c.name;
		}
	}
}

// A setup header with one bit changed (CRC mended, so libogg passes it) makes libvorbis divide by
// zero inside ov_read. Whole or streamed, from disk or from an archive, the load fails with a log
// line and the process goes on; the child that died is replaced, so good files still load, and
// the same bytes are refused at once the next time.
TEST_F(SndLoad, AFileThatKillsTheDecoderIsAFailedLoad)
{
	const std::string bad = fire_test::ReadFile(std::string(FIRE_TEST_DATA) + "/snd/setup_fpe.ogg");
	ASSERT_FALSE(bad.empty());
	// The fixture is hostile: the system decoder dies on it.
	{
		const pid_t pid = fork();
		if (pid == 0) {
			signal(SIGFPE, SIG_DFL);
			const std::vector<int16_t> pcm = DecodeOgg(std::string(FIRE_TEST_DATA) + "/snd/setup_fpe.ogg");
			_exit(pcm.empty() ? 2 : 0);
		}
		int status = 0;
		ASSERT_EQ(pid, waitpid(pid, &status, 0));
		ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGFPE) << status;
	}
	dir.Write("bad.ogg", bad);
	dir.Write("bad2.ogg", bad + std::string(7, '\0')); // other bytes: decoded again
	MakeOgg(dir.Path(), "good.ogg", 1, 44100, 1.5, 440);
	MakeOgg(dir.Path(), "three.ogg", 3, 22050, 1.5, 440); // refused without a death, no line
	fire_test::MfWriter mf;
	mf.Add(u"badarch.ogg", bad + "x");
	ASSERT_TRUE(mf.Save(dir.Path() + "/bad.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(W(dir.Path() + "/bad.mf").c_str()));
	struct Case
	{
		const char *name;
		std::string path;
		bool streamed;
		const char *log;
	} cases[] = {
	    {"bad_whole", dir.Path() + "/bad", false, "the Ogg Vorbis decoder failed on this file"},
	    {"bad_again", dir.Path() + "/bad", false, "refused before"},
	    {"bad_stream", dir.Path() + "/bad2", true, "the Ogg Vorbis decoder failed on this file"},
	    {"bad_arch", "sounds\\badarch", false, "the Ogg Vorbis decoder failed on this file"},
	    {"three_stream", dir.Path() + "/three", true, ""},
	};
	for (const Case &c : cases) {
		fire_test::LogSink log;
		const SND_guard_stats_s before = SND_GuardStats();
		EXPECT_EQ(Load(c.name, c.path, k2D, c.streamed), -1) << c.name;
		EXPECT_TRUE(*c.log ? log.Has(c.log) : !log.Has("decoder failed")) << c.name << ": " << log.Text();
		EXPECT_EQ(g_snd.FindSample(c.name), -1) << c.name;
		const unsigned died = std::string(c.log) == "refused before" || !*c.log ? 0u : 1u;
		EXPECT_EQ(SND_GuardStats().deaths, before.deaths + died) << c.name;
		const int good = Load("good", dir.Path() + "/good", k2D, c.streamed);
		ASSERT_GE(good, 0) << c.name;
		EXPECT_NEAR(g_snd.Slot(good)->length, 1.5f, 0.01f);
		g_snd.ReleaseSample(good);
	}
	g_fileSearch.RemoveArchive(nullptr);
	// The decoder is a new run of the engine's program, not a fork of this process (whose other
	// threads may hold a lock the fork would inherit).
	const pid_t child = SND_GuardStats().pid;
	ASSERT_GT(child, 0);
	char exe[4096] = {};
	ASSERT_GT(readlink(("/proc/" + std::to_string(child) + "/exe").c_str(), exe, sizeof exe - 1), 0);
	char *program = realpath(FIRE_EXE, nullptr);
	ASSERT_NE(program, nullptr);
	EXPECT_STREQ(program, exe);
	free(program);
}

} // namespace

namespace {

// A stream whose decoder dies part of the way in: three good seconds, then a chained link with
// the hostile setup header (the same format, so the reader would go on into it). The stream
// loads, plays the part its guarded child got through, and ends there; the process goes on and
// the next file loads.
TEST_F(SndLoad, AStreamWhoseDecoderDiesLaterPlaysUpToThereAndEnds)
{
	const std::string good = fire_test::ReadFile(MakeOgg(dir.Path(), "first.ogg", 1, 22050, 3.0, 440));
	const std::string bad = fire_test::ReadFile(std::string(FIRE_TEST_DATA) + "/snd/setup_fpe.ogg");
	ASSERT_FALSE(good.empty());
	ASSERT_FALSE(bad.empty());
	dir.Write("chained.ogg", good + bad);
	fire_test::LogSink log;
	const unsigned deaths = SND_GuardStats().deaths;
	const int s = Load("chained", dir.Path() + "/chained", k2D, true);
	ASSERT_GE(s, 0) << log.Text();
	ASSERT_NE(g_snd.Slot(s)->stream, nullptr);
	EXPECT_NEAR(g_snd.Slot(s)->length, 4.0f, 0.05f); // both links, as vorbisfile counts them

	bool ended = false;
	const uint32_t id = g_sndNotes.Play2D("chained", 0, 0, 1.0f, 0xFFFFFFFF, 0);
	const std::vector<int16_t> heard = PlayStream(dev, id, 44100 * 8, &ended);
	EXPECT_TRUE(ended);
	// Played: most of the good three seconds (up to the child's last report), never the rest.
	const double seconds = heard.size() / 2 / 44100.0;
	EXPECT_GT(seconds, 2.0);
	EXPECT_LT(seconds, 3.6);
	EXPECT_TRUE(log.Has("the Ogg Vorbis decoder failed on this file after ")) << log.Text();
	EXPECT_EQ(SND_GuardStats().deaths, deaths + 1);
	g_snd.ReleaseSample(s);
	const int next = Load("next", MakeOgg(dir.Path(), "next.ogg", 1, 22050, 2.0, 440), k2D, true);
	EXPECT_GE(next, 0);
}

} // namespace
