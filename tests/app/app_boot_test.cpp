// app_boot_test.cpp: the real `fire` started headless on small game folders made by each test:
// boot-script choice, archives, main(), debug-mode errors, library names, the exit handshake and
// the shutdown order. Scripts log to a plain log file the test reads afterwards. Then the
// pieces of the frame step in-process, without a window: switches, frame time, keys, the sound
// accumulator and the exit request.
#include "app/app_main.h"
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "lua/LUA_state.h"
#include "settings/sys_hdwset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using fire_test::ReadFile;
using fire_test::RunResult;
using fire_test::TempDir;

namespace {

// Opens what the test scripts use and a log file "log.txt" (no console window).
const char *const kPrelude = "_LibraryRegister('string_lua, math_lua, Single, App, Dbg, NewState')\n"
                             "_App.ConsoleInit('t', TOW('log.txt'), 0, 0, 0, 0, 2)\n";

RunResult RunFire(const TempDir &dir, const std::vector<std::string> &args,
                  const std::vector<std::string> &extraEnv = {})
{
	std::vector<std::string> argv = {FIRE_EXE};
	argv.insert(argv.end(), args.begin(), args.end());
	std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen",     "SDL_AUDIODRIVER=dummy",
	                                "XDG_DATA_HOME=" + dir.Path(),   "XDG_CONFIG_HOME=" + dir.Path(),
	                                "XDG_RUNTIME_DIR=" + dir.Path(), "ASAN_OPTIONS=detect_leaks=0"};
	env.insert(env.end(), extraEnv.begin(), extraEnv.end());
	return fire_test::Run(argv, dir.Path(), env, 60);
}

bool EndsWith(const std::string &s, const std::string &tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The boot script: which file was booted (a marker), and `main` returning 0.
std::string Boot(const char *marker)
{
	return std::string(kPrelude) + "DBGI('booted " + marker +
	       "\\n')\nfunction main() DBGI('main ran\\n') return 0 end\n";
}

TEST(AppBoot, ChoosesTheBootScript)
{
	struct Case
	{
		const char *name;
		std::vector<std::string> args;
		const char *fireAt; // where _fire.lua is written (null: nowhere)
		bool writeGame;
		const char *expect;
	} cases[] = {
	    {"default", {}, "_fire.lua", true, "booted fire"},
	    {"_START_ without .lua", {"_START_", "game"}, "_fire.lua", true, "booted game"},
	    {"_start_ with .lua, lower case", {"_start_", "game.lua"}, "_fire.lua", true, "booted game"},
	    {"missing named script falls back", {"_START_", "nothere"}, "_fire.lua", true, "booted fire"},
	    {"fallback found through the search list",
	     {"_START_", "nothere"},
	     "common/_fire.lua",
	     false,
	     "booted fire"},
	    {"_START_ alone", {"_START_"}, "_fire.lua", true, "booted fire"},
	    {"only the named script", {"_START_,game"}, nullptr, true, "booted game"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		if (c.fireAt)
			dir.Write(c.fireAt, Boot("fire"));
		if (c.writeGame)
			dir.Write("game.lua", Boot("game"));
		RunResult r = RunFire(dir, c.args);
		EXPECT_EQ(0, r.exitCode) << r.output;
		const std::string log = ReadFile(dir.Path() + "/log.txt");
		EXPECT_NE(std::string::npos, log.find(c.expect)) << log;
		EXPECT_NE(std::string::npos, log.find("main ran\n")) << log;
		EXPECT_TRUE(EndsWith(log, "End...\n")) << log;
	}
}

TEST(AppBoot, BootScriptInsideTheArchive)
{
	TempDir dir;
	fire_test::MfWriter mf;
	mf.Add(u"_fire.lua", fire_test::ZipOneItem("_fire.lua", Boot("archive")));
	mf.Add(u"broken.lua", fire_test::ZipOneItem("broken.lua", "x = = 1"));
	mf.Add(u"cmn.lua", fire_test::ZipOneItem("cmn.lua", "common_from_archive = 1"));
	ASSERT_TRUE(mf.Save(dir.Path() + "/fire.mf"));
	// The archive's own _fire.lua boots; a failing archive script returns 0 and is logged.
	dir.Write("extra.lua", "");
	RunResult r = RunFire(dir, {});
	EXPECT_EQ(0, r.exitCode) << r.output;
	std::string log = ReadFile(dir.Path() + "/log.txt");
	EXPECT_NE(std::string::npos, log.find("booted archive")) << log;
	EXPECT_NE(std::string::npos, log.find("main ran\n")) << log;

	TempDir dir2;
	fire_test::MfWriter mf2;
	mf2.Add(u"broken.lua", fire_test::ZipOneItem("broken.lua", "x = = 1"));
	mf2.Add(u"cmn.lua", fire_test::ZipOneItem("cmn.lua", "common_from_archive = 1"));
	ASSERT_TRUE(mf2.Save(dir2.Path() + "/fire.mf"));
	dir2.Write("_fire.lua", std::string(kPrelude) +
	                            "function main()\n"
	                            "  DBGI('broken gives ' .. _DoFileSearch('broken.lua', 1) .. '\\n')\n"
	                            "  _LibraryRegister('Common')\n"
	                            "  DBGI('common ' .. tostring(common_from_archive) .. '\\n')\n"
	                            "  return 0\n"
	                            "end\n");
	r = RunFire(dir2, {});
	EXPECT_EQ(0, r.exitCode) << r.output;
	log = ReadFile(dir2.Path() + "/log.txt");
	EXPECT_NE(std::string::npos, log.find("broken gives 0\n")) << log;
	EXPECT_NE(std::string::npos, log.find("lua_dobuffer filename:broken.lua :")) << log;
	EXPECT_NE(std::string::npos, log.find("common 1\n")) << log;
}

TEST(AppBoot, MissingMain)
{
	TempDir dir;
	dir.Write("_fire.lua", std::string(kPrelude) + "DBGI('no main here\\n')\n");
	RunResult r = RunFire(dir, {});
	EXPECT_EQ(0, r.exitCode) << r.output;
	const std::string log = ReadFile(dir.Path() + "/log.txt");
	EXPECT_NE(std::string::npos, log.find("eRR:function main() not defined\n")) << log;
	EXPECT_TRUE(EndsWith(log, "End...\n")) << log;
}

TEST(AppBoot, DebugModeErrorsWriteTheErrorFile)
{
	// A failing main() in debug mode: logged, written, and the process still shuts down.
	TempDir dir;
	dir.Write("_fire.lua", std::string(kPrelude) + "DBGI('debug ' .. _AskEngine('_DEBUG_') .. '\\n')\n"
	                                               "function main() error('main broke') end\n");
	RunResult r = RunFire(dir, {"_DEBUG_"});
	EXPECT_EQ(0, r.exitCode) << r.output;
	std::string log = ReadFile(dir.Path() + "/log.txt");
	EXPECT_NE(std::string::npos, log.find("debug 1\n")) << log;
	EXPECT_NE(std::string::npos, log.find("CALL main()")) << log;
	const std::string mainErr = ReadFile(dir.Path() + "/_lasterror.err");
	EXPECT_EQ(' ', mainErr.empty() ? 0 : mainErr[0]);
	EXPECT_NE(std::string::npos, mainErr.find("_fire.lua:4: main broke")) << mainErr;
	EXPECT_TRUE(EndsWith(log, "End...\n")) << log;

	// A file with a syntax error in debug mode, without keep-running: error file, exit code 0.
	TempDir dir2;
	dir2.Write("_fire.lua",
	           std::string(kPrelude) + "function main() _DoFileSearch('bad.lua') DBGI('after\\n') end\n");
	dir2.Write("bad.lua", "x = = 1\n");
	r = RunFire(dir2, {"_debug_"});
	EXPECT_EQ(0, r.exitCode) << r.output;
	log = ReadFile(dir2.Path() + "/log.txt");
	EXPECT_NE(std::string::npos, log.find("-=DoFILE bad.lua ERROR=-")) << log;
	EXPECT_EQ(std::string::npos, log.find("after\n")) << log;
	const std::string err = ReadFile(dir2.Path() + "/_lasterror.err");
	EXPECT_EQ(' ', err.empty() ? 0 : err[0]);
	EXPECT_NE(std::string::npos, err.find("bad.lua:1:")) << err;
}

TEST(AppBoot, EveryLibraryName)
{
	TempDir dir;
	dir.Write("common/cmn.lua", "common_ran = 1\n");
	dir.Write("_fire.lua",
	          std::string(kPrelude) +
	              "_LibraryRegister('string_lua table_lua math_lua io_lua debug_lua os_lua Sys UD NewState "
	              "Dbg Snd Input Gfx GfxSb Net GoL GO App Io Single Common')\n"
	              "function main()\n"
	              "  local names = {'string', 'table', 'math', 'io', 'debug', 'os', '_Sys', '_UD', "
	              "'_NewState', '_Dbg', '_Snd', '_Inp', '_Gfx', '_GfxSb', '_Net', '_GoL', '_GO', "
	              "'_App', '_Io'}\n"
	              "  for _, n in ipairs(names) do DBGI(n .. '=' .. type(_G[n]) .. '\\n') end\n"
	              "  local fns = {'_AskEngine', '_DoFileSearch', '_FrameMove_Update', '_Test', '_Calc', "
	              "'TOW', 'TOWDIG', 'WTOU8', 'U8TOW', 'TOS', 'DBG0', 'DBGI', 'DBGE', 'DBGW', 'DBGM', "
	              "'HS', '_LibraryRegister'}\n"
	              "  for _, n in ipairs(fns) do DBGI(n .. '=' .. type(_G[n]) .. '\\n') end\n"
	              "  DBGI('common=' .. tostring(common_ran) .. '\\n')\n"
	              "  DBGI('package=' .. type(package) .. ' require=' .. type(require) .. '\\n')\n"
	              "  return 0\n"
	              "end\n");
	RunResult r = RunFire(dir, {});
	EXPECT_EQ(0, r.exitCode) << r.output;
	const std::string log = ReadFile(dir.Path() + "/log.txt");
	for (const char *n : {"string", "table", "math", "io", "debug", "os", "_Sys", "_UD", "_NewState", "_Dbg",
	                      "_Snd", "_Inp", "_Gfx", "_GfxSb", "_Net", "_GoL", "_GO", "_App", "_Io"})
		EXPECT_NE(std::string::npos, log.find(std::string(n) + "=table\n")) << n << "\n" << log;
	for (const char *n : {"_AskEngine", "_DoFileSearch", "_FrameMove_Update", "_Test", "_Calc", "TOW",
	                      "TOWDIG", "WTOU8", "U8TOW", "TOS", "DBG0", "DBGI", "DBGE", "DBGW", "DBGM", "HS"})
		EXPECT_NE(std::string::npos, log.find(std::string(n) + "=function\n")) << n << "\n" << log;
	EXPECT_NE(std::string::npos, log.find("common=1\n")) << log;
	EXPECT_NE(std::string::npos, log.find("package=nil require=nil\n")) << log;
}

// The window is closed by the framework after a few frames, as a user would close it: the exit
// request, uc_exit_from_app, main() returning, and the shutdown ending the log. The script's
// reset callback fails on the way, which must not stop the device or the frames.
TEST(AppBoot, ExitHandshake)
{
	TempDir dir;
	dir.Write("_fire.lua",
	          std::string(kPrelude) +
	              "function ucOnResetDevice(name)\n"
	              "  DBGI('reset callback ' .. name .. '\\n')\n"
	              "  error('reset broke')\n"
	              "end\n"
	              "function main()\n"
	              "  _App.DXUTInit(1, 1, 0)\n"
	              "  _App.DXUTCreateWindow('handshake', 0, 0, 0x00CA0000)\n"
	              "  DBGI('device ' .. _App.DXUTCreateDevice(1, 320, 240) .. '\\n')\n"
	              "  local w, h = _App.GetScreenSize()\n"
	              "  DBGI('size ' .. w .. 'x' .. h .. '\\n')\n"
	              "  _App.DXUTMainLoopStart()\n"
	              "  local frames = 0\n"
	              "  while uc_exit_from_app ~= 1 and frames < 100000 do\n"
	              "    _FrameMove_Update(1, 1, 1)\n"
	              "    frames = frames + 1\n"
	              "  end\n"
	              "  _App.DXUTMainLoopEnd()\n"
	              "  DBGI('exit seen ' .. tostring(uc_exit_from_app) .. ' after ' .. frames .. '\\n')\n"
	              "  _FrameMove_Update(1, 1, 1)\n"
	              "  DBGI('main returns\\n')\n"
	              "  return 0\n"
	              "end\n");
	RunResult r = RunFire(dir, {}, {"FIRE_QUIT_AFTER_FRAME=5"});
	EXPECT_EQ(0, r.exitCode) << r.output;
	const std::string log = ReadFile(dir.Path() + "/log.txt");
	// A failing reset callback is logged; the device and the frames go on.
	EXPECT_NE(std::string::npos, log.find("reset callback ucOnResetDevice\n")) << log;
	EXPECT_NE(std::string::npos, log.find("reset broke")) << log;
	EXPECT_NE(std::string::npos, log.find("device 1\n")) << log;
	EXPECT_NE(std::string::npos, log.find("size 320x240\n")) << log;
	const size_t seen = log.find("exit seen 1 after ");
	ASSERT_NE(std::string::npos, seen) << log;
	EXPECT_LT(std::stoi(log.substr(seen + 18)), 100) << log;
	const size_t returns = log.find("main returns\n");
	EXPECT_LT(seen, returns);
	// Shutdown runs after main() has returned and ends the log.
	EXPECT_LT(returns, log.find("End...\n")) << log;
	EXPECT_TRUE(EndsWith(log, "End...\n")) << log;
}

TEST(AppBoot, SampleGameRunsHeadless)
{
	TempDir dir;
	std::filesystem::copy(std::string(FIRE_SOURCE_DIR) + "/game", dir.Path(),
	                      std::filesystem::copy_options::recursive |
	                          std::filesystem::copy_options::overwrite_existing);
	std::filesystem::remove(dir.Path() + "/fire.log");
	RunResult r = RunFire(dir, {"headless"});
	EXPECT_EQ(0, r.exitCode) << r.output;
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_NE(std::string::npos, log.find("device: 640 x 480\n")) << log;
	EXPECT_NE(std::string::npos, log.find("language: Fire sample\n")) << log;
	EXPECT_NE(std::string::npos, log.find("; bye\n")) << log;
	EXPECT_TRUE(EndsWith(log, "End...\n")) << log;
}

TEST(AppFrame, CommandLineSwitches)
{
	const std::string longName(80, 'n');
	struct
	{
		const char *line;
		const char *start;
		int debug, onceAgain, video0;
	} cases[] = {
	    {nullptr, "", 0, 0, 0},
	    {"_start_ game", "game.lua", 0, 0, 0},
	    {"_START_ game.lua _debug_", "game.lua", 1, 0, 0},
	    {"_START_", "", 0, 0, 0},
	    {"x,_ONCEAGAIN_\t_ADVENCEDVIDEO_\n_DEBUG_", "", 1, 1, 1},
	    {"_START_ _DEBUG_", "_DEBUG_.lua", 0, 0, 0}, // the token after _START_ is the name
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line ? c.line : "(null)");
		APP_ParseCommandLine(nullptr, c.line);
		EXPECT_STREQ(c.start, g_options.szStartScript);
		EXPECT_EQ(c.debug, g_options.bDebug);
		EXPECT_EQ(c.onceAgain, g_options.bOnceAgain);
		EXPECT_EQ(c.video0, g_bAdvancedVideo[0]);
		EXPECT_EQ(1, g_bAdvancedVideo[1]);
		EXPECT_EQ(1, g_options.bNonBlockingPump);
		EXPECT_EQ(c.line, g_options.pCmdLine);
		EXPECT_EQ(15u, strlen(g_options.szStartTime)); // "MM-DD_hh-mm-ss_"
		EXPECT_EQ(u'_', g_options.wszStartTime[14]);
	}
	// A name too long for the 63 characters is cut and still ends in ".lua".
	const std::string line = "_START_ " + longName;
	APP_ParseCommandLine(nullptr, line.c_str());
	EXPECT_EQ(63u, strlen(g_options.szStartScript));
	EXPECT_STREQ(".lua", g_options.szStartScript + 59);
}

TEST(AppFrame, FrameTimeAndKeys)
{
	g_app = APP_state_s{};
	g_frame = SYS_frame_s{};
	APP_OnFrameMove(0.0, 0.0f, nullptr);
	EXPECT_EQ(0u, g_frame.nFrame);
	EXPECT_EQ(0.0f, g_frame.fGlobalTime);
	APP_OnFrameMove(0.0, 0.25f, nullptr);
	APP_OnFrameMove(0.0, 0.05f, nullptr);
	EXPECT_EQ(2u, g_frame.nFrame);
	EXPECT_FLOAT_EQ(0.05f, g_frame.fFrameTime);
	EXPECT_FLOAT_EQ(0.15f, g_frame.fGlobalTime);

	for (int i = 0; i < 33; i++)
		APP_KeyboardProc(0x41 + i, true, false, nullptr);
	EXPECT_EQ(31u, g_frame.nKeyQueue);
	EXPECT_EQ(0x41u + 32, g_frame.keyQueue[31]); // a full queue keeps overwriting its last slot
	EXPECT_EQ(KEY_DOWN_MARK, g_frame.keyDown[0x41]);
	APP_KeyboardProc(0x41, false, false, nullptr);
	EXPECT_EQ(0u, g_frame.keyDown[0x41]);
	APP_KeyboardProc(300, true, false, nullptr); // queued, but no key-table entry
	APP_KeyboardProc(300, false, false, nullptr);
	g_app = APP_state_s{};
	g_frame = SYS_frame_s{};
}

// Without a device the render step does nothing, so the sound accumulator and the exit request
// can be watched alone.
TEST(AppFrame, SoundAccumulatorAndExitRequest)
{
	g_app = APP_state_s{};
	g_frame = SYS_frame_s{};
	g_frame.fFrameTime = 0.0004f;
	APP_FrameStep(0); // no sound step asked: the time still builds up
	EXPECT_FLOAT_EQ(0.0004f, g_app.fSoundAccum);
	APP_FrameStep(APP_STEP_SOUND);
	EXPECT_FLOAT_EQ(0.0008f, g_app.fSoundAccum); // not yet above 0.001
	APP_FrameStep(APP_STEP_SOUND | APP_STEP_RENDER);
	EXPECT_EQ(0.0f, g_app.fSoundAccum); // the sound frame took the sum

	ASSERT_TRUE(LUA_Open(0));
	lua_State *L = LUA_GetState();
	g_app.bExitRequest = 1;
	EXPECT_FALSE(APP_FrameStep(APP_STEP_MESSAGES | APP_STEP_SOUND | APP_STEP_RENDER));
	EXPECT_EQ(0.0f, g_app.fSoundAccum) << "no step runs after the exit request";
	lua_getglobal(L, "uc_exit_from_app");
	EXPECT_EQ(1.0, lua_tonumber(L, -1));
	lua_pop(L, 1);
	LUA_CloseAll();
	g_app = APP_state_s{};
	g_frame = SYS_frame_s{};
}

} // namespace
