// g_scene_fire_test.cpp: scene files written by the test writer, registered and loaded by a
// script through the real `fire` (headless): group names and meshes from disk and from
// "fire.mf", a font on a glyph scene, scene groups, a missing file, and a device reset that
// rebuilds the scenes.
#include "common/firerun.h"
#include "common/mf_writer.h"
#include "common/scene_writer.h"

#include <gtest/gtest.h>

#include <string>

using namespace fire_test;

namespace {

// Lua helpers of the scene scripts: the groups and the meshes of a scene, joined by commas.
const char *const kSceneFunctions =
    "function Groups(scene) local t = {} local g = _Sys.Res_GetFirstGroupFromScene(scene)\n"
    "  while g do t[#t + 1] = g g = _Sys.Res_GetNextGroupFromScene(scene) end return table.concat(t, "
    "',') end\n"
    "function Meshes(scene) local t = {} local i = 0 local m = _Sys.Res_GetMeshFromScene(scene, 0)\n"
    "  while m do t[#t + 1] = m i = i + 1 m = _Sys.Res_GetMeshFromScene(scene, i) end return "
    "table.concat(t, ',') end\n";

std::string CarScene()
{
	SceneWriter w;
	const SceneMeshIds quad = w.Quad(-1, -1, 1, 1);
	SceneObject o;
	o.render = quad;
	for (const char *n : {"Wheel_01", "Wheel_02", "Body"}) {
		o.name = n;
		w.Object(o);
	}
	SceneLight l;
	l.name = "b";
	w.Light(l);
	l.name = "A";
	w.Light(l);
	return w.Finish();
}

std::string GlyphScene()
{
	SceneWriter w;
	SceneObject o;
	const float a0[3] = {0, 0, 0}, a1[3] = {0.5f, 0.5f, 0}, b0[3] = {1, 0, 0}, b1[3] = {1.5f, 2, 0};
	o.name = "A";
	o.render = w.Box(a0, a1);
	w.Object(o);
	o.name = "B";
	o.render = w.Box(b0, b1);
	w.Object(o);
	return w.Finish();
}

TEST(SceneFire, LoadsScenesGroupsAndFontsAndRebuildsThemOnReset)
{
	TempDir dir;
	dir.Write("car.bmf", CarScene());
	dir.Write("abecadlo.bmf", GlyphScene());
	MfWriter mf;
	mf.Add(u"packed.bmf", CarScene());
	ASSERT_TRUE(mf.Save(dir.Path() + "/fire.mf"));
	dir.Write("_fire.lua", OutScript("scene test", R"(
  local car = _Sys.Res_SetScene({name = 'car', file = 'car.bmf'})
  local packed = _Sys.Res_SetScene({name = 'packed', file = 'packed.bmf', no_optimize = 1})
  local glyphs = _Sys.Res_SetScene({name = 'glyphs', file = 'abecadlo.bmf'})
  local missing = _Sys.Res_SetScene({name = 'missing', file = 'nothere.bmf'})
  local font = _Sys.Res_SetFont('font', 'glyphs', 1, 0.1, 'AB')
  _Sys.Res_SetSceneGroup('wheels', 'car', 'Wheel', 0)
  P('load', _Sys.Res_Load())
  P('car', _Sys.Res_IsLoaded(car), Groups('car'), Meshes('car'))
  P('packed', _Sys.Res_IsLoaded(packed), Groups('packed'))
  P('glyphs', Meshes('glyphs'))
  P('font', _Sys.Res_IsLoaded(font))
  P('missing', _Sys.Res_IsLoaded(missing), Groups('missing'))
  P('reset', _Sys.WindowFullScreenRestore(1, 0, 0, 80, 48))
  P('after', _Sys.Res_IsLoaded(car), Groups('car'), Meshes('car'), _Sys.Res_IsLoaded(font))
)", kSceneFunctions));
	RunResult r = RunFire(dir);
	ASSERT_EQ(0, r.exitCode) << r.output;
	const std::string out = ReadFile(dir.Path() + "/out.txt");
	const std::string log = ReadFile(dir.Path() + "/log.txt");
	SCOPED_TRACE(out + log);
	EXPECT_NE(std::string::npos, out.find("car 1 A,b,Body,Wheel Wheel_01,Wheel_02,Body\n"));
	EXPECT_NE(std::string::npos, out.find("packed 1 A,b,Body,Wheel\n"));
	EXPECT_NE(std::string::npos, out.find("glyphs A,B\n"));
	EXPECT_NE(std::string::npos, out.find("font 1\n"));
	EXPECT_NE(std::string::npos, out.find("missing 0 \n"));
	EXPECT_NE(std::string::npos, out.find("reset 1\n"));
	EXPECT_NE(std::string::npos, out.find("after 1 A,b,Body,Wheel Wheel_01,Wheel_02,Body 1\n"));
	EXPECT_NE(std::string::npos, log.find("BmfSceneLoad NOT FOUND: nothere.bmf"));
}

} // namespace
