// The DirectSound buffer model and mixer, heard through the manual output.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/dsound/ds_output.h"
#include "platform/dsound/dsound.h"

namespace {

const float kPi = 3.14159265f;

// Sound moves only when Pull takes frames from the manual output, so results do not depend on
// timing. Make and Dc build buffers of known samples and record them in made, which owns them
// until TearDown; tests then play them and compare the pulled samples with worked-out values.
class DsMixer : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		DS_UseManualOutput(true);
		ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
		ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
		DSBUFFERDESC d = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D};
		ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
		WAVEFORMATEX f = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
		ASSERT_EQ(primary->SetFormat(&f), DS_OK);
		ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, (void **)&listener), S_OK);
	}
	void TearDown() override
	{
		for (auto *b : made)
			b->Release();
		if (listener)
			listener->Release();
		primary->Release();
		ds->Release();
		DS_UseManualOutput(false);
	}
	// A buffer of `frames` frames filled by gen(frame, channel) in -1..1.
	template <class G>
	IDirectSoundBuffer *Make(DWORD flags, int channels, int bits, int rate, unsigned frames, G gen)
	{
		WAVEFORMATEX f = {
		    WAVE_FORMAT_PCM, (WORD)channels, (DWORD)rate, 0, (WORD)(channels * bits / 8), (WORD)bits, 0};
		f.nAvgBytesPerSec = rate * f.nBlockAlign;
		DSBUFFERDESC d = {sizeof(DSBUFFERDESC), flags, frames * f.nBlockAlign, 0, &f};
		IDirectSoundBuffer *b = nullptr;
		EXPECT_TRUE(SUCCEEDED(ds->CreateSoundBuffer(&d, &b, nullptr)));
		if (!b)
			return nullptr;
		void *p1, *p2;
		DWORD n1, n2;
		// Locking the entire buffer from offset 0 gives a single region, so p1 alone is filled.
		EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
		for (unsigned i = 0; i < frames; i++)
			for (int c = 0; c < channels; c++) {
				// 16-bit data is signed and 8-bit data unsigned around 128: 0.5 becomes 16384
				// (16383.5 rounded away from zero), and -1 becomes the byte 1, not 0.
				const float v = gen(i, c);
				if (bits == 16)
					((int16_t *)p1)[i * channels + c] = (int16_t)std::lround(v * 32767.0f);
				else
					((uint8_t *)p1)[i * channels + c] = (uint8_t)std::lround(128 + v * 127.0f);
			}
		b->Unlock(p1, n1, p2, n2);
		made.push_back(b);
		return b;
	}
	IDirectSoundBuffer *Dc(DWORD flags, float v = 0.5f, int channels = 1, int rate = 44100,
	                       unsigned frames = 4410)
	{
		// With a constant level, a pulled sample shows the applied gain directly, whatever the
		// position in the buffer.
		return Make(flags, channels, 16, rate, frames, [v](unsigned, int) { return v; });
	}
	std::vector<int16_t> Pull(unsigned frames)
	{
		// Output is interleaved stereo: frame i has its left sample at 2 * i and its right one at
		// 2 * i + 1.
		std::vector<int16_t> out(frames * 2);
		EXPECT_EQ(DS_ManualPull(out.data(), frames), frames);
		return out;
	}
	static double Rms(const std::vector<int16_t> &s, int ch, unsigned from = 0)
	{
		double sum = 0;
		unsigned n = 0;
		for (unsigned i = from; i < s.size() / 2; i++, n++)
			sum += (double)s[2 * i + ch] * s[2 * i + ch];
		return n ? std::sqrt(sum / n) : 0.0;
	}
	// Frequency from the rising zero crossings of one channel.
	static double Frequency(const std::vector<int16_t> &s, int ch, int rate)
	{
		// The crossings enclose count - 1 periods: crossings at frames 100, 200 and 300 give 2 *
		// 44100 / 200 = 441 Hz at a rate of 44100. Fewer than two crossings, as in silence, give
		// 0.
		int first = -1, last = -1, count = 0;
		for (unsigned i = 1; i < s.size() / 2; i++)
			if (s[2 * (i - 1) + ch] < 0 && s[2 * i + ch] >= 0) {
				if (first < 0)
					first = i;
				last = i;
				count++;
			}
		return count > 1 ? (double)(count - 1) * rate / (last - first) : 0.0;
	}
	IDirectSound3DBuffer *As3D(IDirectSoundBuffer *b)
	{
		IDirectSound3DBuffer *p = nullptr;
		EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, (void **)&p), S_OK);
		return p;
	}

	IDirectSound *ds = nullptr;
	IDirectSoundBuffer *primary = nullptr;
	IDirectSound3DListener *listener = nullptr;
	std::vector<IDirectSoundBuffer *> made;
};

TEST_F(DsMixer, VolumeAndPanFollowHundredthsOfDecibels)
{
	struct Case
	{
		LONG vol, pan;
	} cases[] = {{0, 0}, {-600, 0}, {0, 1000}, {-300, -2500}, {-10000, 0}, {0, 10000}};
	IDirectSoundBuffer *b = Dc(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, 0.5f);
	ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
	for (const Case &c : cases) {
		ASSERT_EQ(b->SetVolume(c.vol), DS_OK);
		ASSERT_EQ(b->SetPan(c.pan), DS_OK);
		auto s = Pull(256);
		// Levels are hundredths of a decibel, so the amplitude factor is 10^(v / 2000): -600 gives
		// about 0.501. -10000 is expected as full silence instead of the formula's tiny value. Pan
		// lowers only the opposite channel: 1000 scales the left by about 0.316 and leaves the
		// right alone.
		const double base = 0.5 * 32767 * (c.vol <= -10000 ? 0.0 : std::pow(10.0, c.vol / 2000.0));
		const double l = base * (c.pan > 0 ? std::pow(10.0, -c.pan / 2000.0) : 1.0);
		const double r = base * (c.pan < 0 ? std::pow(10.0, c.pan / 2000.0) : 1.0);
		EXPECT_NEAR(s[200], l, 1.5) << c.vol << " " << c.pan;
		EXPECT_NEAR(s[201], r, 1.5) << c.vol << " " << c.pan;
	}
}

TEST_F(DsMixer, FrequencyResamplesA22050HzBuffer)
{
	// One second holds 441 whole cycles of 50 frames, so the loop seam adds no false crossing.
	IDirectSoundBuffer *b = Make(DSBCAPS_CTRLFREQUENCY, 1, 16, 22050, 22050, [](unsigned i, int) {
		return 0.5f * std::sin(2 * kPi * 441.0f * i / 22050.0f);
	});
	ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
	EXPECT_NEAR(Frequency(Pull(44100), 0, 44100), 441.0, 1.0);
	ASSERT_EQ(b->SetFrequency(44100), DS_OK);
	EXPECT_NEAR(Frequency(Pull(44100), 0, 44100), 882.0, 2.0);
	DWORD f = 0;
	ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
	// The original rate is reported as 22050, not as the constant passed in.
	ASSERT_EQ(b->GetFrequency(&f), DS_OK);
	EXPECT_EQ(f, 22050u);
	EXPECT_NEAR(Frequency(Pull(44100), 1, 44100), 441.0, 1.0);
}

TEST_F(DsMixer, OneShotStopsAtItsEndAndLoopWraps)
{
	IDirectSoundBuffer *once = Dc(0, 0.25f, 1, 44100, 100);
	ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
	// The pull outlasts the sound: frame 99 is the last one heard, frame 100 is already silence,
	// and reaching the end clears the playing status.
	auto s = Pull(300);
	EXPECT_NEAR(s[2 * 99], 0.25 * 32767, 1);
	EXPECT_EQ(s[2 * 100], 0);
	DWORD st = 1;
	once->GetStatus(&st);
	EXPECT_EQ(st, 0u);

	IDirectSoundBuffer *loop = Dc(0, 0.25f, 1, 44100, 100);
	ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
	s = Pull(350);
	EXPECT_NEAR(s[2 * 349], 0.25 * 32767, 1);
	loop->GetStatus(&st);
	EXPECT_EQ(st, (DWORD)(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
	DWORD play, write;
	loop->GetCurrentPosition(&play, &write);
	EXPECT_EQ(play, 0u);       // the block started at frame 0 (300 + 50 wrapped)
	EXPECT_EQ(write, 50u * 2); // 350 frames taken: 3 loops and 50 frames
}

TEST_F(DsMixer, CursorsMoveOnlyByMixing)
{
	IDirectSoundBuffer *b = Dc(0, 0.1f, 2, 44100, 4410);
	DWORD play = 1, write = 1;
	ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
	b->GetCurrentPosition(&play, &write);
	EXPECT_EQ(play, 0u);
	EXPECT_EQ(write, 0u);
	Pull(441);
	Pull(441);
	// The play cursor is where the last pull began and the write cursor where it ended, at 4 bytes
	// a frame: 1764 and 3528.
	b->GetCurrentPosition(&play, &write);
	EXPECT_EQ(play, 441u * 4);
	EXPECT_EQ(write, 882u * 4);
	ASSERT_EQ(b->SetCurrentPosition(1000), DS_OK);
	b->GetCurrentPosition(&play, &write);
	EXPECT_EQ(play, 1000u);
	// The buffer is 17640 bytes long, and a position equal to the size is already out of range.
	EXPECT_EQ(b->SetCurrentPosition(4410 * 4), DSERR_INVALIDPARAM);
}

TEST_F(DsMixer, LockWrapsIntoTwoRegions)
{
	IDirectSoundBuffer *b = Dc(0, 0.0f, 1, 44100, 100);
	void *p1, *p2, *q1, *q2;
	DWORD n1, n2, m1, m2;
	// A lock of the full 200 bytes yields one region and gives the base address for the
	// comparisons below; the next Lock replaces it.
	ASSERT_EQ(b->Lock(0, 200, &q1, &m1, &q2, &m2, 0), DS_OK);
	EXPECT_EQ(m1, 200u);
	EXPECT_EQ(q2, nullptr);
	ASSERT_EQ(b->Lock(192, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
	EXPECT_EQ(n1, 8u);
	EXPECT_EQ(n2, 8u);
	EXPECT_EQ(p1, (uint8_t *)q1 + 192);
	EXPECT_EQ(p2, q1);
	std::memset(p2, 0x7f, n2); // the first 4 frames become 0x7f7f
	b->Unlock(p1, n1, p2, n2);
	EXPECT_EQ(b->Lock(200, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
	EXPECT_EQ(b->Lock(0, 201, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
	b->Play(0, 0, 0);
	auto s = Pull(8);
	EXPECT_EQ(s[0], 0x7f7f);
	EXPECT_EQ(s[2 * 3], 0x7f7f);
	EXPECT_EQ(s[2 * 4], 0);
}

TEST_F(DsMixer, DuplicatesShareDataButNotState)
{
	IDirectSoundBuffer *a = Dc(DSBCAPS_CTRLVOLUME, 0.2f, 1, 44100, 1000);
	IDirectSoundBuffer *d = nullptr;
	ASSERT_EQ(ds->DuplicateSoundBuffer(a, &d), DS_OK);
	made.push_back(d);
	void *p1, *p2;
	DWORD n1, n2;
	// Written after the duplication, so the duplicate can play 1000 only if both share one memory.
	ASSERT_EQ(a->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
	for (DWORD i = 0; i < n1 / 2; i++)
		((int16_t *)p1)[i] = 1000;
	a->Unlock(p1, n1, p2, n2);
	ASSERT_EQ(d->SetVolume(-10000), DS_OK);
	d->Play(0, 0, DSBPLAY_LOOPING);
	EXPECT_EQ(Pull(10)[0], 0); // the duplicate is muted by its own volume
	d->SetVolume(0);
	EXPECT_EQ(Pull(10)[0], 1000); // and plays the data written through the original
	DWORD st = 0, pa, pd;
	a->GetStatus(&st);
	EXPECT_EQ(st, 0u);
	a->GetCurrentPosition(&pa, nullptr);
	// The duplicate's second pull began at frame 10, byte 20; the original has not played, so it
	// stays at 0.
	d->GetCurrentPosition(&pd, nullptr);
	EXPECT_EQ(pa, 0u);
	EXPECT_EQ(pd, 20u);
	a->Play(0, 0, 0);
	EXPECT_EQ(Pull(10)[0], 2000);
}

TEST_F(DsMixer, RefusedValuesChangeNothing)
{
	IDirectSoundBuffer *b = Dc(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY, 0.5f);
	ASSERT_EQ(b->SetVolume(-500), DS_OK);
	// Volume runs from -10000 to 0 and frequency from 100 to 200000; the refused values are one
	// step outside.
	EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
	EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
	EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
	EXPECT_EQ(b->SetFrequency(200001), DSERR_INVALIDPARAM);
	EXPECT_EQ(b->SetPan(100), DSERR_CONTROLUNAVAIL);
	LONG v = 0;
	DWORD f = 0;
	b->GetVolume(&v);
	b->GetFrequency(&f);
	EXPECT_EQ(v, -500);
	EXPECT_EQ(f, 44100u);
	IDirectSoundBuffer *plain = Dc(0);
	EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
	IDirectSound3DBuffer *p3 = nullptr;
	EXPECT_EQ(plain->QueryInterface(IID_IDirectSound3DBuffer, (void **)&p3), E_NOINTERFACE);

	// 3D control: mono only, never with pan control; HRTF is mixed by the same panner.
	WAVEFORMATEX st = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0},
	             mono = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
	DSBUFFERDESC d = {sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, 4000, 0, &st};
	IDirectSoundBuffer *x = nullptr;
	EXPECT_EQ(ds->CreateSoundBuffer(&d, &x, nullptr), DSERR_INVALIDPARAM);
	d.lpwfxFormat = &mono;
	d.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN;
	EXPECT_EQ(ds->CreateSoundBuffer(&d, &x, nullptr), DSERR_INVALIDPARAM);
	EXPECT_EQ(x, nullptr);
	d.dwFlags = DSBCAPS_CTRL3D;
	d.guid3DAlgorithm = DS3DALG_HRTF_FULL;
	// This is a success code: the buffer exists despite the HRTF request, so it must be released
	// like the others.
	EXPECT_EQ(ds->CreateSoundBuffer(&d, &x, nullptr), DS_NO_VIRTUALIZATION);
	ASSERT_NE(x, nullptr);
	made.push_back(x);
	IDirectSound3DBuffer *b3 = As3D(x);
	EXPECT_EQ(b3->SetMinDistance(0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
	EXPECT_EQ(b3->SetConeAngles(10, 400, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
	EXPECT_EQ(b3->SetPosition(NAN, 0, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
	float m = 0;
	b3->GetMinDistance(&m);
	EXPECT_EQ(m, 1.0f);
	b3->Release();
	EXPECT_EQ(listener->SetRolloffFactor(11.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
	// Front and top are parallel here, so their cross product is zero and no right-hand direction
	// can be found.
	EXPECT_EQ(listener->SetOrientation(0, 0, 1, 0, 0, 2, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
}

TEST_F(DsMixer, DistanceRolloffConesAndSides)
{
	IDirectSoundBuffer *b = Dc(DSBCAPS_CTRL3D, 0.5f);
	IDirectSound3DBuffer *p = As3D(b);
	ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
	const double full = 0.5 * 32767;
	// Gain is expected as (minimum distance / distance) ^ rolloff, with a minimum of 1 and the
	// distance held at maxD: 4 gives 0.25, with rolloff 2 it gives 0.0625, and 50 held at 8 gives
	// 0.125.
	struct Case
	{
		float z, rolloff, maxD;
		double gain;
	} cases[] = {
	    {0.5f, 1, 100, 1.0}, // inside the minimum distance: flat
	    {4, 1, 100, 0.25},   // two doublings: -12 dB
	    {4, 2, 100, 0.0625}, // rolloff 2 doubles the slope
	    {50, 1, 8, 0.125},   // flat beyond the maximum distance
	};
	for (const Case &c : cases) {
		ASSERT_EQ(p->SetPosition(0, 0, c.z, DS3D_IMMEDIATE), DS_OK);
		ASSERT_EQ(p->SetMaxDistance(c.maxD, DS3D_IMMEDIATE), DS_OK);
		ASSERT_EQ(listener->SetRolloffFactor(c.rolloff, DS3D_IMMEDIATE), DS_OK);
		auto s = Pull(64);
		EXPECT_NEAR(s[100], full * c.gain, 2) << c.z;
		EXPECT_NEAR(s[101], full * c.gain, 2) << c.z;
	}
	listener->SetRolloffFactor(1, DS3D_IMMEDIATE);
	p->SetMaxDistance(100, DS3D_IMMEDIATE);

	// A cone pointing away from the listener plays at its outside volume.
	p->SetPosition(0, 0, 1, DS3D_IMMEDIATE);
	p->SetConeAngles(90, 180, DS3D_IMMEDIATE);
	p->SetConeOutsideVolume(-1200, DS3D_IMMEDIATE);
	p->SetConeOrientation(0, 0, 1, DS3D_IMMEDIATE);
	// The listener lies 180 degrees off the cone's axis, outside its 180-degree outer angle; -1200
	// is -12 dB, a factor of 10^-0.6, about 0.251.
	EXPECT_NEAR(Pull(64)[100], full * std::pow(10.0, -0.6), 2);
	p->SetConeOrientation(0, 0, -1, DS3D_IMMEDIATE); // facing the listener
	EXPECT_NEAR(Pull(64)[100], full, 2);
	// A full-circle cone has no outside, so direction stops mattering.
	p->SetConeAngles(360, 360, DS3D_IMMEDIATE);

	// Sides: right = top x front; with the default frame (+z front, +y top) +x is right.
	p->SetPosition(1, 0, 0, DS3D_IMMEDIATE);
	// At distance 1 there is no rolloff, so the near ear gets the full level and the far one under
	// 30% of it.
	auto s = Pull(64);
	EXPECT_NEAR(s[101], full, 2);
	EXPECT_LT(s[100], full * 0.3);
	// Turned round (front -z), the same source is on the left.
	listener->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_IMMEDIATE);
	s = Pull(64);
	EXPECT_NEAR(s[100], full, 2);
	EXPECT_LT(s[101], full * 0.3);
	p->Release();
}

TEST_F(DsMixer, DopplerRaisesAnApproachingSource)
{
	IDirectSoundBuffer *b = Make(DSBCAPS_CTRL3D, 1, 16, 44100, 44100, [](unsigned i, int) {
		return 0.5f * std::sin(2 * kPi * 1000.0f * i / 44100.0f);
	});
	IDirectSound3DBuffer *p = As3D(b);
	p->SetPosition(0, 0, 10, DS3D_IMMEDIATE);
	p->SetVelocity(0, 0, -34.33f, DS3D_IMMEDIATE); // a tenth of the speed of sound, towards us
	b->Play(0, 0, DSBPLAY_LOOPING);
	// The expected pitch is f * c / (c - v): with v = c / 10 that is 1000 / 0.9, about 1111 Hz.
	// The distance only makes the sine quieter, which does not move its zero crossings.
	EXPECT_NEAR(Frequency(Pull(22050), 0, 44100), 1000.0 / 0.9, 4.0);
	p->Release();
}

TEST_F(DsMixer, DeferredSettingsAreHeardOnlyAfterTheCommit)
{
	IDirectSoundBuffer *b = Dc(DSBCAPS_CTRL3D, 0.5f);
	IDirectSound3DBuffer *p = As3D(b);
	b->Play(0, 0, DSBPLAY_LOOPING);
	ASSERT_EQ(p->SetPosition(0, 0, 2, DS3D_DEFERRED), DS_OK);
	ASSERT_EQ(listener->SetRolloffFactor(2.0f, DS3D_DEFERRED), DS_OK);
	EXPECT_NEAR(Pull(64)[100], 0.5 * 32767, 2);
	D3DVECTOR v;
	p->GetPosition(&v);
	// Reading back gives the setting in force, not the pending one.
	EXPECT_EQ(v.z, 0.0f);
	// One commit on the listener applies the buffer's position and its own rolloff together: (1 /
	// 2) ^ 2 = 1/4.
	ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
	EXPECT_NEAR(Pull(64)[100], 0.5 * 32767 / 4, 2);
	p->Release();
}

TEST_F(DsMixer, SumsClampTo16Bits)
{
	IDirectSoundBuffer *a = Dc(0, 0.9f), *b = Dc(0, 0.9f);
	a->Play(0, 0, DSBPLAY_LOOPING);
	b->Play(0, 0, DSBPLAY_LOOPING);
	// The sum would be 1.8 of full scale; without the clamp the 16-bit value would wrap to
	// negative.
	EXPECT_EQ(Pull(16)[0], 32767);
	a->Stop();
	b->Stop();
	// 8-bit data is unsigned around 128: two full-scale negative buffers clamp at -32768.
	Make(0, 1, 8, 44100, 100, [](unsigned, int) { return -1.0f; })->Play(0, 0, DSBPLAY_LOOPING);
	// The byte 1 becomes (1 - 128) * 256 = -32512; a second such buffer makes -65024, which
	// clamps.
	EXPECT_EQ(Pull(16)[0], -32512);
	Make(0, 1, 8, 44100, 100, [](unsigned, int) { return -1.0f; })->Play(0, 0, DSBPLAY_LOOPING);
	EXPECT_EQ(Pull(16)[1], -32768);
}

// While a region is locked the mixer hears silence there, not the bytes being written; after the
// Unlock it hears them. Only the last Lock is recorded, and Unlock wants its pointer.
TEST_F(DsMixer, ALockedRegionIsSilentUntilUnlocked)
{
	IDirectSoundBuffer *b = Dc(0, 0.5f, 1, 44100, 64);
	void *p1, *p2;
	DWORD n1, n2;
	ASSERT_EQ(b->Lock(8 * 2, 8 * 2, &p1, &n1, &p2, &n2, 0), DS_OK); // frames 8..15
	// A pointer two bytes off is refused and the region stays locked, as the silence in frames 8
	// to 15 shows.
	EXPECT_EQ(b->Unlock((uint8_t *)p1 + 2, n1, p2, n2), DSERR_INVALIDPARAM);
	b->Play(0, 0, DSBPLAY_LOOPING);
	auto s = Pull(64);
	EXPECT_EQ(s[2 * 7], 16384);
	EXPECT_EQ(s[2 * 8], 0);
	EXPECT_EQ(s[2 * 15], 0);
	EXPECT_EQ(s[2 * 16], 16384);
	for (unsigned i = 0; i < n1 / 2; i++)
		((int16_t *)p1)[i] = -1000;
	ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
	// The first pull was exactly one loop, so frame i of this block is again frame i of the
	// buffer.
	s = Pull(64);
	EXPECT_EQ(s[2 * 8], -1000);
	EXPECT_EQ(s[2 * 15], -1000);
	EXPECT_EQ(s[2 * 16], 16384);
}

// The application's thread keeps writing a looping buffer ahead of the play cursor while another
// thread mixes it, as a streamed sound or a video's sound is fed. The two threads hand positions
// to each other only through relaxed atomics, so the buffer's Lock and Unlock alone must order
// the written bytes before the mixer reads them: every mixed frame is exactly the one written.
TEST_F(DsMixer, WritesAheadOfThePlayCursorAreHeardExactly)
{
	// kBlock divides both kFrames and kTotal, so pulls end exactly at kTotal after 128 loops of
	// the buffer.
	const unsigned kFrames = 2048, kBlock = 128, kTotal = 256 * 1024;
	WAVEFORMATEX f = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
	DSBUFFERDESC d = {sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2, kFrames * 4, 0, &f};
	IDirectSoundBuffer *b = nullptr;
	ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
	made.push_back(b);
	// One buffer length later the value differs by 2048 * 7 = 14336 (modulo 60000), so data left
	// from the previous loop is noticed.
	auto value = [](unsigned frame, int ch) { return (int16_t)((frame * 7 + ch * 3) % 60000 - 30000); };

	// Both count total frames since the start, not buffer positions: written goes up after an
	// Unlock, mixed after a pull.
	std::atomic<unsigned> written{0}, mixed{0};
	// Both loops watch this flag, so an error on one side does not leave the other waiting for
	// ever.
	std::atomic<bool> failed{false};
	// Frames 0..kFrames/2 first, then the mixer starts.
	auto write = [&](unsigned from, unsigned count) {
		void *p1, *p2;
		DWORD n1, n2;
		if (b->Lock((from % kFrames) * 4, count * 4, &p1, &n1, &p2, &n2, 0) != DS_OK) {
			failed = true;
			return;
		}
		for (unsigned i = 0; i < n1 / 4; i++)
			for (int c = 0; c < 2; c++)
				((int16_t *)p1)[2 * i + c] = value(from + i, c);
		// After a wrap the second region continues the frame count where the first one stopped.
		for (unsigned i = 0; i < n2 / 4; i++)
			for (int c = 0; c < 2; c++)
				((int16_t *)p2)[2 * i + c] = value(from + n1 / 4 + i, c);
		if (b->Unlock(p1, n1, p2, n2) != DS_OK)
			failed = true;
	};
	write(0, kFrames / 2);
	written.store(kFrames / 2, std::memory_order_relaxed);
	ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

	// Plain variables suffice: the mixer thread alone touches them until join, which orders them
	// before the final checks.
	unsigned wrong = 0, firstWrong = ~0u;
	std::thread mixer([&] {
		std::vector<int16_t> out(kBlock * 2);
		for (unsigned at = 0; at < kTotal && !failed; at += kBlock) {
			// Waiting for the full block keeps the pull from reaching frames not yet unlocked.
			while (written.load(std::memory_order_relaxed) < at + kBlock && !failed)
				std::this_thread::yield();
			if (DS_ManualPull(out.data(), kBlock) != kBlock) {
				failed = true;
				break;
			}
			for (unsigned i = 0; i < kBlock; i++)
				for (int c = 0; c < 2; c++)
					if (out[2 * i + c] != value(at + i, c) && wrong++ == 0)
						firstWrong = at + i;
			mixed.store(at + kBlock, std::memory_order_relaxed);
		}
	});
	// Write in uneven pieces, never more than half the buffer ahead of what was mixed.
	unsigned next = kFrames / 2, piece = 37;
	// Running one block past kTotal covers the mixer's last wait with room to spare.
	while (next < kTotal + kBlock && !failed) {
		// Staying within 1024 frames of mixed in a 2048-frame buffer keeps a write from
		// overwriting frames still to be mixed.
		const unsigned room = mixed.load(std::memory_order_relaxed) + kFrames / 2;
		if (next >= room) {
			std::this_thread::yield();
			continue;
		}
		const unsigned count = std::min(piece, room - next);
		write(next, count);
		next += count;
		written.store(next, std::memory_order_relaxed);
		// The piece size runs 37, 201, 118 and so on, between 16 and 316, so writes are not tied
		// to the block size.
		piece = piece * 5 % 301 + 16;
	}
	mixer.join();
	EXPECT_FALSE(failed);
	EXPECT_EQ(wrong, 0u) << "first wrong frame " << firstWrong;
}

} // namespace
