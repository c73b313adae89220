// Modificators and key tracks: sampling, phases, modes per instance, descriptor derivation and
// starts against a hand-set random ring and generator.
#include "gfx/s_modificator.h"
#include "gs_render_testutil.h"
#include "sys/dbg_console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

template <class T> TCInterpolator<T> Track(std::initializer_list<T> keys)
{
	TCInterpolator<T> tr;
	for (const T &k : keys)
		tr.AddKeys(k, (uint32_t)keys.size());
	return tr;
}

// A ring whose next reads give `values` in order, and a known generator state.
void SetRing(std::initializer_list<float> values, uint32_t state = 1)
{
	int i = 0;
	for (float v : values)
		g_randTable.values[1 + i++] = v;
	g_randTable.read = 0;
	g_randState = state;
}

} // namespace

TEST(Interpolator, SamplesEvenlySpacedKeys)
{
	TCInterpolator<D3DXVECTOR3> f3 = Track<D3DXVECTOR3>({{1, 3, 2}, {4, 6, 5}});
	EXPECT_EQ(f3.last_index, 1.0f);
	EXPECT_EQ(f3.Sample(0.5f), D3DXVECTOR3(2.5f, 4.5f, 3.5f));
	EXPECT_EQ(f3.Sample(1.0f), D3DXVECTOR3(4, 6, 5));
	EXPECT_EQ(f3.Sample(7.0f), D3DXVECTOR3(4, 6, 5));
	EXPECT_EQ(f3.Sample(-3.0f), D3DXVECTOR3(1, 3, 2));
	EXPECT_EQ(f3.Sample(NAN), D3DXVECTOR3(1, 3, 2));

	TCInterpolator<float> f1 = Track<float>({0, 10, 20, 40});
	EXPECT_FLOAT_EQ(f1.Sample(0.5f), 15.0f);
	EXPECT_FLOAT_EQ(f1.Sample(0.99999994f), 39.999996f); // never past the last pair
	TCInterpolator<float> one = Track<float>({7});
	EXPECT_EQ(one.Sample(0.3f), 7.0f);
	EXPECT_EQ(TCInterpolator<float>().Sample(0.5f), 0.0f);

	TCInterpolator<int> i1 = Track<int>({0, 10});
	EXPECT_EQ(i1.Sample(0.99f), 9);
	TCInterpolator<D3DCOLOR> cw = Track<D3DCOLOR>({0x00000000u, 0x80FFC864u});
	EXPECT_EQ(cw.Sample(0.5f), 0x807F6432u); // alpha from the second key, others blended
}

TEST(Modificator, AdvanceAndPhase)
{
	struct Case
	{
		float duration, dt;
		uint32_t flags;
		float t;
	} cases[] = {
		{0.0f, 0.25f, 0, 0.25f},            // duration 0: rate 1
		{NAN, 0.25f, 0, 0.25f},             // not a number: rate 1
		{1.0f, 2.5f, 0, 1.0f},              // stops at 1
		{1.0f, 2.5f, MOD_FLAG_LOOP, 0.5f},  // wraps, keeping the fraction
		{4.0f, 1.0f, 0, 0.25f},
		{-2.0f, 1.0f, 0, -0.5f},            // negative durations run backwards
	};
	for (const Case &c : cases)
	{
		TCModificator<float> m;
		m.StartLinear(c.duration, 0.0f, 1.0f, nullptr);
		m.flags = c.flags;
		m.Advance(c.dt);
		EXPECT_FLOAT_EQ(m.t, c.t) << c.duration << " " << c.dt;
		EXPECT_EQ(m.Finished(), c.t >= 1.0f);
	}
	G_mod_timer_s timer;
	G_ModTimerStart(&timer, 0.5f, 77);
	EXPECT_EQ(timer.rate, 2.0f);
	EXPECT_EQ(timer.payload, 77u);
}

TEST(Modificator, ModesPerInstance)
{
	TCInterpolator<D3DXVECTOR3> v = Track<D3DXVECTOR3>({{1, 1, 1}, {3, 3, 3}});
	TCModificator<D3DXVECTOR3> mv;
	mv.Start(1.0f, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, 2), &v, nullptr);
	EXPECT_EQ(mv.mode, 4);
	mv.Advance(0.5f);
	EXPECT_EQ(mv.Value(), D3DXVECTOR3(4, 4, 4)); // 2 × track
	mv.Start(1.0f, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 0), &v, nullptr);
	EXPECT_EQ(mv.mode, 3);
	mv.Start(1.0f, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 2, 0), &v, nullptr);
	EXPECT_EQ(mv.mode, 5);
	mv.Advance(1.0f);
	EXPECT_EQ(mv.Value(), D3DXVECTOR3(1, 6, 0)); // from + to × (3, 3, 3)
	mv.Start(1.0f, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), &v, nullptr);
	EXPECT_EQ(mv.mode, 2);

	// int: from + trunc(to × t) reaches 9 just before the end and 10 at it.
	TCModificator<int> mi;
	mi.StartLinear(1.0f, 0, 10, nullptr);
	mi.Advance(0.99f);
	EXPECT_EQ(mi.Value(), 9);
	mi.Advance(0.01f);
	EXPECT_EQ(mi.Value(), 10);

	// Colour word: linear blends all four channels; the track modes use word arithmetic.
	TCModificator<D3DCOLOR> mc;
	mc.StartLinear(1.0f, 0xFF000000u, 0x00FF0000u, nullptr);
	mc.Advance(0.5f);
	EXPECT_EQ(mc.Value(), 0x7F7F0000u);
	TCInterpolator<D3DCOLOR> cw = Track<D3DCOLOR>({2u, 2u});
	mc.Start(1.0f, 0x10u, 0x3u, &cw, nullptr);
	EXPECT_EQ(mc.Value(), 0x16u); // 0x10 + 3 × 2

	// A time track remaps the phase.
	TCInterpolator<float> time = Track<float>({1.0f, 1.0f});
	TCModificator<D3DXCOLOR> col;
	col.StartLinear(1.0f, D3DXCOLOR(0, 0, 0, 0), D3DXCOLOR(1, 0.5f, 0, 1), &time);
	EXPECT_EQ(col.Value(), D3DXCOLOR(1, 0.5f, 0, 1));
}

TEST(Modificator, MissingTrackIsLoggedAndConstant)
{
	const std::string log = render_test::Logged([] {
		TCModificator<D3DCOLOR> mc;
		mc.Start(1.0f, 5u, 6u, nullptr, nullptr);
		EXPECT_EQ(mc.mode, 0);
		EXPECT_EQ(mc.Value(), 5u);
		TCModificator<D3DXVECTOR3> mv;
		mv.Start(1.0f, nullptr, nullptr);
	});
	EXPECT_NE(log.find("f:TCModificator<unsigned long>::Start file:s_modificator"), std::string::npos) << log;
	EXPECT_NE(log.find("f:TCModificator<struct D3DXVECTOR3>::Start"), std::string::npos) << log;
	EXPECT_NE(log.find("not active interpolator"), std::string::npos);
}

TEST(ModificatorDesc, FinishDerivesKind)
{
	TCInterpolator<float> tr = Track<float>({1, 2});
	struct Case
	{
		float time, spread, startSpread, endSpread;
		bool track;
		uint32_t flags, mode;
	} cases[] = {
		{0, 0, 0, 0, false, 0, MODDESC_CONSTANT},
		{0, 0, 0, 0, true, 0, MODDESC_CONSTANT}, // the track is ignored without a duration
		{0, 0, 1, 0, false, MODDESC_RANDOM_START, MODDESC_RANDOM},
		{2, 0, 0, 1, false, MODDESC_RANDOM_END, MODDESC_LINEAR},
		{0, 3, 0, 0, true, MODDESC_RANDOM_TIME, MODDESC_INTERP_OFFSETS},
	};
	for (const Case &c : cases)
	{
		TCModificatorDesc<float> d;
		d.time = c.time;
		d.time_spread = c.spread;
		d.start.spread = c.startSpread;
		d.end.spread = c.endSpread;
		d.interp = c.track ? &tr : nullptr;
		d.Finish();
		EXPECT_EQ(d.set, 1u);
		EXPECT_EQ(d.flags, c.flags);
		EXPECT_EQ(d.mode, c.mode);
	}
}

TEST(ModificatorDesc, StartFromDescReadsTheRingInOrder)
{
	// Linear vector with random ends per component: the end value first, then the start, each
	// reading z, y, x.
	TCModificatorDesc<D3DXVECTOR3> d;
	d.time = 2.0f;
	d.loop_flags = MOD_FLAG_LOOP;
	d.start.random_kind = 1;
	d.start.spread = D3DXVECTOR3(10, 10, 10);
	d.end.random_kind = 1;
	d.end.base = D3DXVECTOR3(100, 100, 100);
	d.end.spread = D3DXVECTOR3(10, 10, 10);
	d.Finish();
	SetRing({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
	TCModificator<D3DXVECTOR3> m;
	m.StartFromDesc(d);
	EXPECT_EQ(g_randTable.read, 6);
	EXPECT_EQ(m.mode, 1);
	EXPECT_EQ(m.flags, MOD_FLAG_LOOP);
	EXPECT_FLOAT_EQ(m.rate, 0.5f);
	EXPECT_FLOAT_EQ(m.to.z, 101.0f);
	EXPECT_FLOAT_EQ(m.to.x, 103.0f);
	EXPECT_FLOAT_EQ(m.from.z, 4.0f);
	EXPECT_FLOAT_EQ(m.from.x, 6.0f);

	// Kind 0 of a particle vector takes the caller's s and reads nothing.
	TCModificatorDesc<D3DXVECTOR3> blast;
	blast.start.spread = D3DXVECTOR3(1, 2, 3);
	blast.Finish();
	SetRing({0.9f});
	const float s = 0.5f;
	m.StartFromDesc(blast, &s);
	EXPECT_EQ(g_randTable.read, 0);
	EXPECT_EQ(m.from, D3DXVECTOR3(0.5f, 1.0f, 1.5f));

	// A random duration draws the generator first: time + (spread − time) × r / 32767.
	TCModificatorDesc<float> df;
	df.time = 1.0f;
	df.time_spread = 3.0f;
	df.Finish();
	g_randState = 1;
	TCModificator<float> mf;
	mf.StartFromDesc(df);
	EXPECT_NEAR(1.0f / mf.rate, 1.0f + 2.0f * 41.0f / 32767.0f, 1e-5); // first draw from 1 is 41

	// A one-off random constant: a new value each start, never a changing one.
	TCModificatorDesc<int> di;
	di.start.base = 5;
	di.start.spread = 10;
	di.Finish();
	SetRing({0.55f, 0.99f});
	TCModificator<int> mi;
	mi.StartFromDesc(di);
	EXPECT_EQ(mi.Value(), 10);
	mi.Advance(0.5f);
	EXPECT_EQ(mi.Value(), 10);
	mi.StartFromDesc(di);
	EXPECT_EQ(mi.Value(), 14);
}

TEST(ModificatorDesc, ColourWordRandomUsesTheGenerator)
{
	TCModValueRange<D3DCOLOR> r;
	r.base = 0x00000000u;
	r.spread = 0xAAFFFFFFu;
	g_randState = 1;
	const int q = (41 % 1000); // the first draw from state 1
	const D3DCOLOR one = G_ModRandom(r, nullptr);
	const uint32_t c = (255u * (uint32_t)q) / 1000u;
	EXPECT_EQ(one, 0xAA000000u | c << 16 | c << 8 | c);
	EXPECT_EQ(g_randState, 1u * 214013u + 2531011u);

	r.random_kind = 1;
	g_randState = 1;
	const D3DCOLOR each = G_ModRandom(r, nullptr);
	g_randState = 1;
	const uint32_t kb = (uint32_t)SYS_RandRangeI(0, 1000), kg = (uint32_t)SYS_RandRangeI(0, 1000),
	               kr = (uint32_t)SYS_RandRangeI(0, 1000);
	EXPECT_EQ(each, 0xAA000000u | (255u * kr / 1000u) << 16 | (255u * kg / 1000u) << 8 | (255u * kb / 1000u));
}
