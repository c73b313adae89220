// g_interpolator_fire_test.cpp: interpolation tables written by the test scene writer, loaded
// and sampled by a script through the real `fire` (headless, no device needed): InterpLoad from
// disk and from "fire.mf", InterpFind, the four samplers, the published name tables, and
// tracks of the wrong kind read as no track.
#include "common/firerun.h"
#include "common/mf_writer.h"
#include "common/scene_writer.h"

#include <gtest/gtest.h>

#include <string>

using namespace fire_test;

namespace {

// Builds one scene file in memory: an f1 track, an f3 track, a colour track and an object with no
// track. The prefix changes only the first name, so two files can each bring an f1 track of their
// own.
std::string Table(const std::string &prefix)
{
	SceneWriter w;
	SceneObject o;
	o.name = prefix == "" ? "f1_fade" : "f1_" + prefix;
	// Eleven keys whose x runs from 0 to 100 in tens, so a key's value is also its percentage
	// along the track.
	o.posTrack = w.Raw(std::vector<float>{0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 50, 0, 0, 60, 0, 0,
	                                      70, 0, 0, 80, 0, 0, 90, 0, 0, 100, 0, 0});
	w.Object(o);
	o.name = "f3_path";
	o.posTrack = w.Raw(std::vector<float>{1, 2, 3, 4, 5, 6});
	w.Object(o);
	o.name = "col_tint";
	o.posTrack = w.Raw(std::vector<float>{1, 0, 0});
	o.scaleTrack = w.Raw(std::vector<float>{0.5f, 1, 1});
	w.Object(o);
	// A fresh object drops the block indices that `o` still carries from the colour track.
	o = SceneObject();
	o.name = "mesh_not_a_track";
	w.Object(o);
	return w.Finish();
}

} // namespace

TEST(InterpFire, ScriptsLoadFindSampleAndListTracks)
{
	TempDir dir;
	dir.Write("interp.bmf", Table(""));
	// f1_packed exists only in the archive, so finding it shows that "fire.mf" was read.
	MfWriter mf;
	mf.Add(u"packed.bmf", Table("packed"));
	ASSERT_TRUE(mf.Save(dir.Path() + "/fire.mf"));
	// Lua cuts a call to one result unless it is the last argument, so 'get3' prints 1 from the
	// first call and 4 6 5 from the second, and 'wrong' prints 1 + 1 + 1 + 3 zeros.
	dir.Write("_fire.lua", R"(
_LibraryRegister('string_lua, table_lua, math_lua, io_lua, Single, App, Sys')
local out = {}
function P(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = tostring(select(i, ...)) end
  out[#out + 1] = table.concat(t, ' ') end
function main()
  _Sys.InterpLoad({name = 'interp.bmf', type = 'color'}) -- the type does not limit what loads
  _Sys.InterpLoad({name = 'packed.bmf'})
  _Sys.InterpLoad({name = 'missing.bmf', type = 'f1'})
  local fade, path, tint = _Sys.InterpFind('F1_FADE'), _Sys.InterpFind('f3_path'), _Sys.InterpFind('col_tint')
  P('found', type(fade), type(path), type(tint), _Sys.InterpFind('mesh_not_a_track'), _Sys.InterpFind('f1_packed') ~= nil)
  P('get', _Sys.InterpGet(fade, 0.99), _Sys.InterpGet(fade, -3), _Sys.InterpGet(fade, 7))
  P('loop', _Sys.InterpGetLoop(fade, 1.25), _Sys.InterpGetLoop(fade, -0.25))
  P('get3', _Sys.InterpGet3(path, 0.5), _Sys.InterpGet3(path, 1)) -- no blending: key 0, then the last
  P('loop3', _Sys.InterpGetLoop3(path, 1.5))
  P('wrong', _Sys.InterpGet(path, 1), _Sys.InterpGet(tint, 1), _Sys.InterpGet3(fade, 1), _Sys.InterpGetLoop3(tint, 0.5))
  _Sys.InitInterpolatorsTabs()
  P('tabs', uc_interp_f1['1'], uc_interp_f1['2'], uc_interp_f1['3'], uc_interp_f3['1'], uc_interp_c['1'], uc_interp_f2['1'], uc_interp_m['1'])
  local f = io.open('out.txt', 'w') f:write(table.concat(out, '\n'), '\n') f:close()
  return 0
end
)");
	RunResult r = fire_test::RunFire(dir);
	ASSERT_EQ(0, r.exitCode) << r.output;
	const std::string out = ReadFile(dir.Path() + "/out.txt");
	// At 0.99 the index is 9.9, cut to key 9, hence 90. The looping sampler wraps 1.25 to 0.25,
	// index 2.5, and blends 20 and 30 into 25; -0.25 wraps to 0.75. The path keys have y and z
	// swapped, (1,3,2) and (4,6,5), whose midpoint is 2.5 4.5 3.5.
	EXPECT_EQ(out, "found userdata userdata userdata nil true\n"
	               "get 90 0 100\n"
	               "loop 25 75\n"
	               "get3 1 4 6 5\n"
	               "loop3 2.5 4.5 3.5\n"
	               "wrong 0 0 0 0 0 0\n"
	               "tabs f1_fade f1_packed nil f3_path col_tint nil nil\n");
}
