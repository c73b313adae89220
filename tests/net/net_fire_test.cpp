// net_fire_test.cpp: _Net end to end through the real `fire`: a boot script opens the window
// and device, loads the sample game's net_demo.lua and posts to the local HTTP server given on
// the command line, keeping the frames running while it polls.
#include "common/firerun.h"
#include "net_testserver.h"

using namespace net_test;

static const char *const s_bootScript = R"(
_LibraryRegister("string_lua, table_lua, math_lua, os_lua, Single, App, Dbg, NewState, Common")
function main()
	_App.ConsoleInit("net test", TOW("net.log"), 0, 0, 640, 400, 3)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("net test", 100, 100, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 640, 480) ~= 1 then
		return 1
	end
	_App.DXUTMainLoopStart()
	_NewState.DoFile("net_demo.lua")
	Cmn_Log("net test: status " .. tostring(NetDemo()) .. "\n")
	_App.DXUTMainLoopEnd()
	return 0
end
)";

TEST(NetFire, SampleGameNetDemoPostsToTheUrlOnItsCommandLine)
{
	HttpServer server;
	ASSERT_NE(server.Port(), 0);
	fire_test::TempDir dir;
	const std::string game = std::string(FIRE_SOURCE_DIR) + "/game/";
	dir.Write("net_demo.lua", fire_test::ReadFile(game + "net_demo.lua"));
	dir.Write("common/cmn.lua", fire_test::ReadFile(game + "common/cmn.lua"));
	dir.Write("nettest.lua", s_bootScript);

	const auto run = fire_test::RunFire(dir, {"_START_", "nettest", server.Url("/form")});
	EXPECT_EQ(run.exitCode, 0) << run.output;
	const std::string log = fire_test::ReadFile(dir.Path() + "/net.log");
	EXPECT_NE(log.find("net: posting to " + server.Url("/form") + " (request 1)"), std::string::npos) << log;
	EXPECT_NE(log.find("name=game file= len=11 data=fire sample\n"), std::string::npos) << log;
	EXPECT_NE(log.find("FORM OK\n"), std::string::npos) << log;
	EXPECT_NE(log.find("net test: status 1\n"), std::string::npos) << log;

	// Without a URL the demo does nothing.
	const auto idle = fire_test::RunFire(dir, {"_START_", "nettest"});
	EXPECT_EQ(idle.exitCode, 0) << idle.output;
	EXPECT_NE(fire_test::ReadFile(dir.Path() + "/net.log").find("net test: status nil\n"), std::string::npos);
}
