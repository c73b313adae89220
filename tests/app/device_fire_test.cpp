// device_fire_test.cpp: the device through the real `fire`: losses with the sample game's scene
// loaded and drawn (the framework's loss seam loses the device at Present, as a driver would),
// each reset of the same device; and a script's reset handler that steps a frame and asks for
// another size while its own size change resets: refused with a log line, the engine going on.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace fire_test;

namespace {

// The boot script: the sample game's cube scene registered, loaded and drawn into a 64 x 64
// device with a present target, then `body` inside main(); P(...) records one line into
// "out.txt". ucOnResetDevice counts the resets and runs RESET_HOOK when one is set.
std::string Script(const std::string &body)
{
	return "_LibraryRegister('string_lua, table_lua, math_lua, io_lua, Single, App, Sys, Dbg, UD, Gfx')\n"
	       "_App.ConsoleInit('t', TOW('log.txt'), 0, 0, 0, 0, 2)\n"
	       "local out = {}\n"
	       "function P(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = tostring(select(i, ...)) "
	       "end\n"
	       "  out[#out + 1] = table.concat(t, ' ') end\n"
	       "RESETS = 0\n"
	       "function ucOnResetDevice() RESETS = RESETS + 1\n"
	       "  if RESET_HOOK then local h = RESET_HOOK RESET_HOOK = nil h() end return 0 end\n"
	       "function main()\n"
	       "  _App.DXUTInit(1, 1, 0)\n"
	       "  _App.DXUTCreateWindow('device test', 0, 0, 0x00CA0000)\n"
	       "  if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then P('no device') else\n"
	       "  _App.DXUTMainLoopStart()\n"
	       "  _Sys.Res_SetId(3)\n"
	       "  _Sys.Res_SetScene({name = 'cube', file = 'scene_cube.bmf'})\n"
	       "  _Sys.Res_Load()\n"
	       "  _Gfx.LayerInsert({{name = 'scene'}})\n"
	       "  _Gfx.OrderListAdd('main')\n"
	       "  _Gfx.OrderInsert({{name = 'scene'}})\n"
	       "  _Gfx.TargetAdd({order = 'main', type = 'normal'})\n"
	       "  _Gfx.TargetAdd({type = 'present'})\n"
	       "  _Gfx.LayerSetActive('scene')\n"
	       "  _Gfx.AddSceneBegin(1)\n"
	       "  _Gfx.AddClearScreen(1, 0xFF102030, 1, 1.0, 0, 0)\n"
	       "  local proj = _UD.MatrixCreate()\n"
	       "  _UD.MatrixPerspectiveFovLH(proj, 0.9, 1, 0.5, 100)\n"
	       "  _Gfx.AddSetProjection(proj)\n"
	       "  _Gfx.AddCamera(_UD.MatrixCreateLookAt(0, 1.5, -4.5, 0, 0, 0, 0, 1, 0), _UD.Vec3Create(0, 1.5, -4.5))\n"
	       "  _Gfx.AddObjSceneMesh('cube', 'Cube_01', _UD.MatrixCreate())\n"
	       "  _Gfx.AddSceneEnd(1)\n" +
	       body +
	       "\n  P('loaded', _Sys.Res_IsLoaded(_Sys.Res_GetId('cube')))\n"
	       "  end\n"
	       "  local f = io.open('out.txt', 'w') f:write(table.concat(out, '\\n'), '\\n') f:close()\n"
	       "  _App.DXUTMainLoopEnd()\n"
	       "  return 0\n"
	       "end\n";
}

void CopyScene(const TempDir &dir)
{
	for (const char *f : {"scene_cube.bmf", "scene_crate.png"})
		std::filesystem::copy_file(std::string(FIRE_SOURCE_DIR) + "/game/" + f, dir.Path() + "/" + f);
}

// Nothing the sanitizers or the device complain of, and no device made again.
void ExpectCleanDeviceLog(const RunResult &r, const std::string &log)
{
	EXPECT_EQ(0, r.exitCode) << r.output;
	EXPECT_FALSE(Has(r.output, "AddressSanitizer")) << r.output;
	EXPECT_FALSE(Has(r.output, "runtime error")) << r.output;
	EXPECT_FALSE(Has(log, "making it again")) << log;
	EXPECT_FALSE(Has(log, "still alive")) << log;
	EXPECT_FALSE(Has(log, "references after release")) << log;
	EXPECT_FALSE(Has(log, "recreating the lost device")) << log;
}

TEST(DeviceFire, EveryLossWithTheSceneLoadedResetsTheSameDevice)
{
	TempDir dir;
	CopyScene(dir);
	dir.Write("_fire.lua", Script("  for i = 1, 60 do _FrameMove_Update(1, 1, 1) end\n"
	                              "  P('resets', RESETS)\n"));
	const RunResult r = RunFire(dir, {}, {"FIRE_LOSE_DEVICE_EVERY=3"});
	const std::string out = ReadFile(dir.Path() + "/out.txt"), log = ReadFile(dir.Path() + "/log.txt");
	ExpectCleanDeviceLog(r, log);
	// A loss at every third Present, each met by the next frame step: about 20 resets, each of the
	// same device (a device made again would also call the created callback and log so above).
	const size_t at = out.find("resets ");
	ASSERT_NE(std::string::npos, at) << out << r.output;
	EXPECT_GE(std::stoi(out.substr(at + 7)), 15) << out;
	EXPECT_TRUE(Has(out, "loaded 1")) << out;
}

TEST(DeviceFire, ADeviceChangeFromTheResetHandlerIsRefusedWithALogLine)
{
	TempDir dir;
	CopyScene(dir);
	// The handler runs a whole frame and asks for 300 x 200 while the script's own change to
	// 400 x 300 is resetting the device; a later change outside the handler is taken.
	dir.Write("_fire.lua",
	          Script("  for i = 1, 5 do _FrameMove_Update(1, 1, 1) end\n"
	                 "  RESET_HOOK = function() _FrameMove_Update(1, 1, 1)\n"
	                 "    P('inner', _App.DXUTCreateDevice(1, 300, 200)) end\n"
	                 "  P('outer', _App.DXUTCreateDevice(1, 400, 300))\n"
	                 "  for i = 1, 5 do _FrameMove_Update(1, 1, 1) end\n"
	                 "  P('size', _App.GetScreenSize())\n"
	                 "  P('later', _App.DXUTCreateDevice(1, 200, 100))\n"
	                 "  for i = 1, 5 do _FrameMove_Update(1, 1, 1) end\n"
	                 "  P('size', _App.GetScreenSize())\n"));
	const RunResult r = RunFire(dir);
	const std::string out = ReadFile(dir.Path() + "/out.txt"), log = ReadFile(dir.Path() + "/log.txt");
	ExpectCleanDeviceLog(r, log);
	EXPECT_TRUE(Has(out, "inner -1\nouter 1\nsize 400 300\nlater 1\nsize 200 100\nloaded 1")) << out;
	EXPECT_EQ(1, Count(log, "DXUTCreateDevice: refused inside a device callback")) << log;
}

} // namespace
