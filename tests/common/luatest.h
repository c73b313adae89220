// luatest.h: the harness for Lua-level tests: a Lua state with named engine libraries, chunks
// run with their results as text, the log lines written meanwhile, and the no-raise table.
// Usage contract:
//   fire_test::LuaHarness lua({"Io", "App"});      // standard libraries + _Io + _App
//   EXPECT_EQ(lua.Run("return _Io.FileIsPresent('x')"), "0");
//   EXPECT_NE(lua.Log().find("not found"), std::string::npos);   // log of that Run
//   fire_test::ExpectNoRaise(lua, {{"return _Io.DirGet()", ""}, {"return _Io.FileCopy({}, 1)", "0"}});
// Run fails the test (and returns "error: <message>") when the chunk raises, and when the stack
// was left with values between runs (a drifted stack). Results are joined by "|": strings as
// they are, numbers as Lua prints them, "nil", "true"/"false", "ptr" for light userdata and the
// type name for other values. Main thread only.
#pragma once

#include <lua.hpp>

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace fire_test {

// Collects every text the log functions write while it lives, whether or not a console or a
// log file exists. Log lines carry their prefix ("eRR:" for errors). Sinks nest: while a newer
// one lives, the older ones receive the text too (destroy them in reverse order).
class LogSink
{
  public:
	LogSink();
	~LogSink();
	LogSink(const LogSink &) = delete;
	LogSink &operator=(const LogSink &) = delete;
	std::string Text() const;
	void Clear();
	bool Has(const std::string &part) const { return Text().find(part) != std::string::npos; }

  private:
	static void Receive(void *ctx, const char *text);
	LogSink *m_prev = nullptr;
	mutable std::mutex m_lock;
	std::string m_text;
};

class LuaHarness
{
  public:
	// A new state with Lua's standard libraries (when `standard`) and the engine libraries named
	// as "_LibraryRegister" names them ("Io", "App", "Net", "Sys", "Dbg", "Single", ...).
	explicit LuaHarness(std::initializer_list<const char *> libs = {}, bool standard = true);
	// Works on a state the engine made (LUA_Open); the harness does not close it.
	explicit LuaHarness(lua_State *state);
	~LuaHarness();
	LuaHarness(const LuaHarness &) = delete;
	LuaHarness &operator=(const LuaHarness &) = delete;

	void Open(const char *lib);
	// Runs `chunk`; its results as text (see above). A raised error fails the test.
	std::string Run(const std::string &chunk);
	// As Run, but a raised error is only returned ("error: <message>"), not a failure.
	std::string TryRun(const std::string &chunk);
	// The first result through tostring ("" for none or nil); a raised error is returned as
	// "error: <message>", not a failure.
	std::string RunFirst(const std::string &chunk);
	// The log text written during the last Run / TryRun.
	std::string Log() const { return m_lastLog; }
	// Sets the global `name` to the light userdata `p`.
	void SetPtr(const char *name, const void *p);

	lua_State *L = nullptr;

  private:
	std::string Call(const std::string &chunk, bool mayRaise);
	bool m_own = true;
	int m_base = 0;
	LogSink m_sink;
	std::string m_lastLog;
};

// One value of the stack as the harness writes results.
std::string LuaValueText(lua_State *L, int idx);

// A chunk and the results it must give (null: whatever it gives, as long as nothing is raised).
struct LuaCase
{
	const char *chunk;
	const char *expected;
};

// Runs every case through `lua`, expecting its results; each raised error or drifted stack fails
// the test with the chunk named.
void ExpectNoRaise(LuaHarness &lua, const std::vector<LuaCase> &cases);

} // namespace fire_test
