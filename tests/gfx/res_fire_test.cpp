// res_fire_test.cpp: the resource manager through the real `fire`, headless: registration,
// duplicates, lookups, group ranges, fakes across groups and after their target's removal,
// a device reset driven by the script (state-block functions recorded again, group 0xFFFFFF
// included), texture failures and unknown formats told once by the record's name, the statistics
// text and the sample game's resource demo. Images are made by
// ImageMagick; scripts write their findings to "out.txt", one line per check.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

using fire_test::OutLines;
using fire_test::OutScript;
using fire_test::ReadFile;
using fire_test::RunFire;
using fire_test::RunResult;
using fire_test::TempDir;

namespace {

// Makes an image with ImageMagick: `args` are the arguments before the output name.
void Magick(const TempDir &dir, const std::string &args, const std::string &name)
{
	const std::string cmd = "cd '" + dir.Path() + "' && convert " + args + " '" + name + "'";
	ASSERT_EQ(0, system(cmd.c_str())) << cmd;
}

TEST(ResFire, RegistrationRangesFakesAndStatistics)
{
	TempDir dir;
	Magick(dir, "-size 16x8 xc:red", "grass.png");
	Magick(dir, "-size 4x4 xc:blue", "stone.png");
	Magick(dir, "-size 8x8 xc:green", "stone.jpg");
	dir.Write("_fire.lua", OutScript("res test", R"(
  _Sys.Res_SetId(5)
  local grass = _Sys.Res_SetTexture({name = 'grass', file = 'grass.png'})
  local m2 = _Sys.Res_SetMesh('m2', 'x', 1)
  P('dup', _Sys.Res_SetTexture({name = 'GRASS', file = 'grass.png'}), _Sys.Res_SetMesh('M2', 'y', 1), m2)
  _Sys.Res_SetId(6)
  local stone = _Sys.Res_SetTexture({name = 'stone', file = 'sub.dir\\stone.jpg'})
  _Sys.Res_SetId(7)
  local lawn = _Sys.Res_SetTexture({name = 'lawn', fake = 1, fake_name = 'grass'})
  local mesh = _Sys.Res_SetMesh({name = 'mesh', file = 'm.bmf', time = 2})
  local none = _Sys.Res_SetTexture({name = 'none', file = 'nothere.png'})
  P('ids', grass, stone, lawn, mesh, none)
  _Sys.Res_SetId(7, 5)
  P('empty range', _Sys.Res_Load(), _Sys.Res_IsLoaded(grass))
  _Sys.Res_SetId(5, 7)
  P('load', _Sys.Res_Load())
  P('loaded', _Sys.Res_IsLoaded(grass), _Sys.Res_IsLoaded(stone), _Sys.Res_IsLoaded(lawn),
    _Sys.Res_IsLoaded(mesh), _Sys.Res_IsLoaded(none), _Sys.Res_IsLoaded(999))
  P('getid', _Sys.Res_GetId('LAWN'))
  P('getid none', _Sys.Res_GetId('zzz'))
  P(_Sys.Res_StatsStr())
  _Sys.Res_Delete()
  P('after delete', _Sys.Res_GetId('grass'), _Sys.Res_GetId('stone'), _Sys.Res_GetId('lawn'))
  _Sys.Res_SetId(5)
  P('again', _Sys.Res_SetTexture({name = 'grass', file = 'grass.png'}))
  _Sys.Res_Load()
  P('relinked', _Sys.Res_IsLoaded(lawn))
  _Sys.Res_SetId(7)
  _Sys.Res_Delete()
  P('group 7 gone', _Sys.Res_GetId('lawn'), _Sys.Res_GetId('mesh'))
)"));
	RunResult r = RunFire(dir);
	ASSERT_EQ(0, r.exitCode) << r.output;
	SCOPED_TRACE(ReadFile(dir.Path() + "/out.txt"));
	const std::vector<std::string> lines = OutLines(dir);
	const std::string root = "C:" + dir.Path();
	auto win = [](std::string p) {
		for (char &c : p)
			if (c == '/')
				c = '\\';
		return p;
	};
	// Texture failures do not change Res_Load's result; the mesh "Grass"-like names live in
	// their own manager; group 7 is loaded by the range 5..7 but kept by its delete.
	const std::vector<std::string> want = {
	    "dup 0 0 2",
	    "ids 1 3 4 5 6",
	    "empty range 0 0",
	    "load 0",
	    "loaded 1 1 1 0 0 0",
	    "getid 4 1",
	    "getid none 0 0",
	    "SYS_CResource::DbgFullInfo() 2",
	    " 5:ResId:   1 [m2]!NOT LOADED! MESH  :filename>>" + win(root) + "\\x",
	    " 7:ResId:   2 [mesh]!NOT LOADED! MESH  :filename>>" + win(root) + "\\m.bmf",
	    "",
	    "after delete 0 0 4 0", // the fake in group 7 stays, unlinked from its removed target
	    "again 7",
	    "relinked 1",
	    "group 7 gone 0 0 0",
	};
	EXPECT_EQ(want,
	          std::vector<std::string>(lines.begin(), lines.begin() + std::min(lines.size(), want.size())));
	const std::string log = ReadFile(dir.Path() + "/log.txt");
	EXPECT_NE(std::string::npos, log.find("res can't load texture")) << log;
	EXPECT_NE(std::string::npos, log.find("!!!!!!!ID4 jest fake grass w lawn")) << log;
}

TEST(ResFire, DeviceResetReloadsEveryGroupAndRecordsStateBlocksAgain)
{
	TempDir dir;
	Magick(dir, "-size 8x8 xc:red", "top.png");
	dir.Write("_fire.lua", OutScript("res test", R"(
  CALLS = 0
  function GoodBlock(n) CALLS = CALLS + 1 return 0 end
  function BadBlock(n) error('state block fails') end
  _Sys.Res_SetId(0xFFFFFF)
  local bad = _Sys.Res_SetStateBlock({name = 'bad', lua_function = 'BadBlock'})
  local good = _Sys.Res_SetStateBlock({name = 'good', lua_function = 'GoodBlock'})
  local top = _Sys.Res_SetTexture({name = 'top', file = 'top.png'})
  _Sys.Res_SetId(-3)
  local neg = _Sys.Res_SetTexture({name = 'neg', file = 'top.png'})
  P('refused', _Sys.Res_SetStateBlock({name = 'x'}), _Sys.Res_SetEffect({name = 'e'}))
  _Sys.Res_Load()
  _Sys.Res_SetId(0xFFFFFF)
  P('first', _Sys.Res_Load(), CALLS, _Sys.Res_IsLoaded(bad), _Sys.Res_IsLoaded(good), _Sys.Res_IsLoaded(top),
    _Sys.Res_IsLoaded(neg))
  P('reset', _Sys.WindowFullScreenRestore(1, 0, 0, 80, 48))
  P('after', CALLS, _Sys.Res_IsLoaded(bad), _Sys.Res_IsLoaded(good), _Sys.Res_IsLoaded(top), _Sys.Res_IsLoaded(neg))
  local w, h = _App.GetScreenSize()
  P('size', w, h)
)"));
	RunResult r = RunFire(dir);
	ASSERT_EQ(0, r.exitCode) << r.output;
	SCOPED_TRACE(ReadFile(dir.Path() + "/out.txt"));
	const std::vector<std::string> lines = OutLines(dir);
	ASSERT_EQ(5u, lines.size()) << ReadFile(dir.Path() + "/out.txt");
	EXPECT_EQ("refused 0 0", lines[0]);
	EXPECT_EQ("first 0 1 1 1 1 1", lines[1]);
	EXPECT_EQ("reset 1", lines[2]);
	// Group 0xFFFFFF is released and loaded again; negative groups are left alone.
	EXPECT_EQ("after 2 1 1 1 1", lines[3]);
	EXPECT_EQ("size 80 48", lines[4]);
	EXPECT_NE(std::string::npos, ReadFile(dir.Path() + "/log.txt").find("state block fails"));
}

// An unknown "format" is used as X8R8G8B8 and told once, naming the record and the value; a
// known one in another letter case is taken silently.
TEST(ResFire, AnUnknownTextureFormatIsLoggedWithItsRecord)
{
	struct
	{
		const char *lua, *line; // the line's text, null when none is wanted
	} const cases[] = {
	    {"'X8R8G8B9'", "unknown format \"X8R8G8B9\", X8R8G8B8 used [name:f1]"},
	    {"77", "unknown format 77, X8R8G8B8 used [name:f2]"},
	    {"{}", "unknown format table, X8R8G8B8 used [name:f3]"},
	    {"'r5g6b5'", nullptr},
	};
	TempDir dir;
	std::string body, ids;
	for (size_t i = 0; i < std::size(cases); i++) {
		const std::string n = std::to_string(i + 1);
		body += "  local f" + n + " = _Sys.Res_SetTexture({format = " + cases[i].lua + ", name = 'f" + n +
		        "', width = 4, height = 4})\n";
		ids += ", _Sys.Res_IsLoaded(f" + n + ")";
	}
	dir.Write("_fire.lua", OutScript("res test", body + "  P('load', _Sys.Res_Load()" + ids + ")\n"));
	RunResult r = RunFire(dir);
	ASSERT_EQ(0, r.exitCode) << r.output;
	EXPECT_EQ(std::vector<std::string>{"load 0 1 1 1 1"}, OutLines(dir));
	const std::string log = ReadFile(dir.Path() + "/log.txt");
	for (const auto &c : cases) {
		if (c.line) {
			EXPECT_EQ(1, fire_test::Count(log, c.line)) << c.lua << "\n" << log;
		}
	}
	EXPECT_EQ(3, fire_test::Count(log, "unknown format")) << log;
}

// A texture that cannot be made (too large for a blank one) or loaded (its file missing) is
// tried again at every load and device reset, and told once, by its record's name; the file
// that turns up before a reset is loaded by it.
TEST(ResFire, ATextureThatFailsIsToldOnceAndTriedAtEveryReset)
{
	TempDir dir;
	Magick(dir, "-size 4x4 xc:blue", "later.png");
	dir.Write("_fire.lua", OutScript("res test", R"(
  local huge = _Sys.Res_SetTexture({name = 'huge', width = 20000, height = 4})
  local late = _Sys.Res_SetTexture({name = 'late', file = 'missing.png'})
  _Sys.Res_Load()
  _Sys.Res_Load()
  P('reset', _Sys.WindowFullScreenRestore(1, 0, 0, 80, 48), _Sys.Res_IsLoaded(huge), _Sys.Res_IsLoaded(late))
  local from = io.open('later.png', 'rb')
  local to = io.open('missing.png', 'wb')
  to:write(from:read('*a')) to:close() from:close()
  P('reset', _Sys.WindowFullScreenRestore(1, 0, 0, 64, 64), _Sys.Res_IsLoaded(huge), _Sys.Res_IsLoaded(late))
)"));
	RunResult r = RunFire(dir);
	ASSERT_EQ(0, r.exitCode) << r.output;
	EXPECT_EQ((std::vector<std::string>{"reset 1 0 0", "reset 1 0 1"}), OutLines(dir));
	const std::string log = ReadFile(dir.Path() + "/log.txt");
	EXPECT_EQ(2, fire_test::Count(log, "res can't load texture")) << log;
	EXPECT_EQ(1, fire_test::Count(log, "[name:huge]")) << log;
	EXPECT_EQ(1, fire_test::Count(log, "missing.png [name:late]")) << log;
	EXPECT_EQ(1, fire_test::Count(log, "not created")) << log; // the file's own line, once too
}

TEST(ResFire, SampleGameResourceDemo)
{
	TempDir dir;
	const std::string game = std::string(FIRE_SOURCE_DIR) + "/game/";
	for (const char *f : {"res_demo.lua", "res_demo.png", "res_demo.gif", "common/cmn.lua"})
		dir.Write(f, ReadFile(game + f));
	dir.Write("_fire.lua", "_LibraryRegister('string_lua, Single, App, Sys, Dbg, NewState, Common')\n"
	                       "function main()\n"
	                       "  _App.ConsoleInit('t', TOW('fire.log'), 0, 0, 0, 0, 2)\n"
	                       "  _App.DXUTInit(1, 1, 0)\n"
	                       "  _App.DXUTCreateWindow('demo', 0, 0, 0x00CA0000)\n"
	                       "  if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then return 1 end\n"
	                       "  _NewState.DoFile('res_demo.lua') ResDemo()\n"
	                       "  return 0\n"
	                       "end\n");
	RunResult r = RunFire(dir);
	ASSERT_EQ(0, r.exitCode) << r.output;
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_NE(std::string::npos,
	          log.find("res: logo id 1 loaded 1, alias id 2 loaded 1, states id 3 loaded 1\n"))
	    << log;
	EXPECT_NE(std::string::npos, log.find(" 2:ResId:   1 [demo_states]StateB:filename>>\n")) << log;
	EXPECT_NE(std::string::npos, log.find("res: group 1 freed; logo id 0, alias loaded 0\n")) << log;
	// The GIF becomes a BMP beside it exactly when the converter says so.
	const bool converted = log.find("res: GIF converted: 1\n") != std::string::npos;
	EXPECT_TRUE(converted || log.find("res: GIF converted: 0\n") != std::string::npos) << log;
	EXPECT_EQ(converted, !ReadFile(dir.Path() + "/res_demo.bmp").empty());
}

} // namespace
