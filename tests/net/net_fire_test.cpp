// net_fire_test.cpp: _Net end to end through the real `fire`: a boot script opens the window
// and device, loads the sample game's net_demo.lua and posts to the local HTTP server given on
// the command line, keeping the frames running while it polls; refused schemes; a synchronous
// post to a server that never answers; a 100 MB reply.
#include "common/firerun.h"
#include "net_testserver.h"

#include <curl/curl.h>

#include <cstdlib>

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

// Only http and https are carried out: a file:// URL (or any other scheme libcurl knows) is
// refused by every entry with libcurl's "unsupported protocol" code and no bytes, whatever file
// it names; an http URL in the same run is answered.
TEST(NetFire, OnlyHttpAndHttpsUrlsAreCarriedOut)
{
	HttpServer server;
	ASSERT_NE(server.Port(), 0);
	fire_test::TempDir dir;
	dir.Write("secret.txt", "local secret");
	const std::string file = "file://" + dir.Path() + "/secret.txt";
	dir.Write("_fire.lua", R"(
_LibraryRegister("string_lua, table_lua, io_lua, os_lua, Single, App, Dbg, Net")
local out = {}
local function P(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = tostring(select(i, ...)) end
	out[#out + 1] = table.concat(t, ' ') end
function main()
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("net test", 100, 100, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()
	local file, http = _App.CommandLineGet(1), _App.CommandLineGet(2)
	for _, url in ipairs({file, "FILE://" .. string.sub(file, 8), "ftp://127.0.0.1:9/x", "dict://127.0.0.1:9/x"}) do
		P("download", _Net.Download(url))
		P("post", _Net.PostFields(url, "a=1"))
		local id = _Net.HTTPPost({kind = 1, url = url})
		local status, t0 = 0, os.time()
		repeat -- the worker refuses it; bounded by time, not frames, for a busy machine
			_FrameMove_Update(1, 1, 1)
			status = _Net.Option(25, id)
		until status ~= 0 or os.time() - t0 > 60
		P("queued", status, _Net.Option(22, id))
		_Net.Option(23, id)
	end
	P("http", _Net.Download(http))
	local f = io.open("out.txt", "w") f:write(table.concat(out, "\n"), "\n") f:close()
	_App.DXUTMainLoopEnd()
	return 0
end
)");
	const auto run = fire_test::RunFire(dir, {file, server.Url("/n/dl")});
	EXPECT_EQ(run.exitCode, 0) << run.output;
	const std::string out = fire_test::ReadFile(dir.Path() + "/out.txt");
	std::string want;
	for (int i = 0; i < 4; i++)
		want += "download 1  0\npost 1  0\nqueued 2 1  0\n";
	EXPECT_EQ(want + "http 0 reply dl 8\n", out);
	EXPECT_EQ(std::string::npos, out.find("local secret"));
}

// A server that reads the request and never answers holds a synchronous call only until 15 s
// without progress have passed: PostFields then fails with libcurl's aborted-by-callback code
// and the frames go on. (The server keeps the connection 60 s, so a call without the limit
// would return later, and with another code.)
TEST(NetFire, PostFieldsToAServerThatNeverAnswersGivesUp)
{
	HttpServer server;
	ASSERT_NE(server.Port(), 0);
	fire_test::TempDir dir;
	dir.Write("_fire.lua",
	          fire_test::OutScript("net test", R"(
	local t0 = os.time()
	local r, s, n = _Net.PostFields(URL .. '/stall', 'k=v')
	P('post', r, '[' .. s .. ']', n)
	P('seconds', os.time() - t0)
	_FrameMove_Update(1, 1, 1)
	P('frame')
)",
	                               "_LibraryRegister('Net, os_lua')\nURL = '" + server.Url("") + "'\n"));
	const auto run = fire_test::RunFire(dir);
	EXPECT_EQ(run.exitCode, 0) << run.output;
	const auto lines = fire_test::OutLines(dir);
	ASSERT_EQ(lines.size(), 3u) << run.output;
	EXPECT_EQ(lines[0], "post " + std::to_string(CURLE_ABORTED_BY_CALLBACK) + " [] 0");
	const int seconds = atoi(lines[1].c_str() + 8);
	EXPECT_GE(seconds, 14) << lines[1]; // it waited for the stall, it did not fail at once
	EXPECT_LT(seconds, 60) << lines[1];
	EXPECT_EQ(lines[2], "frame");
}

// A 100 MB reply, queued and synchronous, in the build where realloc moves the block every time
// (the sanitizer's): it arrives whole in seconds. Bytes are i % 251; the digest is Python's.
TEST(NetFire, HundredMegabyteReplyArrivesWhole)
{
	HttpServer server;
	ASSERT_NE(server.Port(), 0);
	fire_test::TempDir dir;
	dir.Write("_fire.lua",
	          fire_test::OutScript("net test", R"(
	local url, t0 = URL .. '/bytes/100000000', os.time()
	local id, status = _Net.Perform(0, url, ''), 0
	repeat -- bounded by time, not frames, for a busy machine
		_FrameMove_Update(1, 1, 1)
		status = _Net.Option(25, id)
	until status ~= 0 or os.time() - t0 > 500
	local r, s, n = _Net.Option(22, id)
	P('queued', status, r, n, #s, s:byte(1), s:byte(250), s:byte(252), s:byte(#s), _Sys.CryptStr(s))
	s = nil
	P('deleted', _Net.Option(23, id), select('#', _Net.Option(25, id)))
	r, s, n = _Net.Download(url)
	P('download', r, n, #s, s:byte(1), s:byte(#s), _Sys.CryptStr(s))
)",
	                               "_LibraryRegister('Net, os_lua')\nURL = '" + server.Url("") + "'\n"));
	const auto run = fire_test::RunFire(dir, {}, {}, 600);
	EXPECT_EQ(run.exitCode, 0) << run.output;
	const std::string md5 = "fd693dd9e33e2e7ab3ac3c13b96717aa";
	const auto lines = fire_test::OutLines(dir);
	ASSERT_EQ(lines.size(), 3u) << run.output;
	EXPECT_EQ(lines[0], "queued 1 0 100000000 100000000 0 249 0 93 " + md5);
	EXPECT_EQ(lines[1], "deleted 1 0");
	EXPECT_EQ(lines[2], "download 0 100000000 100000000 0 93 " + md5);
}

// A reply's bytes (Option 21) are read through _UD with the reply's size, and not once the request
// is deleted (on the main thread) or queued again and answered anew (on the worker): then the name
// that held them lets go too.
TEST(NetFire, ReplyBytesReadThroughUDWithTheirSize)
{
	HttpServer server;
	ASSERT_NE(server.Port(), 0);
	fire_test::TempDir dir;
	dir.Write("_fire.lua", fire_test::kOpenDeviceLua + std::string(R"(
_LibraryRegister("string_lua, table_lua, os_lua, Single, App, Dbg, Net, UD")
local function L(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
	DBGI(table.concat(t, ' ') .. '\n') end
function main()
	if not OpenDevice("net test") then return 1 end
	local id = _Net.HTTPPost({kind = 1, url = _App.CommandLineGet(1)})
	local status, t0 = 0, os.time()
	repeat -- bounded by time, not frames, for a busy machine
		_FrameMove_Update(1, 1, 1)
		status = _Net.Option(25, id)
	until status ~= 0 or os.time() - t0 > 60
	local result, first = _Net.Option(21, id)
	_UD.LudInsert("first", first)
	-- Queued again (carried out once the next request starts the worker): the worker's new reply
	-- replaces the one read, which is let go of by its name.
	_Net.Option(24, id)
	local other = _Net.HTTPPost({kind = 1, url = _App.CommandLineGet(1)})
	t0 = os.time()
	repeat
		_FrameMove_Update(1, 1, 1)
		status = _Net.Option(25, id)
	until (status ~= 0 and _Net.Option(25, other) ~= 0) or os.time() - t0 > 60
	_Net.Option(23, other)
	L("again", status, _UD.LudGet("first") == _UD.CreateNULL())
	local result, ptr, size = _Net.Option(21, id)
	L("reply", status, size, _UD.ToString(ptr, size))
	L("past", _UD.ToString(ptr, size + 1))
	_UD.LudInsert("reply", ptr)
	_Net.Option(23, id)
	L("deleted", _UD.ToString(ptr, 2))
	L("named", _UD.LudGet("reply") == _UD.CreateNULL())
	_App.DXUTMainLoopEnd()
	return 0
end
)"));
	const auto run = fire_test::RunFire(dir, {server.Url("/n/blk")});
	const std::string log = fire_test::ReadFile(dir.Path() + "/fire.log");
	ASSERT_EQ(run.exitCode, 0) << run.output << log;
	EXPECT_NE(log.find("again 1 true\n"), std::string::npos) << log;
	EXPECT_NE(log.find("reply 1 9 reply blk\n"), std::string::npos) << log;
	EXPECT_NE(log.find("_UD.ToString: 10 bytes asked of a block of 9"), std::string::npos) << log;
	EXPECT_NE(log.find("past\n"), std::string::npos) << log;
	EXPECT_NE(log.find("_UD.ToString: 2 bytes asked of a block of 0"), std::string::npos) << log;
	EXPECT_NE(log.find("deleted\n"), std::string::npos) << log;
	EXPECT_NE(log.find("named true\n"), std::string::npos) << log;
}
