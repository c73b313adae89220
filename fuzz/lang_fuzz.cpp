// The language-file parser (and the line reader under it) on arbitrary files, read from disk and
// from memory (as an archive entry is).
#include <lua.hpp>

#include "fuzz_common.h"
#include "settings/s_parseLang.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static lua_State *L = luaL_newstate();
	std::u16string path = FUZZ_WriteScratch(data, size, ".txt");
	S_cParseLang parser(L);
	parser.Parse(path.c_str(), 0);
	lua_settop(L, 0);
	S_cParseLang inMemory(L);
	inMemory.ParseText(data, size, u"fuzz.txt");
	lua_settop(L, 0);
	return 0;
}
