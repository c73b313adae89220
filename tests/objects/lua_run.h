// lua_run.h: chunks for the graphics libraries' tests, run through the shared Lua harness with
// their results made comparable: null light userdata reads "null", numbers (32-bit floats from
// native blocks) are written with 7 significant digits.
#pragma once

#include "common/luatest.h"

#include <string>
#include <vector>

namespace objects_test {

// Defines R(...) in the harness's state: each argument as text ("null" for a null light userdata,
// numbers with %.7g, other values as they are).
inline void DefineResultHelper(fire_test::LuaHarness &lua)
{
	lua.Run("function R(...)\n"
	        "  local t, n = {...}, select('#', ...)\n"
	        "  for i = 1, n do\n"
	        "    local v = t[i]\n"
	        "    if type(v) == 'userdata' and v == _UD.CreateNULL() then t[i] = 'null'\n"
	        "    elseif type(v) == 'number' then t[i] = string.format('%.7g', v) end\n"
	        "  end\n"
	        "  return unpack(t, 1, n)\n"
	        "end");
}

// `chunk` with its final "return ..." passed through R.
inline std::string WithResults(const std::string &chunk)
{
	const size_t at = chunk.rfind("return ");
	if (at == std::string::npos)
		return chunk;
	return chunk.substr(0, at) + "return R(" + chunk.substr(at + 7) + ")";
}

// ExpectNoRaise over calls whose results go through R: each case is {call, expected results}.
inline void ExpectNoRaiseCalls(fire_test::LuaHarness &lua, const std::vector<fire_test::LuaCase> &calls)
{
	std::vector<std::string> chunks;
	for (const auto &c : calls)
		chunks.push_back(std::string("return R(") + c.chunk + ")");
	std::vector<fire_test::LuaCase> table;
	for (size_t i = 0; i < chunks.size(); i++)
		table.push_back({chunks[i].c_str(), calls[i].expected});
	fire_test::ExpectNoRaise(lua, table);
}

} // namespace objects_test
