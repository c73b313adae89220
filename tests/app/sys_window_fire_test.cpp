// sys_window_fire_test.cpp: _Sys.WindowFullScreenRestore run by the real `fire` headless, to a
// window (mode 1) and to full screen (mode 0): after either switch the frame is still depth
// tested. A near red quad is drawn in the first layer and a far green one after it in the next;
// the red one stays in front only while the new device has its depth buffer.
#include "common/firerun.h"
#include "common/scene_writer.h"

#include <gtest/gtest.h>

#include <string>

using fire_test::ReadFile;
using fire_test::TempDir;

namespace {

// A scene of one quad "Quad" over (-40, -40)..(40, 40), facing -z, in a material of this colour.
std::string QuadScene(float r, float g, float b)
{
	fire_test::SceneWriter w;
	fire_test::SceneMaterial m;
	m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
	const uint32_t mat = w.Material(m);
	fire_test::SceneObject o;
	o.name = "Quad";
	o.render = w.Quad(-40, -40, 40, 40);
	o.materials = {mat};
	w.Object(o);
	return w.Finish();
}

const char *const kScript = R"(
_LibraryRegister("string_lua, table_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb")

-- Near red quad (z 1) in "near", far green quad (z 3) in "far", drawn in that order.
function Frame(name)
	local w, h = _App.GetScreenSize()
	_Gfx.LayerSetActive("near")
	_Gfx.LayerClear()
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000080, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, w, h, 0, 1)
	local proj = _UD.MatrixCreate() _UD.MatrixOrthoLH(proj, 64, 64, 0.1, 100)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreateLookAt(0, 0, -5, 0, 0, 0, 0, 1, 0), _UD.Vec3Create(0, 0, -5))
	_Gfx.AddAllLightsClear()
	_Gfx.AddLight(0, 0, 0, light)
	_Gfx.AddStateBlock("+lights")
	_Gfx.AddObjSceneMesh("red", "Quad", _UD.MatrixCreateEx(0, 0, 1, 0, 0, 0, 1, 1, 1))
	_Gfx.LayerSetActive("far")
	_Gfx.LayerClear()
	_Gfx.AddObjSceneMesh("green", "Quad", _UD.MatrixCreateEx(0, 0, 3, 0, 0, 0, 1, 1, 1))
	_Gfx.LayerSetActive("end")
	_Gfx.LayerClear()
	_Gfx.AddSceneEnd(0)
	_FrameMove_Update(1, 0, 1)
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/" .. name)
	_Gfx.SaveScreenShot(TOW("shots/" .. name .. "/"))
	DBGI(string.format("%s %d x %d\n", name, w, h))
end

function main()
	if not OpenDevice("window switch", 64, 48) then return 1 end
	_Sys.Res_SetScene({name = "red", file = "red.bmf"})
	_Sys.Res_SetScene({name = "green", file = "green.bmf"})
	_Sys.Res_Load()
	light = _UD.LightCreate()
	_UD.LightSetTable(light, {3, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 1}, 100, 1, 1, 0, 0, 0, 0})
	local layers = {{name = "near"}, {name = "far"}, {name = "end"}}
	_Gfx.LayerInsert(layers)
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert(layers)
	_Gfx.TargetAdd({order = "main", fixed_function_only = 1})
	_Gfx.TargetAdd({type = "present"})
	Frame("before")
	DBGI("window " .. _Sys.WindowFullScreenRestore(1, 0, 0, 96, 80) .. "\n")
	Frame("window")
	local dw, dh = _Sys.GetDesktopSize()
	DBGI("full screen " .. _Sys.WindowFullScreenRestore(0, dw, dh, 0, 0) .. "\n")
	Frame("fullscreen")
	_App.DXUTMainLoopEnd()
	return 0
end
)";

} // namespace

TEST(SysWindowFire, BothSwitchesKeepTheDepthBuffer)
{
	TempDir dir;
	const std::string log = fire_test::RunScript(dir, std::string(fire_test::kOpenDeviceLua) + kScript,
	                                             {{"red.bmf", QuadScene(1, 0, 0)}, {"green.bmf", QuadScene(0, 1, 0)}});
	EXPECT_TRUE(fire_test::Has(log, "window 1\n")) << log;
	EXPECT_TRUE(fire_test::Has(log, "full screen 1\n")) << log;
	EXPECT_FALSE(fire_test::Has(log, "eRR")) << log;
	for (const char *shot : {"before", "window", "fullscreen"}) {
		const fire_test::Image img = fire_test::FirstBmp(dir.Path() + "/shots/" + shot);
		ASSERT_GT(img.w, 0) << shot;
		EXPECT_EQ(img.Pixel(img.w / 2, img.h / 2), 0xFF0000) << shot << " " << img.w << " x " << img.h;
	}
	// The sizes each frame was drawn at.
	EXPECT_TRUE(fire_test::Has(log, "before 64 x 48\n")) << log;
	EXPECT_TRUE(fire_test::Has(log, "window 96 x 80\n")) << log;
}
