// LuaF_net_test.cpp: the _Net library in the Lua test harness against the local
// HTTP server: queued posts with forms, options by code, the synchronous entries, and calls
// with missing or wrong arguments, which must return their failure values and never raise.
#include "common/luatest.h"
#include "common/testcommon.h"
#include "lua/LUA_handles.h"
#include "net_testserver.h"

#include <curl/curl.h>

#include <cstring>

using namespace net_test;
using fire_test::LuaHarness;

namespace {

const char s_blob[] = "ab\0cd"; // handed to scripts as a loaded block of 5 bytes
char s_scratch[5];              // a script's block that changes after queueing
const char s_foreign[] = "secret bytes past any block";

class LuaNetTest : public NetTest
{
  protected:
	void SetUp() override
	{
		NetTest::SetUp();
		lua.Open("Net");
		lua.Run("URL = '" + Url("") + "'");
		// Registered as _Io's loaded blocks are: only such blocks may be posted.
		LUA_Handles().AddBlock(s_blob, LUA_HANDLE_BLOCK, 5);
		LUA_Handles().AddBlock(s_scratch, LUA_HANDLE_BLOCK, 5);
		lua.SetPtr("blob", s_blob);
		memcpy(s_scratch, "abcd", 5);
		lua.SetPtr("scratch", s_scratch);
		lua.SetPtr("foreign", s_foreign);
		L = lua.L;
	}
	void TearDown() override
	{
		LUA_Handles().Drop(s_blob, LUA_HANDLE_BLOCK);
		LUA_Handles().Drop(s_scratch, LUA_HANDLE_BLOCK);
		NetTest::TearDown();
	}
	std::string Run(const std::string &chunk) { return lua.Run(chunk); }
	// Polls Option(25, id) until the request is done; its status.
	std::string Wait(const std::string &idExpr)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		std::string s;
		while (std::chrono::steady_clock::now() < end) {
			s = Run("return _Net.Option(25, " + idExpr + ")");
			if (s != "0")
				return s;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return s;
	}

	LuaHarness lua;
	lua_State *L = nullptr;
};

} // namespace

TEST_F(LuaNetTest, LibraryHasItsSixEntries)
{
	EXPECT_EQ(Run("local n = 0 for k, v in pairs(_Net) do n = n + 1 end return n"), "6");
	EXPECT_EQ(Run("return type(_Net.PostFields), type(_Net.Download), type(_Net.Perform), type(_Net.Option),"
	              " type(_Net.Test), type(_Net.HTTPPost)"),
	          "function|function|function|function|function|function");
	EXPECT_EQ(Run("return select('#', _Net.Test(1, 2))"), "0");
	EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaNetTest, HTTPPostFormAndReply)
{
	EXPECT_EQ(Run("first = _Net.HTTPPost{kind = 1, url = URL .. '/n/lua1'} return first"), "1");
	EXPECT_EQ(
	    Run("id = _Net.HTTPPost{KIND = 1, Url = URL .. '/form', use_http_post = 1,"
	        " {typ = 2, form_name = 'player', buffer_name = 'Ann', extra = 'x'},"
	        " {typ = 1, form_name = 'upload', buffer_name = 's.bin', buffer_ptr = blob, buffer_size = 5}}"
	        " return id"),
	    "2");
	EXPECT_EQ(Wait("first"), "1");
	EXPECT_EQ(Wait("id"), "1");
	std::string form = "name=player file= len=3 data=Ann\nname=upload file=s.bin len=5 data=ab";
	form += '\0';
	form += "cd\nFORM OK";
	EXPECT_EQ(Run("local r, s, n = _Net.Option(22, id) return r, n, s"),
	          "0|" + std::to_string(form.size()) + "|" + form);
	EXPECT_EQ(Run("return _Net.Option(2)"), "1");
}

// A buffer field's bytes are taken when the request is queued: the script may reuse or free its
// block before the worker gets to the request.
TEST_F(LuaNetTest, FormBufferIsCopiedWhenQueued)
{
	Run("slow = _Net.Perform(1, URL .. '/slow', '')"
	    " id = _Net.HTTPPost{kind = 1, url = URL .. '/form', use_http_post = 1,"
	    " {typ = 1, form_name = 'f', buffer_name = 'b.bin', buffer_ptr = scratch, buffer_size = 4}}");
	memcpy(s_scratch, "WXYZ", 5);
	EXPECT_EQ(Run("return _Net.Option(25, id)"), "0"); // still behind the slow one
	EXPECT_EQ(Wait("id"), "1");
	EXPECT_EQ(Run("return (select(2, _Net.Option(22, id)))"), "name=f file=b.bin len=4 data=abcd\nFORM OK");
}

TEST_F(LuaNetTest, ReplyWithZeroByteAsStringAndPointer)
{
	Run("id = _Net.Perform(1, URL .. '/zero', '')");
	EXPECT_EQ(Wait("id"), "1");
	EXPECT_EQ(Run("local r, s, n = _Net.Option(22, id) return r, #s, n, s == 'ab\\0cd'"), "0|5|5|true");
	lua_getglobal(L, "_Net");
	lua_getfield(L, -1, "Option");
	lua_pushnumber(L, 21);
	lua_getglobal(L, "id");
	ASSERT_EQ(lua_pcall(L, 2, 3, 0), 0);
	EXPECT_EQ(lua_tonumber(L, -3), 0);
	ASSERT_TRUE(lua_islightuserdata(L, -2));
	EXPECT_EQ(std::string((const char *)lua_touserdata(L, -2), 5), std::string("ab\0cd", 5));
	EXPECT_EQ(lua_tonumber(L, -1), 5);
	lua_settop(L, 0);
}

TEST_F(LuaNetTest, PerformWithCredentialsAndProgress)
{
	Run("id = _Net.Perform(0, URL .. '/echo', 'b=1', 'u:p', 0, 5, 9)");
	EXPECT_EQ(Wait("id"), "1");
	EXPECT_EQ(Run("local r, s = _Net.Option(22, id) return r, s"),
	          "0|method=POST ua=vk_network 1.0 auth=u:p body=b=1");
	// stall timer (back to 15 after progress), download now and total, upload now and total.
	EXPECT_EQ(Run("local r, s = _Net.Option(22, id) local t, dn, dt, un, ut, left, z = _Net.Option(20, id)"
	              " return t > 14 and t <= 15, dn == #s, dt == #s, un, ut, z"),
	          "true|true|true|3|3|0");
	EXPECT_EQ(Run("return select('#', _Net.Option(26, id))"), "1");
	EXPECT_EQ(Run("local run, cur, t = _Net.Option(3) return cur, t"), "0|0");
	// Done: deleting frees it at once; the id is then unknown.
	EXPECT_EQ(Run("return _Net.Option(23, id)"), "1");
	EXPECT_EQ(Run("return select('#', _Net.Option(25, id))"), "0");
}

TEST_F(LuaNetTest, ErrReplyAndStatus)
{
	Run("post = _Net.Perform(0, URL .. '/err', 'q') get = _Net.HTTPPost{kind = 1, url = URL .. '/err'}");
	EXPECT_EQ(Wait("post"), "2");
	EXPECT_EQ(Wait("get"), "1");
	EXPECT_EQ(Run("return (_Net.Option(22, post))"), "4");
}

TEST_F(LuaNetTest, FormFieldsPastSixteenAreRefused)
{
	std::string log = Logged([&] {
		Run("local t = {kind = 1, url = URL .. '/form', use_http_post = 1}"
		    " for i = 1, 20 do t[i] = {typ = 2, form_name = 'f' .. i, buffer_name = 'v'} end"
		    " id = _Net.HTTPPost(t)");
	});
	EXPECT_NE(log.find("HTTPPost: 4 form fields past 16 ignored\n"), std::string::npos) << log;
	EXPECT_EQ(Wait("id"), "1");
	const std::string reply = Run("return select(2, _Net.Option(22, id))");
	EXPECT_NE(reply.find("name=f16 file= len=1 data=v\nFORM OK"), std::string::npos) << reply;
	EXPECT_EQ(reply.find("name=f17"), std::string::npos) << reply;
}

TEST_F(LuaNetTest, StopOptions)
{
	Run("_Net.Option(11) id = _Net.HTTPPost{kind = 1, url = URL .. '/echo'}");
	EXPECT_EQ(Run("return id"), "1");
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(Run("return _Net.Option(25, id)"), "0"); // never carried out
	EXPECT_EQ(Run("return select('#', _Net.Option(10)), select('#', _Net.Option(25, id))"), "0|0");
}

TEST_F(LuaNetTest, SynchronousEntries)
{
	EXPECT_EQ(Run("return _Net.PostFields(URL .. '/echo', 'z=9')"),
	          "0|method=POST ua=vk_network 1.0 auth= body=z=9|44");
	EXPECT_EQ(Run("return _Net.PostFields(URL .. '/echo')"), "0|method=GET ua=vk_network 1.0 auth= body=|40");
	EXPECT_EQ(Run("return _Net.Download(URL .. '/n/dl')"), "0|reply dl|8");
}

TEST_F(LuaNetTest, MissingAndWrongArgumentsNeverRaise)
{
	const std::string malformed = std::to_string(CURLE_URL_MALFORMAT);
	struct
	{
		const char *chunk, *expect;
	} cases[] = {
	    {"return select('#', _Net.Option())", "0"},
	    {"return select('#', _Net.Option(25))", "0"}, // needs an id
	    {"return select('#', _Net.Option(20))", "0"},
	    {"return select('#', _Net.Option(25, 9999))", "0"},
	    {"return select('#', _Net.Option(1, 9999))", "0"}, // unknown id: nothing
	    {"return select('#', _Net.Option('x', {}))", "0"},
	    {"return select('#', _Net.Option(99))", "0"},
	    {"return select('#', _Net.Option(1))", "1"},
	    {"return select('#', _Net.Option(3))", "3"},
	    {"return type(_Net.HTTPPost())", "number"},
	    {"return type(_Net.HTTPPost('text'))", "number"},
	    {"return type(_Net.HTTPPost{url = {}, kind = 'x', {typ = {}, buffer_ptr = 5}})", "number"},
	    {"return type(_Net.Perform())", "number"},
	    {"return _Net.PostFields()", nullptr},
	    {"return _Net.Download(5)", nullptr},
	};
	for (const auto &c : cases) {
		const std::string got = Run(c.chunk);
		EXPECT_EQ(got, c.expect ? std::string(c.expect) : malformed + "||0") << c.chunk;
	}
	// Requests without a URL fail with libcurl's code.
	EXPECT_EQ(Run("local id = _Net.Perform() return id"), "5");
	EXPECT_EQ(Wait("5"), "2");
	EXPECT_EQ(Run("return (_Net.Option(22, 5))"), malformed);
	EXPECT_EQ(lua_gettop(L), 0);
}

// Modes are numbers truncated toward zero; only 1 sends no body. HTTPPost sends its form only
// with use_http_post above 0.
TEST_F(LuaNetTest, ModesAndFormFlag)
{
	struct
	{
		const char *call, *method;
	} cases[] = {
	    {"_Net.Perform(1.9, URL .. '/echo', 'b')", "GET"},
	    {"_Net.Perform('1', URL .. '/echo', 'b')", "GET"},
	    {"_Net.Perform(0.5, URL .. '/echo', 'b')", "POST"},
	    {"_Net.Perform(7, URL .. '/echo', 'b')", "POST"},
	    {"_Net.Perform(0, URL .. '/echo')", "POST"},
	    {"_Net.HTTPPost{kind = 1.5, url = URL .. '/echo', args = 'b'}", "GET"},
	    {"_Net.HTTPPost{url = URL .. '/echo', args = 'b'}", "POST"},
	    {"_Net.HTTPPost{kind = 1, url = URL .. '/echo', use_http_post = 0, {typ = 2, form_name = 'f'}}",
	     "GET"},
	};
	for (const auto &c : cases) {
		Run(std::string("id = ") + c.call);
		EXPECT_EQ(Wait("id"), "1") << c.call;
		const std::string reply = Run("return select(2, _Net.Option(22, id))");
		EXPECT_EQ(reply.substr(0, reply.find(' ')), std::string("method=") + c.method) << c.call;
	}
}

TEST_F(LuaNetTest, EmptyReplyAndStopCode12)
{
	Run("id = _Net.Perform(1, URL .. '/bytes/0', '')");
	EXPECT_EQ(Wait("id"), "1");
	EXPECT_EQ(Run("return _Net.Option(22, id)"), "0||0");
	EXPECT_EQ(Run("local r, p, n = _Net.Option(21, id) return r, type(p), n"), "0|userdata|0");
	Run("_Net.Option(12) late = _Net.HTTPPost{kind = 1, url = URL .. '/echo'}");
	EXPECT_EQ(Run("return late"), "2");
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(Run("return _Net.Option(25, late), _Net.Option(1)"), "0|0");
}

// The "ERR_0xbac1" rule looks at the reply as a NUL-terminated text, for POSTs only; a buffer
// field without bytes uploads an empty file.
TEST_F(LuaNetTest, ErrReplyTextAndEmptyUpload)
{
	struct
	{
		const char *hex;
		int mode;
		const char *status;
	} cases[] = {
	    {"4552525f307862616331", 0, "2"},       // "ERR_0xbac1" alone
	    {"6f6b4552525f30786261633121", 2, "2"}, // "okERR_0xbac1!"
	    {"4552525f3078626163", 0, "1"},         // "ERR_0xbac" is not it
	    {"6f6b004552525f307862616331", 0, "1"}, // after a zero byte: not seen
	    {"4552525f307862616331", 1, "1"},       // mode 1: no rule
	};
	for (const auto &c : cases) {
		Run("id = _Net.Perform(" + std::to_string(c.mode) + ", URL .. '/raw/" + c.hex + "', 'q')");
		EXPECT_EQ(Wait("id"), c.status) << c.hex << " mode " << c.mode;
	}
	Run("id = _Net.HTTPPost{kind = 1, url = URL .. '/form', use_http_post = 1,"
	    " {typ = 1, form_name = 'f', buffer_name = 'e.bin'}}");
	EXPECT_EQ(Wait("id"), "1");
	EXPECT_EQ(Run("return (select(2, _Net.Option(22, id)))"), "name=f file=e.bin len=0 data=\nFORM OK");
}

// A buffer field must name a live loaded block and at most its bytes: a foreign pointer, a freed
// block or a size past the block's end refuses the whole request (id 0, nothing sent, logged).
TEST_F(LuaNetTest, FormBufferMustBeALiveBlockOfEnoughBytes)
{
	fire_test::TempDir dir;
	dir.Write("f.bin", "0123456789");
	lua.Open("Io");
	lua.Run("loaded_size, loaded = _Io.FileLoadRaw('" + dir.Path() + "/f.bin')"
	        " freed_size, freed = _Io.FileLoadRaw('" + dir.Path() + "/f.bin') _Io.FileClose(freed)"
	        " listing = select(2, _Io.DirOpen('" + dir.Path() + "', '*'))");
	const std::string post = "return _Net.HTTPPost{kind = 1, url = URL .. '/form', use_http_post = 1,"
	                         " {typ = 1, form_name = 'f', buffer_name = 'b.bin', buffer_ptr = ";
	const struct
	{
		const char *field, *log;
	} refused[] = {
	    {"foreign, buffer_size = 4}}", "not a loaded block"},
	    {"freed, buffer_size = 4}}", "not a loaded block"},
	    {"listing, buffer_size = 4}}", "not a loaded block"},
	    {"blob, buffer_size = 6}}", "buffer_size 6 beyond the block's 5 bytes"},
	    {"loaded, buffer_size = 11}}", "buffer_size 11 beyond the block's 10 bytes"},
	};
	for (const auto &c : refused) {
		EXPECT_EQ(lua.Run(post + c.field), "0") << c.field;
		EXPECT_NE(lua.Log().find(c.log), std::string::npos) << c.field << "\n" << lua.Log();
		EXPECT_NE(lua.Log().find("HTTPPost: request refused"), std::string::npos) << lua.Log();
	}
	EXPECT_EQ(Run("return _Net.Option(25, 1)"), "") << "nothing was queued";
	Run("id = _Net.HTTPPost{kind = 1, url = URL .. '/form', use_http_post = 1,"
	    " {typ = 1, form_name = 'f', buffer_name = 'b.bin', buffer_ptr = loaded, buffer_size = 10}}");
	EXPECT_EQ(Wait("id"), "1");
	EXPECT_EQ(Run("return (select(2, _Net.Option(22, id)))"), "name=f file=b.bin len=10 data=0123456789\nFORM OK");
	lua.Run("_Io.FileClose(loaded) _Io.DirClose(listing)");
}

// A reply's bytes handed out by Option 21 are a block other libraries take (saved exactly by
// _Io) until the request drops them; then the pointer is refused.
TEST_F(LuaNetTest, ReplyPointerIsABlockWhileTheRequestLives)
{
	fire_test::TempDir dir;
	lua.Open("Io");
	Run("id = _Net.Perform(1, URL .. '/zero', '')");
	EXPECT_EQ(Wait("id"), "1");
	const std::string out = dir.Path() + "/reply.bin";
	EXPECT_EQ(Run("r, p, n = _Net.Option(21, id) return _Io.FileSaveRaw('" + out + "', p, n)"), "0");
	EXPECT_EQ(fire_test::ReadFile(out), std::string("ab\0cd", 5));
	EXPECT_EQ(Run("return _Io.FileSaveRaw('" + out + "', p, n + 1)"), "1");
	EXPECT_EQ(Run("return _Net.Option(23, id)"), "1");
	EXPECT_EQ(Run("return _Io.FileSaveRaw('" + out + "2', p, n)"), "1");
	EXPECT_NE(lua.Log().find("not a loaded block"), std::string::npos) << lua.Log();
}
