// Notes on the real engine: the table's limits, start delays, pause and continue, stop
// requests, scheduled changes, volume groups, stream refills and voice stealing.
#include <gtest/gtest.h>

#include <cmath>

#include "common/testcommon.h"
#include "snd/snd_dsound.h"
#include "snd/snd_main.h"
#include "snd/snd_notes.h"
#include "snd/snd_stream.h"
#include "snd_testfiles.h"

using namespace snd_test;

namespace {

// Every sample here is loaded with volume, pan and frequency control, because the notes change all
// three on a playing buffer.
const DWORD k2D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

class SndNotes : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		// "tone": a 2 s sine at half scale, 4 voices; "ramp": 2 s ramp, 1 voice.
		Load("tone", MakeWav(dir.Path(), "tone.wav", 1, 16, 44100, 2.0, 441), 4);
		Load("ramp", MakeWav(dir.Path(), "ramp.wav", 1, 16, 44100, 2.0, 0), 1);
	}
	// A failed assertion returns from Load alone, not from its caller. In SetUp it still keeps the
	// test body from running; a test that calls Load itself goes on and has to check what it looks
	// up.
	void Load(const char *name, const std::string &path, DWORD count, bool streamed = false)
	{
		int slot;
		ASSERT_EQ(g_snd.LoadSample(&slot, name, count, W(path).c_str(), k2D, false, streamed, 1, 100, 0), 0);
	}
	void Frame(float t = 0.01f) { g_sndNotes.FrameMove(t); }
	// Finds the live record by id. A null result means the note has ended, so the tests that
	// dereference the result directly rely on the note being alive. Look it up again after each
	// frame instead of keeping the pointer.
	SND_note_s *Note(uint32_t id)
	{
		for (int i = 0; i < g_sndNotes.Count(); i++)
			if (g_sndNotes.Record(i)->used && g_sndNotes.Record(i)->id == id)
				return g_sndNotes.Record(i);
		return nullptr;
	}
	// Samples are interleaved stereo, so ch 0 reads the left side and ch 1 the right. The cast to
	// double comes before fabs, so -32768 has a magnitude; an empty block gives 0.
	static double Peak(const std::vector<int16_t> &s, int ch)
	{
		double m = 0;
		for (size_t i = ch; i < s.size(); i += 2)
			m = std::max(m, std::fabs((double)s[i]));
		return m;
	}
	// Asks for four voices whatever the sample has. "ramp" has one, so an expected count of 1 also
	// needs indexes 1 to 3 to add 0.
	int PlayingBuffers(const char *name)
	{
		const int slot = g_snd.FindSample(name);
		int n = 0;
		for (unsigned b = 0; b < 4; b++)
			n += g_snd.IsBufferPlaying(slot, b);
		return n;
	}

	// Declared before dev, so it is destroyed after it: the samples are released while their files
	// still exist.
	fire_test::TempDir dir;
	SoundDevice dev;
};

TEST_F(SndNotes, The33rdPlayFailsAndIdsAreNeverReused)
{
	uint32_t last = 0;
	for (int i = 0; i < 32; i++) {
		// The 1 s delay and the lack of frames keep all 32 notes waiting, so the table's limit is
		// reached although "tone" has only 4 voices.
		const uint32_t id = g_sndNotes.Play2D("tone", 1.0f, 0, 1, 0xFFFFFFFF, 0);
		ASSERT_GT(id, last);
		last = id;
	}
	EXPECT_EQ(g_sndNotes.Play2D("tone", 0, 0, 1, 0xFFFFFFFF, 0), 0u);
	EXPECT_EQ(g_sndNotes.Play2D("nosuch", 0, 0, 1, 0xFFFFFFFF, 0), 0u);
	g_sndNotes.Stop(last);
	// Stop only leaves a request; the frame frees the record. The next play then fits in the
	// table, but still gets a higher id.
	Frame();
	EXPECT_EQ(Note(last), nullptr);
	EXPECT_GT(g_sndNotes.Play2D("tone", 0, 0, 1, 0xFFFFFFFF, 0), last);
}

TEST_F(SndNotes, AStartDelayCountsDownFrameByFrame)
{
	const uint32_t id = g_sndNotes.Play2D("tone", 0.25f, 0, 1, 0xFFFFFFFF, 0);
	// The delay goes 0.15, 0.05, -0.05. The frame that takes it below zero does not start the
	// note; the fourth one does.
	for (int i = 0; i < 3; i++) {
		Frame(0.1f);
		EXPECT_FALSE(g_sndNotes.IsPlaying(id)) << i;
	}
	Frame(0.1f);
	EXPECT_TRUE(g_sndNotes.IsPlaying(id));
	// At 441 Hz a period is 100 frames, so 441 frames contain the sine's exact crest.
	EXPECT_NEAR(Peak(dev.Pull(441), 0), 0.5 * 32767, 2);
}

TEST_F(SndNotes, PauseAndContinueResumeWhereTheVoiceStopped)
{
	const uint32_t id = g_sndNotes.Play2D("ramp", 0, 1, 1, 0xFFFFFFFF, 0);
	Frame();
	for (int i = 0; i < 10; i++)
		dev.Pull(441);
	EXPECT_TRUE(g_sndNotes.Pause(id));
	Frame();
	EXPECT_EQ(Peak(dev.Pull(441), 0), 0);
	const uint32_t pos = Note(id)->pausedPos;
	// The saved position is in bytes and is the start of the last block mixed: ten blocks were
	// pulled, so 9 * 441 frames * 2 bytes = 7938. That last block is therefore heard again after
	// the pause.
	EXPECT_EQ(pos, 9u * 441 * 2);
	EXPECT_TRUE(g_sndNotes.Continue(id));
	Frame();
	const std::string bytes = fire_test::ReadFile(dir.Path() + "/ramp.wav");
	const int16_t *src = (const int16_t *)(bytes.data() + 44);
	auto s = dev.Pull(10);
	// Frame 3969 of the ramp. The expected value comes from the file because the writer scales by
	// 32767/32768, which turns 27783 into 27782. Ramp values repeat only after 30000 frames, so a
	// match pins the position.
	EXPECT_EQ(s[0], src[pos / 2]);
	// The continued voice is the one the note stops.
	g_sndNotes.Stop(id);
	Frame();
	EXPECT_EQ(PlayingBuffers("ramp"), 0);
	EXPECT_EQ(Note(id), nullptr);
}

TEST_F(SndNotes, ContinueBeforeTheStartSendsTheNoteBackToWaiting)
{
	const uint32_t id = g_sndNotes.Play2D("tone", 0.5f, 0, 1, 0xFFFFFFFF, 0);
	g_sndNotes.Pause(id);
	Frame();
	EXPECT_TRUE(Note(id)->paused);
	g_sndNotes.Continue(id);
	Frame();
	EXPECT_FALSE(Note(id)->paused);
	EXPECT_FALSE(g_sndNotes.IsPlaying(id));
	for (int i = 0; i < 7; i++) // 0.5 s of delay left: 0.4, ... -0.1, then the start
		Frame(0.1f);
	EXPECT_TRUE(g_sndNotes.IsPlaying(id));
}

TEST_F(SndNotes, StoppingAWaitingNoteTouchesNoVoice)
{
	const uint32_t playing = g_sndNotes.Play2D("ramp", 0, 1, 1, 0xFFFFFFFF, 0);
	Frame();
	// Shares the single voice of "ramp" with the playing note but has not started, so stopping it
	// must leave that buffer running.
	const uint32_t waiting = g_sndNotes.Play2D("ramp", 5.0f, 0, 1, 0xFFFFFFFF, 0);
	EXPECT_TRUE(g_sndNotes.Stop(waiting));
	EXPECT_TRUE(g_sndNotes.Stop(waiting)); // still there until the frame
	Frame();
	EXPECT_FALSE(g_sndNotes.Stop(waiting));
	EXPECT_TRUE(g_sndNotes.IsPlaying(playing));
	EXPECT_EQ(PlayingBuffers("ramp"), 1);
}

TEST_F(SndNotes, ScheduledChangesWaitForTheLastDelay)
{
	const uint32_t id = g_sndNotes.Play2D("tone", 0, 1, 1, 0xFFFFFFFF, 0);
	Frame();
	g_sndNotes.AdjustVol(id, 1.0f, 0.5f);
	// Replaces the pending 1 s change. After 0.3 s only this shorter delay can have run out, so a
	// level of 0.25 shows which request won.
	g_sndNotes.AdjustVol(id, 0.2f, 0.25f);
	g_sndNotes.AdjustPan(id, 0.2f, 1.0f);
	Frame(0.1f);
	Frame(0.1f);
	EXPECT_NEAR(Peak(dev.Pull(441), 0), 0.5 * 32767, 2);
	Frame(0.1f); // the delay ran out: applied
	auto s = dev.Pull(441);
	// The level is in hundredths of a decibel: 0.25 gives -1386, a factor of about 0.203 and a
	// peak near 3322.
	const double v = 0.5 * 32767 * std::pow(10.0, SND_VolumeToDS(0.25f) / 2000.0);
	EXPECT_NEAR(Peak(s, 1), v, 3);
	EXPECT_LT(Peak(s, 0), 2); // full right
}

TEST_F(SndNotes, AChangedGroupRefreshesItsNotesOnly)
{
	const uint32_t a = g_sndNotes.Play2D("tone", 0, 1, 1, 0xFFFFFFFF, 0);
	g_snd.m_activeGroupMask = 1u << 1;
	const uint32_t b = g_sndNotes.Play2D("ramp", 0, 1, 1, 0xFFFFFFFF, 0);
	// Starts both notes while the group factors are still 1; otherwise the first would start at
	// half volume and hide whether it was refreshed.
	Frame();
	g_snd.m_groupFactor[0] = 0.5f;
	g_snd.m_groupFactor[1] = 0.5f;
	// Both factors were halved but only group 1 is marked, so the note in group 0 must stay at 0.
	g_snd.m_changeMask = 1u << 1;
	Frame();
	EXPECT_EQ(g_snd.m_changeMask, 0u);
	const int sa = g_snd.FindSample("tone"), sb = g_snd.FindSample("ramp");
	// Seeded with 1, which is above the DirectSound maximum of 0, so a GetVolume that writes
	// nothing cannot pass.
	LONG va = 1, vb = 1;
	g_snd.Slot(sa)->sound->GetBufferAt(Note(a)->buffer)->GetVolume(&va);
	g_snd.Slot(sb)->sound->GetBufferAt(Note(b)->buffer)->GetVolume(&vb);
	EXPECT_EQ(va, 0);
	EXPECT_EQ(vb, SND_VolumeToDS(0.5f));
}

TEST_F(SndNotes, StreamsRefillOnTheirCadence)
{
	Load("music", MakeOgg(dir.Path(), "music.ogg", 2, 44100, 4.0, 220), 1, true);
	SND_CStreamBuffer *stream = g_snd.Slot(g_snd.FindSample("music"))->stream;
	ASSERT_NE(stream, nullptr);
	for (uint32_t freq : {0xFFFFFFFFu, 48000u}) {
		const uint32_t id = g_sndNotes.Play2D("music", 0, 1, 1, freq, 0);
		Frame(0.1f);
		int refills = 0;
		uint32_t written = stream->FramesWritten();
		for (int i = 0; i < 14; i++) { // 1.4 s of frames of 0.1 s
			// Ten pulls of 441 frames are 0.1 s of sound, which keeps the play cursor in step with
			// the frame time.
			for (int k = 0; k < 10; k++)
				dev.Pull(441);
			Frame(0.1f);
			refills += stream->FramesWritten() != written;
			written = stream->FramesWritten();
		}
		// Over 14 frames, 7 refills is one every second frame. A frame counts once however much it
		// wrote.
		EXPECT_EQ(refills, freq == 48000u ? 7 : 2) << freq;
		g_sndNotes.Stop(id);
		Frame();
	}
}

TEST_F(SndNotes, AFifthPlayStealsTheNextVoice)
{
	uint32_t ids[5];
	const int slot = g_snd.FindSample("tone");
	// The index moves on before it is used, so the first play gets voice 1. The fifth wraps round
	// to 1 again, the voice of the first note.
	const unsigned expect[] = {1, 2, 3, 0, 1};
	for (int i = 0; i < 5; i++) {
		ids[i] = g_sndNotes.Play2D("tone", 0, 1, 1, 0xFFFFFFFF, 0);
		Frame();
		EXPECT_EQ(g_snd.Slot(slot)->sound->GetLastBuffer(), expect[i]) << i;
		EXPECT_EQ(Note(ids[i])->buffer, expect[i]);
	}
	EXPECT_EQ(Note(ids[0]), nullptr); // its voice was taken over
	for (int i = 1; i < 5; i++)
		EXPECT_TRUE(g_sndNotes.IsPlaying(ids[i]));
	EXPECT_EQ(PlayingBuffers("tone"), 4);
}

TEST_F(SndNotes, AOneShotEndsWhenItsBufferStops)
{
	const uint32_t id = g_sndNotes.Play2D("tone", 0, 0, 1, 0xFFFFFFFF, 0);
	Frame();
	// The tone lasts 2.0 s and the loop mixes 2.1 s, leaving one spare frame to notice that the
	// buffer stopped.
	for (int i = 0; i < 21; i++) {
		dev.Pull(4410);
		Frame(0.1f);
	}
	EXPECT_EQ(Note(id), nullptr);
	EXPECT_EQ(g_sndNotes.GetNoteTime(id), -1.0f);
}

TEST(SndVolume, CurvesAndClamps)
{
	EXPECT_EQ(SND_VolumeToDS(0.0f), -10000);
	EXPECT_EQ(SND_VolumeToDS(1.0f), 0);
	EXPECT_EQ(SND_VolumeToDS(0.5f), -693);
	// The curve matches 1000 * ln(v), cut toward zero: ln(0.1) gives -2302.58, hence -2302 and not
	// -2303.
	EXPECT_EQ(SND_VolumeToDS(0.1f), -2302);
	EXPECT_EQ(SND_VolumeToDS(2.0f), 0);       // clamped: louder than full is full
	EXPECT_EQ(SND_VolumeToDS(-1.0f), -10000); // negative: silence
	EXPECT_EQ(SND_VolumeToDS(NAN), -10000);
	EXPECT_EQ(SND_VolumeToDS(1e-9f), -10000); // clamped at the bottom
	EXPECT_EQ(SND_PanToDS(0.5f), 693);
	EXPECT_EQ(SND_PanToDS(-0.5f), -693);
	EXPECT_EQ(SND_PanToDS(1.0f), 10000);
	EXPECT_EQ(SND_PanToDS(-3.0f), -10000);
	EXPECT_EQ(SND_PanToDS(NAN), 0);
	// Levels run from 0 to 100. A level of 0.5 already gives exactly 0, 50 gives about 0.26 and
	// not a half, and 500 is held at 1.
	g_snd.SetGlobalVolume(0.5f, 100.0f);
	EXPECT_EQ(g_snd.fxMaster(), 0.0f);
	EXPECT_EQ(g_snd.musicMaster(), 1.0f);
	g_snd.SetGlobalVolume(50.0f, 500.0f);
	EXPECT_NEAR(g_snd.fxMaster(), 0.26f, 0.01f);
	EXPECT_EQ(g_snd.musicMaster(), 1.0f);
	g_snd.m_groupFactor[1] = 0.5f;
	g_snd.SetGlobalVolume(100.0f, 100.0f);
	// The mask names groups 1 and 3, and the halved group 1 brings the note to -693. An empty mask
	// applies no factor.
	EXPECT_EQ(g_snd.NoteVolume(1.0f, 0b1010, false), -693);
	EXPECT_EQ(g_snd.NoteVolume(1.0f, 0, false), 0);
	// g_snd outlives the test and no SoundDevice is here to restore the factor.
	g_snd.m_groupFactor[1] = 1.0f;
}

} // namespace
