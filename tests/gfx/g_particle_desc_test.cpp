// g_particle_desc_test.cpp: particle descriptions built by scripts through _UD.ParticleCreateTab
// (descriptor grammar, degrees, type, kill and depend texts, texture clamps and messages, short
// keys) and the object-motion readers.
#include "common/luatest.h"
#include "common/scene_writer.h"
#include "gfx/g_bmf.h"
#include "gfx/g_particle.h"
#include "lua/LUA_state.h"
#include "lua/LUA_tableReader.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fire_test;

namespace {

// Gives each test its own Lua state and a way to turn table text into a description.
class ParticleDescTest : public ::testing::Test
{
  protected:
	// This body runs before the member `lua` is destroyed, so the state still exists when it is
	// passed on.
	~ParticleDescTest() override { LUA_StateMemFreeAll(lua.L); }

	// Runs `table` (a Lua table constructor) through ParticleCreateTab.
	const G_particle_desc_s *Create(const std::string &table)
	{
		// The global `last` keeps the result reachable for Lua's collector after the pop below.
		// The next Create replaces it, so check one description fully before making another.
		lua.Run("last = _UD.ParticleCreateTab(" + table + ")");
		lua_getglobal(lua.L, "last");
		const void *p = lua_touserdata(lua.L, -1);
		lua_pop(lua.L, 1);
		EXPECT_NE(p, nullptr);
		// EXPECT_NE does not stop the test, so a zeroed description stands in for a null result
		// and the caller's reads stay valid.
		static G_particle_desc_s empty{};
		return p ? (const G_particle_desc_s *)p : &empty;
	}

	LuaHarness lua{{"Sys", "UD"}};
};

} // namespace

TEST_F(ParticleDescTest, DescriptorGrammar)
{
	const G_particle_desc_s *d = Create("{size = {time = {1}, value_start = {2, 1}}, rot = {value_start = {90, 0}},"
	                                    " emit_at_once = {value_start = {3.7}}, speed = {value_start = {5}},"
	                                    " emiter_direction = {time = {2, 3}, value_start = {{180, 0, 0}, {90, 0, 0}},"
	                                    "   value_fin = {{45, 0, 0}}, start_random = 'component', time_loop = 1},"
	                                    " gravity = {value_start = {{0, -1, 0}}, time_pingpong = 1, time_loop = 0}}");
	// A time key makes the descriptor linear, while speed below has a start value and no time and
	// comes out random.
	EXPECT_EQ(d->size.mode, (uint32_t)MODDESC_LINEAR);
	EXPECT_FLOAT_EQ(d->size.time, 1);
	EXPECT_FLOAT_EQ(d->size.time_spread, 1);
	EXPECT_FLOAT_EQ(d->size.start.base, 2);
	EXPECT_FLOAT_EQ(d->size.start.spread, 1);
	// Angles are written in degrees and stored in radians. The spread of 0 is given here, so it
	// stays 0 and is not filled from the base.
	EXPECT_FLOAT_EQ(d->rot.start.base, (float)M_PI / 2);
	EXPECT_FLOAT_EQ(d->rot.start.spread, 0);
	// The count is a whole number: 3.7 is cut to 3, not rounded to 4.
	EXPECT_EQ(d->emit_at_once.start.base, 3);
	EXPECT_EQ(d->emit_at_once.start.spread, 3); // a missing spread equals the base
	EXPECT_EQ(d->speed.mode, (uint32_t)MODDESC_RANDOM);
	const TCModificatorDesc<D3DXVECTOR3> &dir = d->emiter_direction;
	EXPECT_FLOAT_EQ(dir.time, 2);
	EXPECT_FLOAT_EQ(dir.time_spread, 3);
	// For vectors the first row is the base and the second the spread: 180 degrees gives π and 90
	// gives π/2. value_fin has one row, so its spread repeats the base.
	EXPECT_FLOAT_EQ(dir.start.base.x, (float)M_PI);
	EXPECT_FLOAT_EQ(dir.start.spread.x, (float)M_PI / 2);
	EXPECT_FLOAT_EQ(dir.end.base.x, (float)M_PI / 4);
	EXPECT_FLOAT_EQ(dir.end.spread.x, (float)M_PI / 4);
	EXPECT_EQ(dir.start.random_kind, 1u);
	// time_loop = 1 gives 2 and time_pingpong = 1 gives 4. Gravity also has time_loop = 0, which
	// adds no bit, so its flags are 4 and not 6.
	EXPECT_EQ(dir.loop_flags, 2u);
	EXPECT_EQ(d->gravity.loop_flags, 4u);
	EXPECT_EQ(d->gravity.set, 1u);
}

TEST_F(ParticleDescTest, TypeKillDependShapeAndSkips)
{
	const G_particle_desc_s *d =
	    Create("{type = 'continuous matrix_depend', kill = 'speed size', kill_2 = 'time', my_kill_x = 'dist',"
	           " kill_time = {value_start = {2}}, depend = 'speed_on_time size_on_speed', veltype = 3.9,"
	           " shape_start = {kind = 2.5, distrib = 1, assign_parrent = 1, scaled_pos = {1, 2, 3},"
	           "   shape_normal_variation = {0, 1, 0}, v6 = {4, 5, 6}, other = 1}, bogus = 7}");
	EXPECT_EQ(d->emission, (uint32_t)PARTICLE_EMIT_CONTINUOUS);
	EXPECT_EQ(d->matrix_depend, 1);
	EXPECT_EQ(d->matrix_affect_emiter, 0);
	// Four names from three keys give four bits, 0x40 + 0x20 + 2 + 1. "kill" may stand inside the
	// key, as in my_kill_x, while kill_time fills its own descriptor and leaves the flags alone.
	EXPECT_EQ(d->kill, 0x63u); // kill flags accumulate over every key holding "kill"
	EXPECT_FLOAT_EQ(d->kill_time.start.base, 2);
	EXPECT_EQ(d->depend, 0x21u | 0xCu);
	EXPECT_EQ(d->veltype, 3);
	EXPECT_EQ(d->shape_kind, 2);
	EXPECT_EQ(d->distrib, 1);
	EXPECT_EQ(d->assign_parrent, 1);
	// Each point key has a fixed slot: shape_normal_variation fills 0, scaled_pos fills 1 and v6
	// fills 5.
	EXPECT_FLOAT_EQ(d->shape_points[0].y, 1);
	EXPECT_FLOAT_EQ(d->shape_points[1].z, 3);
	EXPECT_FLOAT_EQ(d->shape_points[5].x, 4);
	EXPECT_NE(lua.Log().find("particle skip bogus\n"), std::string::npos);

	// Blast wins over continuous; on_time names count only with "on_time" in the text; a
	// second depend key replaces the first (table order decides which is second).
	d = Create("{type = 'continuous blast matrix_affect_emiter matrix_only_pos', depend = 'size_on_time',"
	           " kill = 'anim col rot'}");
	EXPECT_EQ(d->emission, (uint32_t)PARTICLE_EMIT_BLAST);
	EXPECT_EQ(d->matrix_affect_emiter, 1);
	EXPECT_EQ(d->matrix_only_pos, 1);
	EXPECT_EQ(d->depend, 0x44u);
	EXPECT_EQ(d->kill, 0x1Cu);
	d = Create("{depend = 'kill_time_all', depend_b = 'rot_on_size'}");
	// Lua does not fix the order in which table keys are visited, so either value may win. Merging
	// the two would give 0xCBE5 and fail.
	EXPECT_TRUE(d->depend == 0xCB65u || d->depend == 0xC0u) << d->depend;
}

TEST_F(ParticleDescTest, ColourChannelsClampWithoutSpilling)
{
	const G_particle_desc_s *d =
	    Create("{color = {value_start = {{2, -1, 0.5, 1}, {0, 0, 0, 0}}, value_fin = {{1, 1, 1, 300}}}}");
	// The word is laid out as alpha, red, green, blue. Red 2 clamps to FF, green -1 to 00, and
	// blue 0.5 * 255 = 127.5 is cut to 7F.
	EXPECT_EQ(d->color.start.base, 0xFFFF007Fu);
	EXPECT_EQ(d->color.start.spread, 0u);
	// Alpha 300 stops at FF and does not carry into other channels; the missing spread row copies
	// the base.
	EXPECT_EQ(d->color.end.base, 0xFFFFFFFFu);
	EXPECT_EQ(d->color.end.spread, 0xFFFFFFFFu);
	EXPECT_EQ(d->color.mode, (uint32_t)MODDESC_CONSTANT);
	const float nan4[4] = {NAN, 0.25f, 1e30f, -1e30f};
	// NaN gives 0 for red, 0.25 * 255 = 63.75 is cut to 3F for green, and the huge values clamp to
	// FF for blue and 00 for alpha.
	EXPECT_EQ(G_ParticleColorWord(nan4), 0x00003FFFu);
}

TEST_F(ParticleDescTest, TextureClampsAndMessages)
{
	// Registers a sheet with four UV rectangles, so the valid frame numbers are 0 to 3.
	ASSERT_NE(lua.Run("return _Sys.Res_SetTexture({name = 'particle_sheet4',"
	                  " uv_whxy = {{{0.25, 1, 0, 0}, {0.25, 1, 0.25, 0}, {0.25, 1, 0.5, 0}, {0.25, 1, 0.75, 0}}}})"),
	          "0");
	const G_particle_desc_s *d = Create("{texture = 'particle_sheet4', anim_num = {value_start = {7, 9},"
	                                    " value_fin = {9, 9}, time = {1}}, anim_frame = {value_start = {2}}}");
	EXPECT_NE(d->texture, nullptr);
	// The base 7 is beyond the last frame and falls back to 0, while the spread 9 is limited to 3.
	// The end pair 9, 9 is treated alike.
	EXPECT_EQ(d->anim_num.start.base, 0);
	EXPECT_EQ(d->anim_num.start.spread, 3);
	EXPECT_EQ(d->anim_num.end.base, 0);
	EXPECT_EQ(d->anim_num.end.spread, 3);
	EXPECT_EQ(d->anim_num.set, 1u);
	EXPECT_EQ(d->anim_frame.start.base, 2);

	// Without a texture there are no frames to choose from, so both animation descriptors end up
	// cleared, even the time that was given.
	d = Create("{texture = 'no_such_sheet', anim_num = {value_start = {2}}, anim_frame = {time = {1}}}");
	EXPECT_EQ(d->texture, nullptr);
	EXPECT_NE(lua.Log().find("luaF_UD_ParticleCreateTab::texture no_such_sheet NOT FOUND\n"), std::string::npos);
	EXPECT_EQ(d->anim_num.start.base, 0);
	EXPECT_EQ(d->anim_frame.time, 0);
	EXPECT_EQ(d->anim_frame.mode, (uint32_t)MODDESC_CONSTANT);
}

TEST_F(ParticleDescTest, ShortKeysAndTracksOfTheirOwnKind)
{
	SceneWriter w;
	SceneObject o;
	o.name = "f1_pdesc";
	o.posTrack = w.Raw(std::vector<float>{1, 0, 0, 2, 0, 0});
	w.Object(o);
	// posTrack is still set, so both tracks read the same block: one as floats, the other as
	// 3-vectors.
	o.name = "f3_pdesc";
	w.Object(o);
	const std::string file = w.Finish();
	CBmfScene scene;
	ASSERT_TRUE(BmfSceneLoadMemory(&scene, file.data(), (uint32_t)file.size(), "p.bmf"));
	G_CInterpolatorLib::LoadAll(&scene);

	// Keys shorter than a tested position match nothing: each is skipped.
	const G_particle_desc_s *d =
	    Create("{size = {t = 1, ti = 'f1_pdesc', tim = 1, v = {5}, valu = {5}, value_s = {5}, s = 'f1_pdesc',"
	           " st = 'f1_pdesc', start_ = 'c'},"
	           " speed = {time_interp = 'f1_pdesc', value_interp = 'f1_pdesc', start_interp = 'f1_pdesc', si = 'f1_pdesc'},"
	           " gravity = {value_interp = 'f1_pdesc', time_interp = 'f3_pdesc'},"
	           " emiter_pos = {value_interp = 'f3_pdesc', time = {1}},"
	           " color = {value_interp = 'f1_pdesc', time = {1}}, anim_frame = {value_interp = 'f3_pdesc'}}");
	// Every key of size is too short or incomplete, so the descriptor keeps its zero defaults.
	EXPECT_EQ(d->size.time_interp, nullptr);
	EXPECT_EQ(d->size.start.base, 0);
	EXPECT_EQ(d->size.start.track, nullptr);
	EXPECT_EQ(d->size.mode, (uint32_t)MODDESC_CONSTANT);
	void *f1 = G_CInterpolatorLib::Find("f1_pdesc");
	ASSERT_NE(f1, nullptr);
	EXPECT_EQ((void *)d->speed.time_interp, f1);
	EXPECT_EQ((void *)d->speed.interp, f1);
	EXPECT_EQ((void *)d->speed.start.track, f1);
	EXPECT_EQ((void *)d->speed.end.track, f1);
	EXPECT_EQ(d->gravity.interp, nullptr); // a float track is no 3-vector track
	// Time tracks must be float tracks, so the 3-vector track is refused here even though
	// gravity's values are vectors.
	EXPECT_EQ(d->gravity.time_interp, nullptr);
	EXPECT_EQ((void *)d->emiter_pos.interp, G_CInterpolatorLib::Find("f3_pdesc"));
	EXPECT_EQ((void *)d->color.interp, f1); // colour words read float tracks' 32-bit keys
	EXPECT_EQ(d->anim_frame.interp, nullptr);
}

// Wrong types at each level still have to return a description, not nil and not a Lua error.
TEST_F(ParticleDescTest, BadTablesNeverRaise)
{
	ExpectNoRaise(lua, {{"return _UD.ParticleCreateTab() ~= nil", "true"},
	                    {"return _UD.ParticleCreateTab(5) ~= nil", "true"},
	                    {"return _UD.ParticleCreateTab({size = 3, rot = 'x', color = {value_start = 'red'},"
	                     " gravity = {value_start = {1, {2}}}, type = {}, kill = 4, depend = true,"
	                     " shape_start = {kind = 'a', vMin = 2}, texture = {}, [1] = 2}) ~= nil",
	                     "true"}});
}

TEST(ParticleDescReaders, ObjectMotions)
{
	LuaHarness lua;
	// The motion keys carry extra suffixes, and mot_r is a near miss that must not be taken for a
	// rotation.
	lua.Run("t = {motionpos_p = {value_start = {{1, 2, 3}}}, motionrot_r = {value_start = {{180, 0, 90}}, time = {1}},"
	        " motionscl_s = {time = {2}}, mot_r = {value_start = {{9, 9, 9}}}, colour = {value_start = {{1, 0.5, 0, 1}}}}");
	lua_getglobal(lua.L, "t");
	TCModificatorDesc<D3DXVECTOR3> pos, rot, scale;
	TCModificatorDesc<D3DXCOLOR> colour, other;
	int picked = 0, colours = 0;
	{
		// The inner block ends the reader's life before lua_settop clears the stack it works on.
		LUA_CTableReader r(lua.L, -1, lua_gettop(lua.L));
		r.EnterTable();
		while (r.Next(1) > 0) {
			// Reader B is tried first and picks the descriptor from the key, so one call serves
			// position, rotation and scale. "Colour" below matches the key colour, as letter case
			// is ignored.
			if (G_ParticleDescFromObjectB(r, &pos, &rot, &scale))
				picked++;
			else if (G_ParticleDescFromObjectA(r, "Colour", &other)) {
				colour = other; // A zeroes its descriptor for every other key
				colours++;
			}
			else {
				// A name that matches no key leaves the value unread, so SkipValue must step over
				// it before the next Next.
				G_ParticleDescFromObjectA(r, "nothing", &other);
				r.SkipValue();
			}
		}
		r.LeaveTable(1);
	}
	lua_settop(lua.L, 0);
	// Three of the five keys are motions; colour and mot_r go to the other branches.
	EXPECT_EQ(picked, 3);
	EXPECT_EQ(colours, 1);
	EXPECT_FLOAT_EQ(pos.start.base.z, 3);
	EXPECT_EQ(pos.set, 1u);
	EXPECT_FLOAT_EQ(rot.start.base.x, (float)M_PI);
	EXPECT_FLOAT_EQ(rot.start.base.z, (float)M_PI / 2);
	EXPECT_EQ(rot.mode, (uint32_t)MODDESC_LINEAR);
	// motionscl_s gives only a time, so the start value seen here is the default.
	EXPECT_FLOAT_EQ(scale.start.base.y, 1); // scale starts from one
	EXPECT_FLOAT_EQ(scale.time, 2);
	EXPECT_FLOAT_EQ(colour.start.base.g, 0.5f);
	EXPECT_EQ(colour.set, 1u);
}
