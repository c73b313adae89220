// The _Snd library from Lua chunks against the real engine on the manual output: results,
// deferred effects seen after sound frames, log lines, and every entry with missing,
// wrong-type and unknown arguments returning its failure value without raising.
#include <gtest/gtest.h>

#include <cmath>

#include "common/luatest.h"
#include "common/testcommon.h"
#include "snd/snd_dsound.h"
#include "snd/snd_main.h"
#include "snd/snd_notes.h"
#include "snd_testfiles.h"

using namespace snd_test;

namespace {

// Drives the `_Snd` Lua table against a live sound engine that holds two generated WAV samples,
// one for 2D and one for 3D play. Each test gets a fresh fixture. Chunks run through `lua.Run`,
// which hands back the returned values as text joined by "|". Calls that start, stop or change
// sound mostly just record a request, and `Frame` lets the engine carry it out, so a test must
// step frames before it checks the effect. Results are read back through `_Snd` itself, the log,
// the engine globals or samples pulled from the device.
class LuaSnd : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		int slot;
		// Pan control stays out of the shared flags because DirectSound does not allow it on a
		// buffer with 3D control; each sample adds the one it needs.
		const DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY;
		// The 4 gives beep four buffers, so several notes of it can sound at once. A failed ASSERT
		// here makes gtest skip the test body.
		ASSERT_EQ(g_snd.LoadSample(&slot, "beep", 4,
		                           W(MakeWav(dir.Path(), "beep.wav", 1, 16, 44100, 1.0, 440)).c_str(),
		                           flags | DSBCAPS_CTRLPAN, false, false, 1, 100, 0),
		          0);
		// The 2 after the two false values is the minimum distance, which the 3D play test reads
		// back as flMinDistance:2.000000.
		ASSERT_EQ(g_snd.LoadSample(&slot, "boom3d", 2,
		                           W(MakeWav(dir.Path(), "boom.wav", 1, 16, 22050, 0.5, 110)).c_str(),
		                           flags | DSBCAPS_CTRL3D, false, false, 2, 50, 0),
		          0);
	}
	void Frame(float t = 0.01f) { g_sndNotes.FrameMove(t); }

	// Members are built in this order and destroyed in reverse: the Lua harness goes first, then
	// the device, and the folder with the WAV files last.
	fire_test::TempDir dir;
	SoundDevice dev;
	fire_test::LuaHarness lua{{"Snd"}};
};

TEST_F(LuaSnd, RegistersItsEntries)
{
	// The table in NoEntryRaisesOnBadArguments calls 57 different entries, the same number, so a
	// new entry means changing this count and adding a row there.
	EXPECT_EQ(lua.Run("local n = 0 for k, v in pairs(_Snd) do n = n + 1 end return n"), "57");
}

TEST_F(LuaSnd, PlayReturnsAnIdAtOnceAndStartsInTheNextFrames)
{
	// An unknown sample name yields id 0, which is why the next check takes a nonzero id as
	// success.
	EXPECT_EQ(lua.Run("return _Snd.PlayEasy('never_loaded')"), "0");
	// The sample was loaded as "beep", so this also shows that names match regardless of case.
	lua.Run("id = _Snd.Play2D('BEEP', 0.5, 1)");
	EXPECT_NE(lua.Run("return id"), "0");
	EXPECT_EQ(lua.Run("return _Snd.IsPlayingId(id)"), "0");
	// Five frames of 0.1 use up about 0.5 s, the whole delay, yet the note has still not started.
	for (int i = 0; i < 5; i++)
		Frame(0.1f);
	EXPECT_EQ(lua.Run("return _Snd.IsPlayingId(id)"), "0");
	Frame(0.1f); // the delay runs out in this frame (0.5 - 6 x 0.1), the start comes next
	Frame(0.1f);
	EXPECT_EQ(lua.Run("return _Snd.IsPlayingId(id), _Snd.GetNoteTime(id), _Snd.GetSampleTime('beep')"),
	          "1|1|1");
	// A stop takes effect in the next frame, so the second call still finds the note and returns 1
	// as well; after the frame both lookups fail.
	EXPECT_EQ(lua.Run("return _Snd.Stop(id), _Snd.Stop(id)"), "1|1");
	Frame();
	EXPECT_EQ(lua.Run("return _Snd.Stop(id), _Snd.IsPlayingId(id), _Snd.GetNoteTime(id)"), "0|0|-1");
	// Play2DEx with frequency -1 keeps the buffer's; the note plays at the given volume and pan.
	lua.Run("ex = _Snd.Play2DEx('beep', 0, 1, 0.5, -1, -1)");
	Frame();
	EXPECT_NE(lua.Run("return _Snd.StatsStrSingle(ex)").find("name[beep]"), std::string::npos);
	auto s = dev.Pull(441);
	double l = 0, r = 0;
	// The pulled samples are interleaved, left at even and right at odd indexes, so each side's
	// peak is tracked separately.
	for (int i = 0; i < 441; i++) {
		l = std::max(l, std::fabs((double)s[2 * i]));
		r = std::max(r, std::fabs((double)s[2 * i + 1]));
	}
	// -693 is in hundredths of a decibel, a factor of about 0.45, so the left peak should be near
	// 7377. Pan -1 leaves the right side silent.
	EXPECT_NEAR(l, 0.5 * 32767 * std::pow(10.0, -693 / 2000.0), 3);
	EXPECT_LT(r, 2);
	// 3D: at its minimum distance of 2 straight ahead (+y, the listener's front), full volume.
	lua.Run("p = _Snd.Play3DEx('boom3d', 0, 1, 0, 2, 0)");
	Frame();
	EXPECT_EQ(lua.Run("return _Snd.IsPlayingId(p)"), "1");
	EXPECT_NE(lua.Run("return _Snd.StatsStrHdw()").find("flMinDistance:2.000000"), std::string::npos);
}

TEST_F(LuaSnd, GroupsAndTheListener)
{
	// A note joins the group that is active when it is played: `a` goes to group 3 and `b` to
	// group 1.
	EXPECT_EQ(lua.Run("_Snd.SetActiveVolId(3) return _Snd.GetActiveVolId()"), "3");
	lua.Run("a = _Snd.Play2D('beep', 0, 1)");
	lua.Run("_Snd.SetActiveVolId(1) b = _Snd.Play2D('beep', 0, 1)");
	Frame();
	// Both groups get volume 0.5, but a group's playing notes follow only once it is marked
	// changed, and group 3 is not.
	lua.Run("_Snd.SetVolIdVolume(3, 0.5) _Snd.SetVolIdVolume(1, 0.5) _Snd.SetVolIdChange(0, 1, 0, 0)");
	Frame();
	// The report shows the group as a bit: group 3 is 1 << 3 = 0x8.
	EXPECT_NE(lua.Run("return _Snd.StatsStrFull()").find("vol_id:0x8"), std::string::npos);
	const int slot = g_snd.FindSample("beep");
	int half = 0, full = 0;
	for (unsigned k = 0; k < 4; k++) {
		// DirectSound volumes run from -10000 to 0, where 0 is full, so 1 can't be mistaken for a
		// real reading. Anything below 0 counts as `half`.
		LONG v = 1;
		if (g_snd.IsBufferPlaying(slot, k) &&
		    SUCCEEDED(g_snd.Slot(slot)->sound->GetBufferAt(k)->GetVolume(&v)))
			(v == 0 ? full : half)++;
	}
	EXPECT_EQ(full, 1); // group 3 was not marked changed
	EXPECT_EQ(half, 1);

	// Groups outside 0..31 are refused with a log line.
	lua.Run("_Snd.SetActiveVolId(32)");
	EXPECT_NE(lua.Log().find("outside 0..31"), std::string::npos);
	lua.Run("_Snd.SetVolIdVolume(-1, 0.1) _Snd.SetVolIdVolume(1e12, 0.1)");
	// Still 1 from the earlier call, so the refused 32 left the active group alone.
	EXPECT_EQ(lua.Run("return _Snd.GetActiveVolId()"), "1");

	// A listener table with one key: the whole record goes out, the rest as it was.
	lua.Run("_Snd.AdjustListenerRolloff(2)");
	// Sends the rolloff in a frame of its own, so the later full record has to carry the 2 over.
	Frame();
	lua.Run("_Snd.SetListener({vPosition = {x = 1, y = 2, z = 3}, bogus = 4})");
	// 255 sets all eight low bits, although the table named a single known field; the unknown key
	// `bogus` is passed over.
	EXPECT_EQ(g_sndNotes.PendingListenerMask(), 255u);
	Frame();
	const std::string hdw = lua.Run("return _Snd.StatsStrHdw()");
	EXPECT_NE(hdw.find("vPosition[1.000000;2.000000;3.000000]"), std::string::npos);
	EXPECT_NE(hdw.find("rolloff:2.000000"), std::string::npos);
	EXPECT_NE(hdw.find("vOrientFront[0.000000;1.000000;0.000000]"), std::string::npos);
}

TEST_F(LuaSnd, StatisticsTexts)
{
	// With no notes these return nil, not an empty string.
	EXPECT_EQ(lua.Run("return _Snd.StatsStr(), _Snd.StatsStrShort(), _Snd.StatsStrFull()"), "nil|nil|nil");
	EXPECT_EQ(lua.Run("return _Snd.StatsStrSingle(12345)"), "nil");
	const std::string t = lua.Run("return _Snd.StatsStrTime()");
	// The total time is the sum of both samples: 1.0 s + 0.5 s.
	EXPECT_NE(t.find("FOUND 2 SAMPLES - TOTAL MEM:270750 TIME:1.500000"), std::string::npos) << t;
	// No frame follows, so this note is still waiting out its delay; the reports list it anyway,
	// with both positions at 0.
	lua.Run("id = _Snd.Play2D('beep', 1, 0)");
	EXPECT_NE(lua.Run("return _Snd.StatsStrShort()").find("name[beep]"), std::string::npos);
	EXPECT_NE(lua.Run("return _Snd.StatsStrShort()").find(">posRead:0 posWrite:0<"), std::string::npos);
	lua.Run("_Snd.PlayOrderId3(1, 2, 3)");
	EXPECT_NE(lua.Log().find("eRR:play order unsuported!"), std::string::npos);
}

TEST_F(LuaSnd, NoEntryRaisesOnBadArguments)
{
	// Each row pairs a chunk with its expected result text. An empty string means that nothing was
	// returned, which differs from "nil". NaN, infinities, huge numbers and unknown ids are mixed
	// in with missing and wrong-type arguments.
	fire_test::ExpectNoRaise(
	    lua, {
	             {"return _Snd.EnumDevices({})", ""},
	             {"return _Snd.AdjustListenerDistance()", ""},
	             {"return _Snd.AdjustListenerDoppler('x')", ""},
	             {"return _Snd.AdjustListenerOrientation({}, nil)", ""},
	             {"return _Snd.AdjustListenerPos(0/0, 1e400, -1e400)", ""},
	             {"return _Snd.AdjustListenerRolloff(true)", ""},
	             {"return _Snd.AdjustListenerVel()", ""},
	             {"return _Snd.AdjustNoteFreq()", "0"},
	             {"return _Snd.AdjustNoteInConAng(99999, 0, 1)", "0"},
	             {"return _Snd.AdjustNoteMaxDist('x', {}, 1)", "0"},
	             {"return _Snd.AdjustNoteMinDist(-1, 0, 1)", "0"},
	             {"return _Snd.AdjustNoteMode(0/0)", "0"},
	             {"return _Snd.AdjustNoteOrient(1e300)", "0"},
	             {"return _Snd.AdjustNoteOutConAng({})", "0"},
	             {"return _Snd.AdjustNoteOutsideVol(nil, nil, 1e40)", "0"},
	             {"return _Snd.AdjustNotePan()", "0"},
	             {"return _Snd.AdjustNotePos(7, 0, 'a', 'b', 'c')", "0"},
	             {"return _Snd.AdjustNoteVel()", "0"},
	             {"return _Snd.AdjustNoteVol(12345, 0, 1)", "0"},
	             {"return _Snd.Continue()", "0"},
	             {"return _Snd.ContinueAll(1)", ""},
	             {"return _Snd.ContinueAllVolId('x')", ""},
	             {"return _Snd.GetActiveVolId({})", "0"},
	             {"return _Snd.GetNoteTime()", "-1"},
	             {"return _Snd.GetSampleTime()", "-1"},
	             {"return _Snd.GetSampleTime(5)", "-1"},
	             {"return _Snd.IsPlayingId('abc')", "0"},
	             {"return _Snd.Pause()", "0"},
	             {"return _Snd.PauseAll()", ""},
	             {"return _Snd.PauseAllVolId(-5)", ""},
	             {"return _Snd.Play2D()", "0"},
	             {"return _Snd.Play2D({}, 'x', 'y')", "0"},
	             {"return _Snd.Play2DEx('nosuch', 0, 0, 1, 1, 0)", "0"},
	             {"return _Snd.Play3D(nil)", "0"},
	             {"return _Snd.Play3DEx(1, 2, 3)", "0"},
	             {"return _Snd.PlayEasy()", "0"},
	             {"return _Snd.PlayOrderId10()", ""},
	             {"return _Snd.PlayOrderId3('x')", ""},
	             {"return _Snd.PlayOrderId7({})", ""},
	             {"return _Snd.SetActiveVolId(0/0)", ""},
	             {"return _Snd.SetGlobalVolume()", ""},
	             {"return _Snd.SetListener()", ""},
	             {"return _Snd.SetListener(5)", ""},
	             {"return _Snd.SetListener({vPosition = 3, vVelocity = {1, 2}, flDopplerFactor = 'x'})", ""},
	             {"return _Snd.SetReverseStereo()", ""},
	             {"return _Snd.SetVolIdChange()", ""},
	             {"return _Snd.SetVolIdVolume()", ""},
	             {"return _Snd.Stats()", ""},
	             {"return _Snd.StatsFull(1)", ""},
	             {"return _Snd.StatsHdw()", ""},
	             {"return _Snd.StatsShort()", ""},
	             {"return _Snd.StatsStr('x')", "nil"},
	             {"return _Snd.StatsStrFull()", "nil"},
	             {"return _Snd.StatsStrHdw() ~= nil", "true"},
	             {"return _Snd.StatsStrShort()", "nil"},
	             {"return _Snd.StatsStrSingle()", "nil"},
	             {"return _Snd.StatsStrTime() ~= nil", "true"},
	             {"return _Snd.StatsTime()", ""},
	             {"return _Snd.Stop()", "0"},
	             {"return _Snd.StopAll('x')", ""},
	             {"return _Snd.StopAllVolId()", ""},
	         });
	// Nothing bad reached the engine: the frame runs, the listener stays usable.
	Frame();
	Frame();
	// The new note has had no frame yet, so it does not count as playing.
	EXPECT_EQ(lua.Run("return _Snd.IsPlayingId(_Snd.PlayEasy('beep'))"), "0");
}

} // namespace
