// luatest.cpp: the Lua test harness.
#include "common/luatest.h"

#include "app/LuaF_libraries.h"
#include "lua/LUA_state.h"
#include "sys/dbg_console.h"

namespace fire_test {

// Runs Lua chunks for tests and turns what they return, raise and log into strings. Run and TryRun
// share Call, which empties the harness's sink, runs the chunk, converts the results with
// LuaValueText and saves the log text for Log. RunFirst neither clears the sink nor updates that
// saved text. Live sinks are chained from this pointer through m_prev, so they must be destroyed
// newest first.
static LogSink *s_topSink = nullptr;


LogSink::LogSink() : m_prev(s_topSink)
{
	s_topSink = this;
	S_ConsoleSetSink(&LogSink::Receive, this);
}

LogSink::~LogSink()
{
	s_topSink = m_prev;
	S_ConsoleSetSink(m_prev ? &LogSink::Receive : nullptr, m_prev);
}

void LogSink::Receive(void *ctx, const char *text)
{
	// Only the newest sink is registered, so the text is handed down the chain here, holding one
	// sink's lock at a time.
	for (LogSink *sink = (LogSink *)ctx; sink; sink = sink->m_prev) {
		std::lock_guard<std::mutex> guard(sink->m_lock);
		sink->m_text += text;
	}
}

std::string LogSink::Text() const
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_text;
}

void LogSink::Clear()
{
	std::lock_guard<std::mutex> guard(m_lock);
	m_text.clear();
}

LuaHarness::LuaHarness(std::initializer_list<const char *> libs, bool standard)
{
	APP_InstallLibraries();
	L = luaL_newstate();
	if (standard)
		luaL_openlibs(L);
	for (const char *lib : libs)
		Open(lib);
	// Call counts results from m_base, so anything left on the new state is dropped to make 0
	// true.
	lua_settop(L, 0);
	m_base = 0;
}

LuaHarness::LuaHarness(lua_State *state) : L(state), m_own(false)
{
	m_base = L ? lua_gettop(L) : 0;
}

LuaHarness::~LuaHarness()
{
	if (m_own && L)
		lua_close(L);
}

void LuaHarness::Open(const char *lib)
{
	const int top = lua_gettop(L);
	LUA_OpenEngineLibrary(L, lib);
	lua_settop(L, top);
}

void LuaHarness::SetPtr(const char *name, const void *p)
{
	lua_pushlightuserdata(L, (void *)p);
	lua_setglobal(L, name);
}

std::string LuaValueText(lua_State *L, int idx)
{
	switch (lua_type(L, idx)) {
	case LUA_TNIL:
		return "nil";
	case LUA_TBOOLEAN:
		return lua_toboolean(L, idx) ? "true" : "false";
	case LUA_TLIGHTUSERDATA:
		return "ptr";
	case LUA_TSTRING:
	case LUA_TNUMBER: {
		// A copy: lua_tolstring would turn a number slot into a string.
		lua_pushvalue(L, idx);
		size_t n = 0;
		const char *s = lua_tolstring(L, -1, &n);
		std::string text(s, n);
		lua_pop(L, 1);
		return text;
	}
	default:
		return lua_typename(L, lua_type(L, idx));
	}
}

std::string LuaHarness::Call(const std::string &chunk, bool mayRaise)
{
	const int top = lua_gettop(L);
	// With m_base 0 and two stray values this reports a drift of 2, then removes them so they
	// aren't taken for results.
	if (top != m_base) {
		ADD_FAILURE() << "stack drifted by " << top - m_base << " before: " << chunk;
		lua_settop(L, m_base);
	}
	m_sink.Clear();
	std::string out;
	// A failed load and a failed call both leave their message on top, so one branch serves both.
	if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
		const char *msg = lua_tostring(L, -1);
		out = std::string("error: ") + (msg ? msg : "?");
		if (!mayRaise)
			ADD_FAILURE() << "raised: " << out.substr(7) << "\n  in: " << chunk;
	} else {
		for (int i = m_base + 1; i <= lua_gettop(L); i++) {
			if (i > m_base + 1)
				out += "|";
			out += LuaValueText(L, i);
		}
	}
	lua_settop(L, m_base);
	m_lastLog = m_sink.Text();
	return out;
}

std::string LuaHarness::Run(const std::string &chunk)
{
	return Call(chunk, false);
}

std::string LuaHarness::TryRun(const std::string &chunk)
{
	return Call(chunk, true);
}

std::string LuaHarness::RunFirst(const std::string &chunk)
{
	const int top = lua_gettop(L);
	std::string result;
	// Asking for one result pads a chunk that returns nothing with nil, so both cases give "".
	if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
		const char *msg = lua_tostring(L, -1);
		result = std::string("error: ") + (msg ? msg : "?");
	} else if (!lua_isnil(L, -1)) {
		// The global tostring honours __tostring; without the standard libraries this call fails
		// and the result stays "".
		lua_getglobal(L, "tostring");
		lua_pushvalue(L, -2);
		if (lua_pcall(L, 1, 1, 0) == 0 && lua_tostring(L, -1))
			result = lua_tostring(L, -1);
	}
	lua_settop(L, top);
	return result;
}

void ExpectNoRaise(LuaHarness &lua, const std::vector<LuaCase> &cases)
{
	for (const LuaCase &c : cases) {
		const std::string got = lua.Run(c.chunk);
		if (c.expected) {
			EXPECT_EQ(got, c.expected) << c.chunk;
		}
	}
}

} // namespace fire_test
