// The video player on clips written by ffmpeg: headers, pictures into textures of the real
// device, the clock (injected) and the sound through the mixer's manual output.
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "common/testdevice.h"
#include "settings/sys_hdwset.h"
#include "snd/snd_main.h"
#include "snd/vid_decoder.h"
#include "snd_testfiles.h"
#include "sys/s_filesearch.h"
#include "vid_testfiles.h"

using snd_test::W;

namespace {

int64_t s_now = 0;
int64_t Clock()
{
	return s_now;
}

class Vid : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		s_now = 0;
		VID_SetWallClock(Clock);
	}
	void TearDown() override
	{
		VID_DeleteAllDecoders();
		VID_SetWallClock(nullptr);
		g_hdwSet.fx = 1.0f;
	}
	// The file into `s`, whole in memory, and the decoder opened on it.
	int Open(const std::string &path, TStream &s, VID_CDecoder &d, bool loop = false)
	{
		if (s.Open(W(path).c_str(), true) != 0)
			return -1;
		return d.SetStreamRecord(&s, loop);
	}
	fire_test::TempDir dir;
};

// The conversion restated in the test's own words, for comparing whole pictures.
uint32_t Rgb(int y, int cb, int cr)
{
	auto ch = [](int64_t v) { return v < 0 ? 0 : v >= (int64_t)256 << 20 ? 255 : (int)(v >> 20); };
	const int64_t Y = (int64_t)y << 20;
	return ch(Y + 1470103LL * (cr - 127)) << 16 | ch(Y - 360710LL * (cb - 127) - 748683LL * (cr - 127)) << 8 |
	       ch(Y + 1805647LL * (cb - 127));
}

TEST(VidColour, FormulaOnATableAndANegativeStride)
{
	// Expected values from a separate script of the 20-bit formula (centre 127, 1.722 for blue).
	struct
	{
		int y, cb, cr;
		uint32_t rgb;
	} cases[] = {{127, 127, 127, 0x7F7F7F}, {0, 0, 0, 0x008600},       {255, 255, 255, 0xFF77FF},
	             {16, 128, 128, 0x110E11},  {235, 128, 128, 0xECE9EC}, {81, 90, 240, 0xEF0D11},
	             {41, 240, 110, 0x110EEB},  {0, 255, 0, 0x002EDC},     {255, 0, 255, 0xFFCF24},
	             {100, 127, 255, 0xFF0864}, {200, 0, 127, 0xC8F300}};
	for (const auto &c : cases)
		EXPECT_EQ(VID_YCbCrToRGB(c.y, c.cb, c.cr), c.rgb) << c.y << "," << c.cb << "," << c.cr;

	// A 4 x 2 picture stored bottom-up (negative strides), 4:2:0: row 0 is the last in memory.
	const uint8_t yPlane[8] = {10, 20, 30, 40, 200, 210, 220, 230}; // memory row 0 = picture row 1
	const uint8_t u[2] = {127, 240}, v[2] = {127, 16};
	VID_planes_s p = {4, 2, -4, 2, 1, -2, yPlane + 4, u, v};
	uint32_t px[2][4];
	ASSERT_TRUE(VID_PlanesToPixels(p, 4, 2, D3DFMT_X8R8G8B8, reinterpret_cast<uint8_t *>(px), 16));
	EXPECT_EQ(px[0][0], 0xFF000000u | Rgb(200, 127, 127));
	EXPECT_EQ(px[0][3], 0xFF000000u | Rgb(230, 240, 16));
	EXPECT_EQ(px[1][1], 0xFF000000u | Rgb(20, 127, 127));
	EXPECT_EQ(px[1][2], 0xFF000000u | Rgb(30, 240, 16));
	// A8R8G8B8 as X8R8G8B8, alpha opaque.
	memset(px, 0x5A, sizeof px);
	ASSERT_TRUE(VID_PlanesToPixels(p, 4, 2, D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t *>(px), 16));
	EXPECT_EQ(px[0][0], 0xFF000000u | Rgb(200, 127, 127));
	// Other formats are left as they are.
	memset(px, 0x5A, sizeof px);
	EXPECT_FALSE(VID_PlanesToPixels(p, 4, 2, D3DFMT_A4R4G4B4, reinterpret_cast<uint8_t *>(px), 16));
	EXPECT_EQ(px[0][0], 0x5A5A5A5Au);
}

struct Tex
{
	D3DFORMAT format;
	UINT w, h;
	IDirect3DTexture9 *t = nullptr;
};

// Reads texel (x, y) of level 0 as 0x00RRGGBB (16-bit formats widened by their top bits).
uint32_t Texel(IDirect3DTexture9 *t, D3DFORMAT f, int x, int y)
{
	D3DLOCKED_RECT lr;
	if (FAILED(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
		return 0xDEADBEEF;
	const uint8_t *row = static_cast<const uint8_t *>(lr.pBits) + y * lr.Pitch;
	uint32_t v;
	if (f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8)
		v = reinterpret_cast<const uint32_t *>(row)[x];
	else
		v = reinterpret_cast<const uint16_t *>(row)[x];
	t->UnlockRect(0);
	return v;
}

uint32_t Pack(D3DFORMAT f, uint32_t rgb)
{
	const uint32_t r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
	if (f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8)
		return 0xFF000000u | rgb;
	if (f == D3DFMT_R5G6B5)
		return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
	return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
}

TEST_F(Vid, ColourClipsIntoTexturesOfTheDevice)
{
	fire_test::TestDevice td;
	ASSERT_TRUE(td.Open(64, 64, false, "video"));
	const uint32_t source[4] = {0xFF0000, 0x008000, 0x0000FF, 0x808080};
	for (const char *pix : {"yuv420p", "yuv422p", "yuv444p"}) {
		SCOPED_TRACE(pix);
		const std::string clip =
		    vid_test::ColourClip(dir.Path(), std::string(pix) + ".ogv", 64, 48, 4, pix, false);
		ASSERT_FALSE(clip.empty());
		Tex texs[] = {{D3DFMT_X8R8G8B8, 64, 48},
		              {D3DFMT_R5G6B5, 64, 48},
		              {D3DFMT_X1R5G5B5, 64, 48},
		              {D3DFMT_A8R8G8B8, 64, 48},
		              {D3DFMT_X8R8G8B8, 32, 16}};
		for (Tex &t : texs) {
			ASSERT_EQ(td.dev->CreateTexture(t.w, t.h, 1, 0, t.format, D3DPOOL_MANAGED, &t.t, nullptr),
			          D3D_OK);
			D3DLOCKED_RECT lr;
			ASSERT_EQ(t.t->LockRect(0, &lr, nullptr, 0), D3D_OK);
			for (UINT y = 0; y < t.h; y++)
				memset(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch, 0x5A,
				       t.w * (t.format == D3DFMT_X8R8G8B8 || t.format == D3DFMT_A8R8G8B8 ? 4 : 2));
			t.t->UnlockRect(0);
		}
		TStream s;
		VID_CDecoder d;
		s_now = 0;
		ASSERT_EQ(Open(clip, s, d), 0);
		EXPECT_EQ(d.Width(), 64);
		EXPECT_EQ(d.Height(), 48);
		EXPECT_DOUBLE_EQ(d.FramesPerSecond(), 4.0);
		int shown = 0, r = 0;
		for (int step = 0; step < 100 && r != 2; step++, s_now += 125) {
			r = d.DecodeFrame();
			if (r != -1)
				continue;
			VID_planes_s p;
			ASSERT_TRUE(d.Planes(&p));
			for (Tex &t : texs)
				ASSERT_EQ(d.FrameToTexture(&t.t), 0);
			for (int i = 0; i < 4; i++) {
				const Tex &t = texs[i];
				for (int y = 0; y < 48; y += 5)
					for (int x = 0; x < 64; x += 3) {
						const int hs = p.uvWidth < p.yWidth, vs = p.uvHeight < p.yHeight;
						const uint32_t rgb =
						    Rgb(p.y[y * p.yStride + x], p.u[(y >> vs) * p.uvStride + (x >> hs)],
						        p.v[(y >> vs) * p.uvStride + (x >> hs)]);
						const uint32_t want = Pack(t.format, rgb);
						ASSERT_EQ(Texel(t.t, t.format, x, y), want) << t.format << " at " << x << "," << y;
					}
			}
			// Clipped to the small texture: its corner holds the picture's.
			EXPECT_EQ(Texel(texs[4].t, D3DFMT_X8R8G8B8, 31, 15), Texel(texs[0].t, D3DFMT_X8R8G8B8, 31, 15));
			// Near the colour ffmpeg was given.
			const uint32_t got = Texel(texs[0].t, D3DFMT_X8R8G8B8, 32, 24), want = source[shown / 4];
			for (int sh : {16, 8, 0})
				EXPECT_NEAR((int)(got >> sh & 255), (int)(want >> sh & 255), 32) << "picture " << shown;
			shown++;
		}
		EXPECT_EQ(shown, 16);
		EXPECT_EQ(r, 2);
		for (Tex &t : texs)
			t.t->Release();
	}
}

// The clip's bytes with the Theora comment header's type byte spoilt, pages still checked.
std::string SpoilTheoraComment(const std::string &bytes)
{
	ogg_sync_state sync;
	ogg_sync_init(&sync);
	char *buf = ogg_sync_buffer(&sync, (long)bytes.size());
	memcpy(buf, bytes.data(), bytes.size());
	ogg_sync_wrote(&sync, (long)bytes.size());
	std::string out;
	ogg_page page;
	bool done = false;
	while (ogg_sync_pageout(&sync, &page) > 0) {
		for (long i = 0; !done && i + 7 <= page.body_len; i++)
			if (page.body[i] == 0x81 && memcmp(page.body + i + 1, "theora", 6) == 0) {
				page.body[i] = 0x83;
				ogg_page_checksum_set(&page);
				done = true;
			}
		out.append(reinterpret_cast<char *>(page.header), page.header_len);
		out.append(reinterpret_cast<char *>(page.body), page.body_len);
	}
	ogg_sync_clear(&sync);
	return out;
}

TEST_F(Vid, OpenReadsTheHeadersOrSaysWhyNot)
{
	const std::string av = vid_test::PatternClip(dir.Path(), "av.ogv", 64, 48, 10, 1, 2, 44100);
	const std::string pic = vid_test::PatternClip(dir.Path(), "pic.ogv", 48, 32, 25, 1, 0, 0);
	const std::string snd = vid_test::Ffmpeg(dir.Path(), "snd.ogg", "-f lavfi -i sine=d=1 -c:a libvorbis");
	const std::string two = vid_test::Ffmpeg(dir.Path(), "two.ogv",
	                                         "-f lavfi -i testsrc=s=64x48:r=5:d=1 -f lavfi -i "
	                                         "testsrc=s=32x32:r=5:d=1 -map 0 -map 1 -c:v libtheora");
	ASSERT_FALSE(av.empty() || pic.empty() || snd.empty() || two.empty());
	const std::string avBytes = fire_test::ReadFile(av);
	const std::string cut = dir.Write("cut.ogv", avBytes.substr(0, 600));
	const std::string spoilt = dir.Write("spoilt.ogv", SpoilTheoraComment(avBytes));
	ASSERT_NE(fire_test::ReadFile(spoilt), avBytes);
	const std::string empty = dir.Write("empty.ogv", "");

	struct
	{
		std::string file;
		int result, width, height, channels;
		long rate;
		const char *message; // "" none
	} cases[] = {{av, 0, 64, 48, 2, 44100, ""},
	             {pic, 0, 48, 32, 0, 0, ""},
	             {snd, 1, 0, 0, 1, 44100, ""},
	             {empty, 1, 0, 0, 0, 0, ""},
	             {cut, 1, 0, 0, 0, 0, "End of file while searching for codec headers.\n"},
	             {spoilt, 1, 0, 0, 0, 0, "Error parsing Theora stream headers; corrupt stream?\n"},
	             {two, 0, 64, 48, 0, 0, ""}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.file);
		// From disk: the empty file cannot be held in memory.
		TStream s;
		ASSERT_EQ(s.Open(W(c.file).c_str(), false), 0);
		ASSERT_EQ(s.OpenFile(), 0);
		VID_CDecoder d;
		fire_test::LogSink log;
		EXPECT_EQ(d.SetStreamRecord(&s, false), c.result);
		EXPECT_EQ(d.Width(), c.width);
		EXPECT_EQ(d.Height(), c.height);
		if (c.result == 0) {
			EXPECT_EQ(d.Channels(), c.channels);
			EXPECT_EQ(d.Rate(), c.rate);
			// No sound device here: the sound is dropped, the pictures play on the wall clock.
			EXPECT_EQ(d.SoundBuffer(), nullptr);
			int shown = 0, r = 0;
			for (int i = 0; i < 200 && r != 2; i++, s_now += 20)
				shown += (r = d.DecodeFrame()) == -1;
			EXPECT_EQ(r, 2);
			EXPECT_GE(shown, 5);
		} else {
			EXPECT_EQ(d.FramesPerSecond(), 0.0);
			EXPECT_EQ(d.DecodeFrame(), 2); // a failed open plays nothing
		}
		if (*c.message)
			EXPECT_TRUE(log.Has(c.message)) << log.Text();
		else
			EXPECT_FALSE(log.Has("eRR")) << log.Text();
		// The same decoder opens a good file afterwards (its half-made state cleared once).
		TStream good;
		ASSERT_EQ(Open(pic, good, d), 0);
		EXPECT_EQ(d.Width(), 48);
	}
	// A second Theora stream is ignored: the first one plays to its end.
	TStream s;
	VID_CDecoder d;
	ASSERT_EQ(Open(two, s, d), 0);
	int shown = 0, r = 0;
	for (int i = 0; i < 200 && r != 2; i++, s_now += 100)
		shown += (r = d.DecodeFrame()) == -1;
	EXPECT_EQ(shown, 5);
}

TEST_F(Vid, StreamsFromDiskMemoryAndArchive)
{
	const std::string clip = vid_test::PatternClip(dir.Path(), "clip.ogv", 32, 32, 10, 0.5, 0, 0);
	ASSERT_FALSE(clip.empty());
	fire_test::MfWriter mf;
	mf.Add(u"arch.ogv", fire_test::ReadFile(clip));
	ASSERT_TRUE(mf.Save(dir.Path() + "/v.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(W(dir.Path() + "/v.mf").c_str()));

	struct
	{
		std::u16string name;
		bool memory;
		uint8_t inMemory;
	} cases[] = {{W(clip), false, 0}, {W(clip), true, 1}, {u"videos\\arch.ogv", false, 1}};
	for (const auto &c : cases) {
		ASSERT_EQ(VID_StreamOpen(3, c.name.c_str(), c.memory), 0);
		EXPECT_EQ(g_vidStreams[3].inMemory, c.inMemory);
		int w, h;
		float fps;
		// Decoder slot 7 is made once and reused (reset, rebound) for the next stream.
		ASSERT_EQ(VID_DecodeOpen(3, 7, false, &w, &h, &fps), 0);
		EXPECT_EQ(w, 32);
		EXPECT_EQ(fps, 10.0f);
		int shown = 0, r = 0;
		for (int i = 0; i < 100 && r != 2; i++, s_now += 50)
			shown += (r = VID_DecodeFrame(7)) == -1;
		EXPECT_EQ(shown, 5);
		VID_StreamClose(3);
	}
	EXPECT_EQ(VID_StreamOpen(3, u"missing.ogv", true), 1);
	int w = 1, h = 1;
	float fps = 1;
	EXPECT_EQ(VID_DecodeOpen(3, 7, false, &w, &h, &fps), 1);
	EXPECT_EQ(w + h + fps, 0);
	// The stream was closed under a bound decoder: it ends, nothing is read.
	EXPECT_EQ(VID_DecodeFrame(7), 2);

	g_fileSearch.RemoveArchive(nullptr);
	for (int i = 0; i < g_fileSearch.EntryCount(); i++)
		if (g_fileSearch.Entry(i).archive) {
			char16_t p[MAX_PATH];
			memcpy(p, g_fileSearch.Entry(i).path, sizeof p);
			g_fileSearch.RemovePath(p);
			break;
		}
}

TEST_F(Vid, PicturesFollowTheWallClock)
{
	const std::string clip = vid_test::PatternClip(dir.Path(), "t.ogv", 64, 48, 10, 2, 0, 0);
	ASSERT_FALSE(clip.empty());
	TStream s;
	VID_CDecoder d;
	ASSERT_EQ(Open(clip, s, d), 0);
	// The clock starts at the first picture decoded; that picture is stamped 0.1 s: due exactly then.
	s_now = 5000;
	for (int i = 0; i < 3 && d.PictureTime() == 0; i++)
		EXPECT_EQ(d.DecodeFrame(), 0);
	EXPECT_DOUBLE_EQ(d.PictureTime(), 0.1);
	s_now = 5099;
	EXPECT_EQ(d.DecodeFrame(), 0);
	s_now = 5100;
	EXPECT_EQ(d.DecodeFrame(), -1);
	// Jumping ahead makes pictures late: they are skipped and the post-processing falls.
	const int max = d.PostMax();
	ASSERT_GT(max, 0);
	EXPECT_EQ(d.PostLevel(), max);
	s_now = 6550;
	int r = d.DecodeFrame();
	int shown = r == -1;
	EXPECT_EQ(r, 0);
	EXPECT_GE(d.PictureTime(), 1.55);
	EXPECT_LT(d.PostLevel(), max);
	// Pictures well ahead of the clock raise it again.
	const int low = d.PostLevel();
	for (int i = 0; i < 5; i++, s_now += 50)
		shown += d.DecodeFrame() == -1;
	EXPECT_GT(d.PostLevel(), low);
	// To the end and past it.
	for (int i = 0; i < 100 && r != 2; i++, s_now += 50)
		shown += (r = d.DecodeFrame()) == -1;
	EXPECT_EQ(shown, 5); // 1.6 to 2.0
	EXPECT_EQ(r, 2);
	EXPECT_EQ(d.DecodeFrame(), 2);
	EXPECT_EQ(d.DecodeFrame(), 2);

	// Looping: the step at the end gives 0, then the clip plays again from 0.
	VID_CDecoder loop;
	TStream s2;
	ASSERT_EQ(Open(clip, s2, loop, true), 0);
	s_now = 0;
	std::vector<double> times;
	for (int i = 0; i < 60; i++, s_now += 100) {
		r = loop.DecodeFrame();
		ASSERT_NE(r, 2);
		if (r == -1)
			times.push_back(loop.PictureTime());
	}
	ASSERT_GT(times.size(), 30u);
	int restarts = 0;
	for (size_t i = 1; i < times.size(); i++)
		if (times[i] < times[i - 1]) {
			restarts++;
			EXPECT_DOUBLE_EQ(times[i], 0.1); // the first picture is shown again, not dropped
		}
	EXPECT_GE(restarts, 1);

	// Closed: the step reports the end, the copy draws nothing.
	loop.Close(false);
	EXPECT_EQ(loop.DecodeFrame(), 2);
	IDirect3DTexture9 *none = nullptr;
	fire_test::LogSink log;
	EXPECT_EQ(loop.FrameToTexture(nullptr), 1);
	EXPECT_EQ(loop.FrameToTexture(&none), 2);
	EXPECT_TRUE(log.Has("nie ma textury wogole\n"));
	EXPECT_TRUE(log.Has("nie ma textury\n"));
}

// Clips written at odd rates carry empty packets (repeats of the previous picture): the decoder
// reports as many pictures due as the file holds, as ffprobe counts them.
TEST_F(Vid, PicturesDueAtOddRatesMatchThePicturesTheFileHolds)
{
	const char *rates[] = {"testsrc=rate=7:size=64x48 -t 3 -r 29.97", "testsrc=rate=10:size=64x48 -t 3 -vf fps=13",
	                       "testsrc=rate=25:size=64x48 -t 3 -r 23.976"};
	int n = 0;
	for (const char *r : rates) {
		SCOPED_TRACE(r);
		const std::string name = "odd" + std::to_string(n++) + ".ogv";
		const std::string clip = vid_test::Ffmpeg(dir.Path(), name, std::string("-f lavfi -i ") + r + " -c:v libtheora -q:v 5");
		ASSERT_FALSE(clip.empty());
		const std::string count = dir.Path() + "/" + name + ".count";
		ASSERT_EQ(std::system(("ffprobe -v error -select_streams v -count_frames -show_entries "
		                       "stream=nb_read_frames -of csv=p=0 '" + clip + "' > '" + count + "'").c_str()),
		          0);
		const int held = std::atoi(fire_test::ReadFile(count).c_str());
		ASSERT_GT(held, 20);
		TStream st;
		VID_CDecoder d;
		ASSERT_EQ(Open(clip, st, d), 0);
		// A clock in small steps: no picture is late, each is shown once.
		s_now = 1000;
		int due = 0, rc = 0;
		for (int i = 0; i < 20000 && rc != 2; i++, s_now += 2)
			due += (rc = d.DecodeFrame()) == -1;
		EXPECT_EQ(rc, 2);
		EXPECT_EQ(due, held);
	}
}

// The samples libvorbis gives for the clip's sound (vorbisfile on the track ffmpeg copied out).
std::vector<int16_t> TrackPcm(const std::string &dir, const std::string &clip)
{
	const std::string a = vid_test::Ffmpeg(dir, "track.ogg", "-i '" + clip + "' -vn -c:a copy");
	return a.empty() ? std::vector<int16_t>() : snd_test::DecodeOgg(a);
}

TEST_F(Vid, SoundDrivesTheClockThroughTheMixer)
{
	snd_test::SoundDevice dev;
	const std::string clip = vid_test::PatternClip(dir.Path(), "s.ogv", 32, 32, 10, 3, 2, 44100);
	ASSERT_FALSE(clip.empty());
	const std::vector<int16_t> pcm = TrackPcm(dir.Path(), clip);
	ASSERT_GT(pcm.size(), 8192u);

	ASSERT_EQ(VID_StreamOpen(0, W(clip).c_str(), true), 0);
	int w, h;
	float fps;
	ASSERT_EQ(VID_DecodeOpen(0, 0, false, &w, &h, &fps), 0);
	VID_CDecoder &d = *g_vidDecoders[0];
	ASSERT_NE(d.SoundBuffer(), nullptr);
	EXPECT_EQ(d.BufferSize(), 176400u);

	int shown = 0;
	auto run = [&](int steps) {
		for (int i = 0; i < steps; i++) {
			shown += d.DecodeFrame() == -1;
			dev.Pull(441);
			s_now += 10;
		}
	};
	run(20);
	ASSERT_TRUE(d.Playing());
	LONG vol = 1;
	d.SoundBuffer()->GetVolume(&vol);
	EXPECT_EQ(vol, SND_GetVideoVolumeDS());
	// The ring's start holds the track's first fragments.
	void *p1, *p2;
	DWORD n1, n2;
	ASSERT_EQ(d.SoundBuffer()->Lock(0, 16384, &p1, &n1, &p2, &n2, 0), DS_OK);
	const int16_t *ring = static_cast<const int16_t *>(p1);
	int off = 0;
	for (int i = 0; i < 8192; i++)
		off = std::max(off, std::abs(ring[i] - pcm[i]));
	d.SoundBuffer()->Unlock(p1, n1, p2, n2);
	EXPECT_LE(off, 1);

	run(100);
	// The clock is the sound played so far.
	EXPECT_GT(d.SamplesPlayed(), 30000);
	EXPECT_NEAR(d.GetTime(), d.SamplesPlayed() / 44100.0, 0.015);
	EXPECT_GT(shown, 8);

	// A device reset in the middle: pictures go on by the clock, the sound starts again after it.
	VID_ReleaseAudioBuffers();
	EXPECT_EQ(d.SoundBuffer(), nullptr);
	const int before = shown;
	for (int i = 0; i < 30; i++, s_now += 10)
		shown += VID_DecodeFrame(0) == -1;
	EXPECT_GT(shown, before);
	VID_CreateAudioBuffers();
	ASSERT_NE(d.SoundBuffer(), nullptr);
	EXPECT_FALSE(d.Playing());
	const double at = d.GetTime();
	run(30);
	EXPECT_TRUE(d.Playing());
	EXPECT_NEAR(d.GetTime(), at + 0.3, 0.05);
	int r = 0;
	for (int i = 0; i < 1000 && r != 2; i++) {
		r = d.DecodeFrame();
		shown += r == -1;
		dev.Pull(441);
		s_now += 10;
	}
	EXPECT_EQ(r, 2);
	EXPECT_GE(shown, 25);
}

TEST_F(Vid, LoopStartsTheSoundAgainFromZero)
{
	snd_test::SoundDevice dev;
	const std::string clip = vid_test::PatternClip(dir.Path(), "l.ogv", 32, 32, 10, 1, 1, 22050);
	TStream s;
	VID_CDecoder d;
	ASSERT_EQ(Open(clip, s, d, true), 0);
	bool restarted = false;
	for (int i = 0; i < 300 && !restarted; i++, s_now += 10) {
		const bool was = d.Playing();
		EXPECT_NE(d.DecodeFrame(), 2);
		dev.Pull(441);
		if (was && !d.Playing()) { // the loop's restart: buffer stopped at 0, clock unset
			restarted = true;
			DWORD play = 1, write = 1, status = 1;
			d.SoundBuffer()->GetCurrentPosition(&play, &write);
			d.SoundBuffer()->GetStatus(&status);
			EXPECT_EQ(play, 0u);
			EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
			EXPECT_GT(s_now, 900);
		}
	}
	ASSERT_TRUE(restarted);
	// From 0 again: the first pictures are shown, not dropped as late.
	int shown = 0;
	for (int i = 0; i < 30; i++, s_now += 10) {
		shown += d.DecodeFrame() == -1;
		dev.Pull(441);
	}
	EXPECT_TRUE(d.Playing());
	EXPECT_LT(d.GetTime(), 0.35);
	EXPECT_GE(shown, 2);
	EXPECT_EQ(d.PostLevel(), d.PostMax());
}

TEST_F(Vid, VideoSoundIsSilentWhenTheFxSwitchIsOff)
{
	snd_test::SoundDevice dev;
	g_hdwSet.fx = 0.0f;
	EXPECT_EQ(SND_GetVideoVolumeDS(), -10000);
	const std::string clip = vid_test::PatternClip(dir.Path(), "q.ogv", 32, 32, 10, 1, 1, 22050);
	TStream s;
	VID_CDecoder d;
	ASSERT_EQ(Open(clip, s, d), 0);
	for (int i = 0; i < 20 && !d.Playing(); i++, s_now += 10) {
		d.DecodeFrame();
		dev.Pull(441);
	}
	ASSERT_TRUE(d.Playing());
	LONG vol = 0;
	d.SoundBuffer()->GetVolume(&vol);
	EXPECT_EQ(vol, -10000);
}

TEST_F(Vid, MoreThanTwoChannelsPlaySilentOnTheWallClock)
{
	snd_test::SoundDevice dev;
	const std::string clip = vid_test::PatternClip(dir.Path(), "six.ogv", 32, 32, 10, 1, 6, 48000);
	TStream s;
	VID_CDecoder d;
	ASSERT_EQ(Open(clip, s, d), 0);
	EXPECT_EQ(d.Channels(), 6);
	EXPECT_EQ(d.SoundBuffer(), nullptr);
	EXPECT_EQ(d.FragmentSize() % 12, 0u);
	int shown = 0, r = 0;
	for (int i = 0; i < 300 && r != 2; i++, s_now += 20)
		shown += (r = d.DecodeFrame()) == -1;
	EXPECT_EQ(r, 2);
	EXPECT_EQ(shown, 10);
}

} // namespace
