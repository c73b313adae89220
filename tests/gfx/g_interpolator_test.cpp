// g_interpolator_test.cpp: the interpolator library filled from interpolation tables written
// by the tests' own scene writer: each tag's axis order, "f12", matrices without scale, a short
// scale block, a name loaded twice, untagged objects, typed lookups, damaged files.
#include "common/scene_writer.h"
#include "gfx/g_bmf.h"
#include "gfx/g_interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace fire_test;

namespace {

// An object named `name` with the given key blocks (empty: none).
void Track(SceneWriter &w, const std::string &name, const std::vector<float> &pos,
           const std::vector<float> &rot = {}, const std::vector<float> &scale = {})
{
	SceneObject o;
	o.name = name;
	if (!pos.empty())
		o.posTrack = w.Raw(pos);
	if (!rot.empty())
		o.rotTrack = w.Raw(rot);
	if (!scale.empty())
		o.scaleTrack = w.Raw(scale);
	w.Object(o);
}

bool LoadBytes(const std::string &bytes)
{
	CBmfScene scene;
	if (!BmfSceneLoadMemory(&scene, bytes.data(), (uint32_t)bytes.size(), "interp.bmf"))
		return false;
	G_CInterpolatorLib::LoadAll(&scene);
	return true;
}

void ExpectVec(const D3DXVECTOR3 &v, float x, float y, float z)
{
	EXPECT_FLOAT_EQ(v.x, x);
	EXPECT_FLOAT_EQ(v.y, y);
	EXPECT_FLOAT_EQ(v.z, z);
}

} // namespace

TEST(InterpolatorLib, TagsAxisOrderAndSampling)
{
	SceneWriter w;
	Track(w, "f1_fade", {0, 9, 9, 1, 9, 9, 0.5f, 9, 9});
	Track(w, "f2_xz", {1, 2, 3});
	Track(w, "f3_path", {1, 2, 3, 4, 5, 6});
	Track(w, "f4_q", {1, 2, 3}, {}, {0.25f, 7, 7});
	Track(w, "col_red", {1, 0, 0}, {}, {0.5f, 1, 1});
	Track(w, "f12_float", {7, 0, 0});
	Track(w, "plain", {1, 2, 3});
	Track(w, "F1_upper", {1, 2, 3}); // tags are case-sensitive
	ASSERT_TRUE(LoadBytes(w.Finish()));

	auto *f1 = G_InterpFind<float>("f1_fade");
	ASSERT_NE(f1, nullptr);
	EXPECT_EQ(f1->keys.Count(), 3);
	EXPECT_FLOAT_EQ(f1->last_index, 2);
	EXPECT_FLOAT_EQ(f1->Sample(0.25f), 0.5f);
	EXPECT_FLOAT_EQ(f1->Sample(0.75f), 0.75f);
	EXPECT_FLOAT_EQ(f1->Sample(NAN), 0.0f);
	EXPECT_FLOAT_EQ(f1->Sample(5.0f), 0.5f);

	auto *f2 = G_InterpFind<D3DXVECTOR2>("f2_xz");
	ASSERT_NE(f2, nullptr);
	EXPECT_FLOAT_EQ(f2->keys[0].x, 1);
	EXPECT_FLOAT_EQ(f2->keys[0].y, 3);

	auto *f3 = G_InterpFind<D3DXVECTOR3>("f3_path");
	ASSERT_NE(f3, nullptr);
	ExpectVec(f3->keys[0], 1, 3, 2);
	ExpectVec(f3->keys[1], 4, 6, 5);
	ExpectVec(f3->Sample(0.5f), 2.5f, 4.5f, 3.5f);
	ExpectVec(f3->Sample(1.0f), 4, 6, 5);

	auto *f4 = G_InterpFind<D3DXVECTOR4>("f4_q");
	ASSERT_NE(f4, nullptr);
	EXPECT_FLOAT_EQ(f4->keys[0].y, 3);
	EXPECT_FLOAT_EQ(f4->keys[0].z, 2);
	EXPECT_FLOAT_EQ(f4->keys[0].w, 25);

	auto *c = G_InterpFind<D3DXCOLOR>("col_red");
	ASSERT_NE(c, nullptr);
	EXPECT_FLOAT_EQ(c->keys[0].r, 1);
	EXPECT_FLOAT_EQ(c->keys[0].g, 0);
	EXPECT_FLOAT_EQ(c->keys[0].a, 50);

	EXPECT_NE(G_InterpFind<float>("F12_FLOAT"), nullptr); // f1 is tested before f2; names ignore case
	EXPECT_EQ(G_CInterpolatorLib::Find("plain"), nullptr);
	EXPECT_EQ(G_CInterpolatorLib::Find("F1_upper"), nullptr);
	EXPECT_EQ(G_CInterpolatorLib::Find(nullptr), nullptr);
}

TEST(InterpolatorLib, MatrixKeysAndShortBlocks)
{
	SceneWriter w;
	Track(w, "mat_move", {1, 2, 3, 4, 5, 6});                            // no rotation, no scale
	Track(w, "mat_scaled", {0, 0, 0}, {}, {2, 3, 4, 5, 5, 5, 6, 6, 6}); // positions repeat
	Track(w, "f4_short", {1, 0, 0, 2, 0, 0, 3, 0, 0}, {}, {0.5f, 0, 0});
	Track(w, "col_noscale", {1, 1, 1});
	Track(w, "mat_none", {});
	ASSERT_TRUE(LoadBytes(w.Finish()));

	auto *m = G_InterpFind<D3DXMATRIX>("mat_move");
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->keys.Count(), 2);
	for (int j = 0; j < 2; j++) {
		EXPECT_FLOAT_EQ(m->keys[j]._11, 0); // zero scale
		EXPECT_FLOAT_EQ(m->keys[j]._22, 0);
		EXPECT_FLOAT_EQ(m->keys[j]._44, 1);
	}
	EXPECT_FLOAT_EQ(m->keys[1]._41, 4);
	EXPECT_FLOAT_EQ(m->keys[1]._42, 5);
	EXPECT_FLOAT_EQ(m->keys[1]._43, 6);

	auto *s = G_InterpFind<D3DXMATRIX>("mat_scaled");
	ASSERT_NE(s, nullptr);
	ASSERT_EQ(s->keys.Count(), 3);
	EXPECT_FLOAT_EQ(s->keys[2]._11, 6);
	EXPECT_FLOAT_EQ(s->keys[0]._33, 4);

	auto *f4 = G_InterpFind<D3DXVECTOR4>("f4_short");
	ASSERT_NE(f4, nullptr);
	ASSERT_EQ(f4->keys.Count(), 3);
	EXPECT_FLOAT_EQ(f4->keys[2].x, 3);
	EXPECT_FLOAT_EQ(f4->keys[2].w, 50); // the last scale key repeats

	EXPECT_EQ(G_CInterpolatorLib::Find("col_noscale"), nullptr); // needs positions and scales
	EXPECT_EQ(G_CInterpolatorLib::Find("mat_none"), nullptr);
}

TEST(InterpolatorLib, SecondLoadKeepsFirstTracksAndLookupsAreTyped)
{
	SceneWriter a;
	Track(a, "f1_twice", {1, 0, 0, 2, 0, 0});
	Track(a, "col_both", {0, 0, 0}, {}, {1, 1, 1});
	ASSERT_TRUE(LoadBytes(a.Finish()));
	auto *first = G_InterpFind<float>("f1_twice");
	ASSERT_NE(first, nullptr);
	const int before = G_CInterpolatorLib::Count(INTERP_F1);

	SceneWriter b;
	Track(b, "f1_twice", {5, 0, 0});
	Track(b, "f1_new", {9, 0, 0});
	ASSERT_TRUE(LoadBytes(b.Finish()));
	EXPECT_EQ(G_InterpFind<float>("f1_twice"), first);
	EXPECT_EQ(first->keys.Count(), 2);
	EXPECT_FLOAT_EQ(first->keys[1], 2);
	EXPECT_EQ(G_CInterpolatorLib::Count(INTERP_F1), before + 1);

	// Names listed in the map's order, each once.
	int seen = 0;
	for (int i = 0; i < G_CInterpolatorLib::Count(INTERP_F1); i++)
		seen += std::string(G_CInterpolatorLib::Name(INTERP_F1, i)) == "f1_twice";
	EXPECT_EQ(seen, 1);
	EXPECT_EQ(G_CInterpolatorLib::Name(INTERP_F1, -1), nullptr);
	EXPECT_EQ(G_CInterpolatorLib::Name(INTERP_F1, 1 << 20), nullptr);

	// A colour track is no float, int or 3-vector track.
	EXPECT_EQ(G_InterpFind<float>("col_both"), nullptr);
	EXPECT_EQ(G_InterpFind<int>("col_both"), nullptr);
	EXPECT_EQ(G_InterpFind<D3DXVECTOR3>("col_both"), nullptr);
	void *c = G_CInterpolatorLib::Find("col_both");
	EXPECT_EQ(G_CInterpolatorLib::MapOf(c), INTERP_COL);
	EXPECT_EQ(G_CInterpolatorLib::MapOf(first), INTERP_F1);
	EXPECT_EQ(G_CInterpolatorLib::MapOf(&seen), -1);
}

TEST(InterpolatorLib, DamagedFilesLoadCleanly)
{
	SceneWriter w;
	Track(w, "f3_odd", {1, 2, 3, 4}); // 16 bytes: one whole key
	SceneObject o;
	o.name = "f1_lying";
	o.posTrack = w.Raw(SceneWriter::Floats({1, 2, 3}), "", 0, 4000); // size field beyond the data
	w.Object(o);
	o.name = "f1_short";
	o.posTrack = w.Raw(SceneWriter::Floats({1, 2})); // less than one key
	w.Object(o);
	o.name = "f1_dangling";
	o.posTrack = 999; // no such block
	w.Object(o);
	ASSERT_TRUE(LoadBytes(w.Finish()));
	auto *odd = G_InterpFind<D3DXVECTOR3>("f3_odd");
	ASSERT_NE(odd, nullptr);
	EXPECT_EQ(odd->keys.Count(), 1);
	EXPECT_EQ(G_InterpFind<float>("f1_short"), nullptr);
	EXPECT_EQ(G_InterpFind<float>("f1_dangling"), nullptr);

	// Every cut of a file with tracks reads what is whole and nothing past the bytes.
	SceneWriter t;
	Track(t, "f3_cut", {1, 2, 3, 4, 5, 6}, {0, 0, 0, 1}, {1, 1, 1});
	Track(t, "mat_cut", {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1});
	const std::string whole = t.Finish();
	for (size_t n = 0; n < whole.size(); n += 3)
		LoadBytes(whole.substr(0, n));
	EXPECT_FALSE(G_CInterpolatorLib::Load(u"no_such_table.bmf"));
	EXPECT_FALSE(G_CInterpolatorLib::LoadObject(nullptr, 0));
}
