// g_keytrack_test.cpp: sampling key tracks (the looping, extrapolation and end rules) and
// reading them from raw blocks of a written scene file.
#include "common/scene_writer.h"
#include "gfx/g_keytrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fire_test;

namespace {

G_CKeyTrack<float> Track(std::initializer_list<float> v, float step)
{
	G_CKeyTrack<float> t;
	int i = 0;
	for (float x : v)
		t.Append(step * (float)i++, x);
	return t;
}

TEST(KeyTrack, SamplingTable)
{
	const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
	const G_CKeyTrack<float> t = Track({0, 10, 20}, 0.5f), zero = Track({3, 4, 5}, 0);
	struct Case
	{
		const G_CKeyTrack<float> *track;
		float time, want;
	} cases[] = {
	    {&t, 0.25f, 5},   {&t, 0.0f, 0},    {&t, 1.0f, 20}, // the last time: the last key
	    {&t, 1.25f, 5},   {&t, 0.75f, 15},  {&t, 2.0f, 0},  // past the end: loops
	    {&t, -0.25f, -5},                                   // between -step and 0: extrapolated
	    {&t, -0.5f, 0},   {&t, -100, 0},                    // -step or less: the first key
	    {&t, inf, 0},     {&t, nan, 0},                     // not finite: an end key
	    {&zero, 0.0f, 3}, {&zero, 7.0f, 5},                 // step 0: the nearest end key
	};
	for (const Case &c : cases) {
		float v = -99;
		ASSERT_EQ(c.track->Sample(c.time, &v), 0);
		EXPECT_FLOAT_EQ(v, c.want) << "t=" << c.time;
	}
	G_CKeyTrack<float> empty;
	float v = 42;
	EXPECT_EQ(empty.Sample(1, &v), -1);
	EXPECT_EQ(v, 42);
	empty.Append(0, 7);
	EXPECT_EQ(empty.Sample(100, &v), 0);
	EXPECT_EQ(v, 7);
}

TEST(KeyTrack, MatricesInterpolateComponentwise)
{
	G_CKeyTrack<D3DXMATRIX> t;
	D3DXMATRIX a, b, out;
	D3DXMatrixIdentity(&a);
	D3DXMatrixScaling(&b, 3, 3, 3);
	t.Append(0, a);
	t.Append(1, b);
	ASSERT_EQ(t.Sample(0.5f, &out), 0);
	EXPECT_FLOAT_EQ(out._11, 2);
	EXPECT_FLOAT_EQ(out._44, 1);
}

TEST(KeyTrack, ReadFromRawBlocks)
{
	SceneWriter w(0.25f);
	const uint32_t f = w.Raw(std::vector<float>{1, 2, 3});
	const uint32_t v3 = w.Raw(SceneWriter::Floats({1, 2, 3, 4, 5, 6}) + "xy"); // 2 keys, 2 bytes left over
	const uint32_t col = w.Raw(std::vector<float>{0.5f, 0.25f, 1});
	const uint32_t empty = w.Raw(std::string());
	CBmfScene s;
	ASSERT_TRUE(BmfSceneLoadMemory(&s, w.Finish().data(), (uint32_t)w.Finish().size(), "t"));
	G_CKeyTrack<float> tf, te;
	G_ReadTrack(tf, f, s);
	ASSERT_EQ(tf.Count(), 3);
	EXPECT_FLOAT_EQ(tf.times[2], 0.5f);
	EXPECT_FLOAT_EQ(tf.step, 0.25f);
	G_CKeyTrack<D3DXVECTOR3> tv;
	G_ReadTrack(tv, v3, s);
	ASSERT_EQ(tv.Count(), 2);
	EXPECT_EQ(tv.values[1], D3DXVECTOR3(4, 5, 6));
	G_CKeyTrack<D3DXCOLOR> tc;
	G_ReadTrack(tc, col, s);
	ASSERT_EQ(tc.Count(), 1);
	EXPECT_FLOAT_EQ(tc.values[0].g, 0.25f);
	EXPECT_FLOAT_EQ(tc.values[0].a, 1.0f);
	G_ReadTrack(te, empty, s);
	G_ReadTrack(te, 9999, s);
	EXPECT_EQ(te.Count(), 0);
}

} // namespace
