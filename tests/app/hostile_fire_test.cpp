// hostile_fire_test.cpp: scripts and files that once ended `fire` or made its sanitizers report,
// run by the real `fire` headless: viewports and clear rectangles at the ends of the number range,
// resource deletes and loads from the functions a load runs, a named material holding a 100 KB
// string and numbers out of range left alive until the program ends, and a sound file that kills
// the system's Vorbis decoder. The engine must go on, end with 0, and log what it refused.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <string>

using namespace fire_test;

namespace {

const char *const kScript = R"(
_LibraryRegister("string_lua, table_lua, math_lua, io_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, Snd")
function P(s) DBGI("check: " .. s .. "\n") end

ANSWERS = {}
function Block(n)
	ANSWERS[#ANSWERS + 1] = _Sys.Res_Delete() .. "/" .. _Sys.Res_Load()
	return 0
end

function main()
	if not OpenDevice("hostile") then return 1 end

	-- Viewports at the ends of the range, then clears (the clear's own rectangle at the ends too).
	_Gfx.LayerInsert({{name = "v"}})
	_Gfx.OrderListAdd("o")
	_Gfx.OrderInsert({{name = "v"}})
	_Gfx.TargetAdd({order = "o", type = "normal"})
	_Gfx.TargetAdd({type = "present"})
	_Gfx.LayerSetActive("v")
	local big = 2 ^ 31
	for _, v in ipairs({{-big, -big, -big, -big}, {big, big, big, big}, {-1 / 0, 0, 1 / 0, 1 / 0},
	                    {0 / 0, 0 / 0, 0 / 0, 0 / 0}, {1, 1, 2 ^ 32 - 1, 2 ^ 32 - 1}}) do
		_Gfx.AddSetViewPort(v[1], v[2], v[3], v[4], 0, 1)
		_Gfx.AddClearScreen(1, 0xFF00FF00, 1, 1.0, 0, 0)
	end
	_Gfx.AddSetViewPort(0, 0, 64, 64, 0, 1)
	for i = 1, 3 do _FrameMove_Update(0, 0, 1) end
	P("viewports drawn")

	-- Deletes and loads asked by a state-block function while its group loads.
	_Sys.Res_SetId(4)
	_Sys.Res_SetStateBlock({name = "sb", lua_function = "Block"})
	for i = 1, 4 do _Sys.Res_SetStateBlock({name = "sb" .. i, lua_function = "Block"}) end
	local r = _Sys.Res_Load()
	P("load " .. r .. " answers " .. table.concat(ANSWERS, ",") .. " loaded " .. _Sys.Res_IsLoaded(_Sys.Res_GetId("sb4")))
	P("delete after " .. _Sys.Res_Delete() .. " id " .. _Sys.Res_GetId("sb4"))

	-- A sound file that kills the system's decoder: a failed load with its line, and on.
	_Sys.Res_SetId(5)
	_Snd.SetGlobalVolume(100, 100)
	_Sys.Res_SetSound2d("bad", "setup_fpe", 2)
	_Sys.Res_SetSound2d("bad_stream", "setup_fpe", 1)
	_Sys.Res_Load()
	P("bad sound loaded " .. _Sys.Res_IsLoaded(_Sys.Res_GetId("bad")))

	-- A named material with a 100 KB file string and numbers out of range, alive until the end.
	local huge = string.rep("m", 100 * 1024)
	MAT = _Gfx.MaterialExCreate({name = "named_" .. huge, map_diffuse = huge, bumpsize = 1e300,
		effect = huge, effect_tech = huge, material = 2 ^ 53})
	P("material made " .. tostring(MAT ~= nil))
	for i = 1, 2 do _FrameMove_Update(0, 0, 1) end
	_App.DXUTMainLoopEnd()
	P("end")
	return 0
end
)";

TEST(HostileFire, TheEngineGoesOnAndEndsCleanly)
{
	TempDir dir;
	dir.Write("_fire.lua", kOpenDeviceLua + std::string(kScript));
	dir.Write("setup_fpe.ogg", ReadFile(std::string(FIRE_TEST_DATA) + "/snd/setup_fpe.ogg"));
	const RunResult r = RunFire(dir, {}, {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"}, 120);
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(0, r.exitCode) << r.output << log;
	EXPECT_EQ(std::string::npos, r.output.find("Sanitizer")) << r.output;
	EXPECT_EQ(std::string::npos, r.output.find("runtime error")) << r.output;
	EXPECT_NE(std::string::npos, log.find("check: viewports drawn")) << log;
	EXPECT_NE(std::string::npos, log.find("SetViewport: ")) << log;
	EXPECT_NE(std::string::npos, log.find("check: load 0 answers 1/1,1/1,1/1,1/1,1/1 loaded 1")) << log;
	EXPECT_NE(std::string::npos, log.find("Res_Delete: refused while resources are loading")) << log;
	EXPECT_NE(std::string::npos, log.find("check: delete after 0 id 0")) << log;
	EXPECT_NE(std::string::npos, log.find("the Ogg Vorbis decoder failed on this file")) << log;
	EXPECT_NE(std::string::npos, log.find("check: bad sound loaded 0")) << log;
	EXPECT_NE(std::string::npos, log.find("check: material made true")) << log;
	EXPECT_NE(std::string::npos, log.find("check: end")) << log;
	// The named material's strings go back to the string pool before the pools are released.
	EXPECT_EQ(std::string::npos, log.find("Free Mem Error")) << log;
	EXPECT_EQ(std::string::npos, r.output.find("Free Mem Error")) << r.output;
}

} // namespace
