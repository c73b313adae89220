// luatest.cpp: the Lua test harness.
#include "common/luatest.h"

#include "lua/LUA_state.h"
#include "sys/dbg_console.h"

namespace fire_test {

LogSink::LogSink()
{
	S_ConsoleSetSink(&LogSink::Receive, this);
}

LogSink::~LogSink()
{
	S_ConsoleSetSink(nullptr, nullptr);
}

void LogSink::Receive(void *ctx, const char *text)
{
	LogSink *self = (LogSink *)ctx;
	std::lock_guard<std::mutex> guard(self->m_lock);
	self->m_text += text;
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
	L = luaL_newstate();
	if (standard)
		luaL_openlibs(L);
	for (const char *lib : libs)
		Open(lib);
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
	if (top != m_base) {
		ADD_FAILURE() << "stack drifted by " << top - m_base << " before: " << chunk;
		lua_settop(L, m_base);
	}
	m_sink.Clear();
	std::string out;
	if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=chunk") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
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
