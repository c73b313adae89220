// End to end: `fire` plays a registered WAV through _Snd out of SDL's "disk" audio driver; the
// test finds the tone's frequency and level in the file SDL wrote. A streamed Ogg that does not
// loop ends with its sound whatever the frame rate, judged by what the disk driver wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/firerun.h"
#include "common/mf_writer.h"
#include "snd_testfiles.h"

#include <filesystem>
#include <sstream>

namespace {

// SDL's disk audio driver writing to `raw`.
std::vector<std::string> DiskAudio(const std::string &raw)
{
	return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw};
}

// A tone played to its end, then every _Snd entry called with bad arguments.
const char *const kPlayScript = R"(
    _Snd.SetGlobalVolume(100, 100)
    _Sys.Res_SetSound2d('tone', 'tone', 2)
    _Sys.Res_Load()
    local id = _Snd.Play2D('tone', 0, 1)
    -- Frames until the tone has played to its end, however long the machine takes (the bound
    -- is only for a mixer that never gets there).
    local t0 = _Sys.GetGlobalTime()
    local playing, now = 0, 0
    repeat
      _FrameMove_Update(1, 1, 1)
      now = _Snd.IsPlayingId(id)
      playing = math.max(playing, now)
    until (playing == 1 and now == 0) or _Sys.GetGlobalTime() - t0 > 60
    P('id', id, 'playing', playing)
    P(_Snd.StatsStrTime())
    -- Every entry with missing, wrong-type and out-of-range arguments: nothing raises.
    local n = CallBadly(_Snd, {-1, -1, -1, -1, -1, -1, -1})
    _FrameMove_Update(1, 1, 1)
    P('survived', n)
)";

TEST(SndFire, PlaysAWavOutOfTheDiskDriver)
{
	fire_test::TempDir dir;
	snd_test::MakeWav(dir.Path(), "tone.wav", 1, 16, 22050, 1.0, 1000, 0.5);
	dir.Write("_fire.lua", fire_test::OutScript("snd test", kPlayScript, "_LibraryRegister('Snd')\n"));
	const std::string raw = dir.Path() + "/sdl.raw";
	auto r = fire_test::RunFire(dir, {}, DiskAudio(raw));
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string out = fire_test::ReadFile(dir.Path() + "/out.txt");
	EXPECT_NE(out.find("playing 1"), std::string::npos) << out;
	EXPECT_NE(out.find("Snd:  0 buffers:2"), std::string::npos) << out;
	EXPECT_NE(out.find("survived 57"), std::string::npos) << out;

	// Stereo 16-bit at 44100 Hz: find the loud part and measure it.
	const std::string bytes = fire_test::ReadFile(raw);
	const size_t frames = bytes.size() / 4;
	ASSERT_GT(frames, 44100u / 2) << r.output;
	std::vector<int16_t> l(frames), rr(frames);
	for (size_t i = 0; i < frames; i++) {
		std::memcpy(&l[i], bytes.data() + 4 * i, 2);
		std::memcpy(&rr[i], bytes.data() + 4 * i + 2, 2);
	}
	size_t start = 0;
	while (start < frames && std::abs(l[start]) < 1000)
		start++;
	ASSERT_LT(start + 22050, frames);
	int peak = 0, crossings = 0;
	for (size_t i = start + 1; i < start + 22050; i++) {
		peak = std::max(peak, std::max(std::abs((int)l[i]), std::abs((int)rr[i])));
		crossings += l[i - 1] < 0 && l[i] >= 0;
	}
	EXPECT_NEAR(crossings * 2.0, 1000.0, 10.0); // half a second of a 1000 Hz tone
	EXPECT_NEAR(peak, 0.5 * 32767, 400);
}

TEST(SndFire, SampleGamePlaysMusicBlipAndHum)
{
	fire_test::TempDir dir;
	fire_test::CopyGame(dir);
	const std::string raw = dir.Path() + "/sdl.raw";
	auto r = fire_test::RunFire(dir, {"headless"}, DiskAudio(raw));
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string log = fire_test::ReadFile(dir.Path() + "/fire.log");
	EXPECT_NE(log.find("sound: music 1, hum 2, music length 8.00 s"), std::string::npos) << log;
	EXPECT_NE(log.find("name[demo_music]"), std::string::npos) << log;
	EXPECT_NE(log.find("name[demo_hum]"), std::string::npos) << log;
	EXPECT_EQ(log.find("ERROR Loading sound"), std::string::npos) << log;
	EXPECT_EQ(log.find(" load snd "), std::string::npos) << log;
	// Something was heard.
	const std::string bytes = fire_test::ReadFile(raw);
	int peak = 0;
	for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
		int16_t s;
		std::memcpy(&s, bytes.data() + i, 2);
		peak = std::max(peak, std::abs((int)s));
	}
	EXPECT_GT(peak, 1000);
}

// A streamed Ogg of `kToneSeconds` played once, in frames as fast as the frame step goes (well
// under the sound step's 1 ms) or of `pace` seconds on the wall clock. A metronome process
// prints a line every `pace` seconds, catching up when it woke late, and each frame reads one:
// frames of processor time would stretch on a busy machine, past the 0.1 s a frame step counts
// at most. Its pipe is closed on exec ('e'), so that the engine's own child processes do not hold
// it open, and it ends when the pipe is closed. When the script sees the note end it plays a
// marker of another pitch, so the file SDL wrote holds both: how long the music was heard and,
// in sound time, when its note ended.
const double kToneSeconds = 4.0;
const char *const kMetronome = R"(import sys, time
pace = float(sys.argv[1])
print(flush=True)
t = time.monotonic()
try:
    for i in range(int(300 / pace)):
        t += pace
        time.sleep(max(0.0, t - time.monotonic()))
        print(flush=True)
except BrokenPipeError:
    pass
)";
const char *const kStreamEndScript = R"(
    local f = io.open('pace.txt')
    local pace = f:read('*a')
    f:close()
    local beat = pace ~= '0' and io.popen('python3 beat.py ' .. pace, 're')
    _Snd.SetGlobalVolume(100, 100)
    _Sys.Res_SetSound('music', 'music', 'cvol stream', 1)
    _Sys.Res_SetSound2d('mark', 'mark', 1)
    _Sys.Res_Load()
    local function Frame()
      _FrameMove_Update(1, 1, 1)
      if beat then beat:read('*l') end
    end
    Frame() -- (the metronome has started: its start-up is no frame of the music's)
    local id = _Snd.Play2D('music', 0, 0)
    local t0, w0, frames = _Sys.GetGlobalTime(), os.time(), 0
    local seen, now = 0, 0
    -- The bounds only stop a stream that never ends.
    repeat
      Frame()
      frames = frames + 1
      now = _Snd.IsPlayingId(id)
      seen = math.max(seen, now)
    until (seen == 1 and now == 0) or _Sys.GetGlobalTime() - t0 > 40 or os.time() - w0 > 120
    P('ended', seen, now, 'frame', (_Sys.GetGlobalTime() - t0) / frames)
    local mark = _Snd.Play2D('mark', 0, 0)
    seen = 0
    repeat
      Frame()
      now = _Snd.IsPlayingId(mark)
      seen = math.max(seen, now)
    until (seen == 1 and now == 0) or os.time() - w0 > 150
    for i = 1, 10 do Frame() end
    if beat then beat:close() end
)";

// Where a pitch is heard in a stereo 16-bit file, up to the marker (whose last window looks like
// the music): windows of 10 ms classed by the crossings of their own mean (a held sample value
// then counts as quiet).
struct Heard
{
	double toneFrom = -1, toneTo = -1, markFrom = -1; // seconds into the file
};

Heard Listen(const std::string &bytes)
{
	const size_t frames = bytes.size() / 4, win = 441;
	Heard h;
	for (size_t at = 0; at + win <= frames && h.markFrom < 0; at += win) {
		std::vector<int> l(win);
		double mean = 0;
		for (size_t i = 0; i < win; i++) {
			int16_t v;
			std::memcpy(&v, bytes.data() + 4 * (at + i), 2);
			l[i] = v;
			mean += v;
		}
		mean /= win;
		int crossings = 0;
		for (size_t i = 1; i < win; i++)
			crossings +=
			    (l[i - 1] < mean) != (l[i] < mean) && std::abs(l[i] - mean) + std::abs(l[i - 1] - mean) > 200;
		const double t = (double)at / 44100;
		if (crossings >= 5 && crossings <= 14) { // 440 Hz: 8.8 in 10 ms
			if (h.toneFrom < 0)
				h.toneFrom = t;
			h.toneTo = t + 0.01;
		} else if (crossings >= 30 && h.toneFrom >= 0) { // 2000 Hz: 40
			h.markFrom = t;
		}
	}
	return h;
}

TEST(SndFire, AStreamThatDoesNotLoopEndsWithItsSoundAtAnyFrameRate)
{
	// The note table refills a stream every 0.7 s of gathered frame time.
	const double refill = 0.7;
	for (const char *pace : {"0", "0.05"}) {
		SCOPED_TRACE(std::string("frames paced at ") + pace + " s");
		fire_test::TempDir dir;
		ASSERT_FALSE(snd_test::MakeOgg(dir.Path(), "music.ogg", 2, 44100, kToneSeconds, 440).empty());
		snd_test::MakeWav(dir.Path(), "mark.wav", 2, 16, 44100, 0.3, 2000);
		dir.Write("pace.txt", pace);
		dir.Write("beat.py", kMetronome);
		dir.Write("_fire.lua", fire_test::OutScript("snd stream end", kStreamEndScript,
		                                            "_LibraryRegister('os_lua, Snd')\n"));
		const std::string raw = dir.Path() + "/sdl.raw";
		auto r = fire_test::RunFire(dir, {}, DiskAudio(raw));
		ASSERT_EQ(r.exitCode, 0) << r.output;
		const std::string out = fire_test::ReadFile(dir.Path() + "/out.txt");
		ASSERT_NE(out.find("ended 1 0"), std::string::npos) << out;
		const Heard h = Listen(fire_test::ReadFile(raw));
		ASSERT_GE(h.toneFrom, 0) << out;
		ASSERT_GE(h.markFrom, 0) << out;
		std::ostringstream what;
		what << out << "music heard " << h.toneFrom << " to " << h.toneTo << " s, note ended at "
		     << h.markFrom << " s";
		// The music is heard whole and plays no longer than a refill past its end: a ring that
		// wraps unseen plays its last second again and again. (A frame longer than the 0.1 s a
		// frame step counts, such as the stream's first on a busy machine, may still replay a
		// little of it.)
		EXPECT_GE(h.toneTo - h.toneFrom, kToneSeconds - 0.05) << what.str();
		EXPECT_LE(h.toneTo - h.toneFrom, kToneSeconds + refill) << what.str();
		// Its note ends within a refill of the end (and a frame, and a mixed block, for the marker
		// to start), never before it.
		EXPECT_GE(h.markFrom - h.toneFrom, kToneSeconds - 0.02) << what.str();
		EXPECT_LE(h.markFrom - h.toneFrom, kToneSeconds + refill + 0.15) << what.str();
	}
}

// 3D sounds whose WAV cannot be taken as 3D: the statistics tell what loaded, and the log names the
// file taken and that 3D was dropped. WAVs are read from disk only, so a WAV packed in an archive
// gives way to the Ogg of the same name.
TEST(SndFire, A3DSoundSaysWhatLoaded)
{
	fire_test::TempDir dir;
	const std::string p = dir.Path();
	// In the archive: a mono WAV with a stereo Ogg beside it, and a mono WAV with a mono Ogg.
	fire_test::MfWriter mf;
	const struct
	{
		const char *name;
		int oggChannels;
	} packed[] = {{"packed_stereo", 2}, {"packed_mono", 1}};
	for (const auto &k : packed) {
		const std::string base = k.name;
		ASSERT_FALSE(snd_test::MakeWav(p, base + ".wav", 1, 16, 22050, 0.5, 440).empty());
		ASSERT_FALSE(snd_test::MakeOgg(p, base + ".ogg", k.oggChannels, 22050, 0.5, 440).empty());
		for (const char *ext : {".wav", ".ogg"}) {
			mf.Add(snd_test::W(base + ext), fire_test::ReadFile(p + "/" + base + ext));
			std::filesystem::remove(p + "/" + base + ext);
		}
	}
	ASSERT_TRUE(mf.Save(p + "/sounds.mf"));
	// On disk: a mono WAV (3D as asked) and a stereo one (3D control needs mono).
	ASSERT_FALSE(snd_test::MakeWav(p, "disk_mono.wav", 1, 16, 22050, 0.5, 440).empty());
	ASSERT_FALSE(snd_test::MakeWav(p, "disk_stereo.wav", 2, 16, 22050, 0.5, 440).empty());
	const std::string log = fire_test::RunScript(dir, std::string(fire_test::kOpenDeviceLua) + R"(
_LibraryRegister('string_lua, io_lua, Single, App, Sys, Io, Snd')
function main()
  if not OpenDevice('snd 3d test') then return 1 end
  _Snd.SetGlobalVolume(100, 100)
  _Io.FileSearchAddMultiFile('sounds.mf')
  for _, name in ipairs({'packed_stereo', 'packed_mono', 'disk_mono', 'disk_stereo'}) do
    _Sys.Res_SetSound3d(name, name, 2, 1, 20)
  end
  _Sys.Res_Load()
  local out = io.open('stats.txt', 'w')
  out:write(_Sys.Res_StatsStr())
  out:close()
  _App.DXUTMainLoopEnd()
  return 0
end
)");
	const std::string stats = fire_test::ReadFile(p + "/stats.txt");
	// The statistics line of each record: its label and its creation flags' 3D bit.
	auto line = [&](const std::string &name) {
		const size_t at = stats.find("[" + name + "]");
		return at == std::string::npos ? std::string() : stats.substr(at, stats.find('\n', at) - at);
	};
	const struct
	{
		const char *name;
		bool is3D;
		const char *logged; // the end of the load's log line after the file's folder, or null for none
	} cases[] = {
	    {"packed_stereo", false,
	     "\\packed_stereo.ogg as a 2D sound (3D dropped); its WAV is only in an archive, and WAV sounds "
	     "load from disk only\n"},
	    {"packed_mono", true,
	     "\\packed_mono.ogg; its WAV is only in an archive, and WAV sounds load from disk only\n"},
	    {"disk_mono", true, nullptr},
	    {"disk_stereo", false, "\\disk_stereo.wav as a 2D sound (3D dropped)\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string l = line(c.name);
		ASSERT_FALSE(l.empty()) << stats;
		EXPECT_EQ(l.find("!NOT LOADED!"), std::string::npos) << l;
		EXPECT_NE(l.find(c.is3D ? "SND 3D:" : "SND 2D:"), std::string::npos) << l;
		EXPECT_EQ(c.is3D, l.find("dminmax(1.00,20.00)") != std::string::npos) << l;
		const size_t flag = l.find("CreateFlag:0x");
		ASSERT_NE(flag, std::string::npos) << l;
		EXPECT_EQ(c.is3D, (std::stoul(l.substr(flag + 13), nullptr, 16) & 0x10) != 0) << l;
		const size_t at = log.find(std::string("load snd ") + c.name + ": loaded ");
		if (c.logged) {
			ASSERT_NE(at, std::string::npos) << log;
			const std::string got = log.substr(at, log.find('\n', at) + 1 - at);
			EXPECT_EQ(got.substr(got.rfind('\\')), c.logged) << got;
		} else {
			EXPECT_EQ(log.find(std::string("load snd ") + c.name + ":"), std::string::npos) << log;
		}
	}
	// The stereo WAV's own refusal of 3D control comes first, as before.
	EXPECT_NE(log.find("Wave file must be mono for 3D control."), std::string::npos) << log;
}

} // namespace
