// LUA_globals.cpp: named script calls, table fillers and "_LibraryRegister" over the library
// table the shell installs.
// Script host. Openers run as protected Lua calls: Lua's own may raise on memory errors and
// luaL_openlib raises when a global of the library's name is not a table.
#include "lua/LUA_globals.h"

#include "lua/LUA_args.h"
#include "lua/LUA_state.h"
#include "sys/dbg_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Calls of a named global run in two halves, LUA_PushGlobalFunction and LUA_FinishNumberCall, with
// the arguments pushed in between; the stack height taken before the first half is what the second
// restores. The field setters write into a table that must already be on top of the stack. Library
// names are split from one string and looked up in a file-wide table, so it has to be installed
// first: until then only "Common" resolves.
int S_sprintf2048(char *buf, const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const int n = vsnprintf(buf, 2048, fmt, args);
	va_end(args);
	return n;
}

void LUA_SetFieldBool(lua_State *L, const char *key, bool value)
{
	lua_pushstring(L, key);
	// Stored as a number, and 0 counts as true in a Lua condition, so a script has to compare the
	// field with 0.
	lua_pushnumber(L, value ? 1 : 0);
	// Key and value lie above the table, which puts it at -3; lua_rawset pops both, leaving the
	// table on top for the next setter.
	lua_rawset(L, -3);
}

void LUA_SetFieldUInt(lua_State *L, const char *key, uint32_t value)
{
	lua_pushstring(L, key);
	lua_pushnumber(L, (lua_Number)value);
	lua_rawset(L, -3);
}

void LUA_SetFieldInt(lua_State *L, const char *key, int32_t value)
{
	lua_pushstring(L, key);
	lua_pushnumber(L, (lua_Number)value);
	lua_rawset(L, -3);
}

void LUA_SetFieldFloat(lua_State *L, const char *key, float value)
{
	lua_pushstring(L, key);
	lua_pushnumber(L, (lua_Number)value);
	lua_rawset(L, -3);
}

void LUA_SetFieldString(lua_State *L, const char *key, const char *value)
{
	lua_pushstring(L, key);
	// Storing nil leaves the key absent and removes a value it already had.
	if (value)
		lua_pushstring(L, value);
	else
		lua_pushnil(L);
	lua_rawset(L, -3);
}

void LUA_SetFieldLString(lua_State *L, const char *key, const char *value, size_t len)
{
	lua_pushstring(L, key);
	lua_pushlstring(L, value ? value : "", value ? len : 0);
	lua_rawset(L, -3);
}

bool LUA_PushGlobalFunction(lua_State *L, const char *name, int slots)
{
	// Lua's push functions do not grow the stack themselves, so room for the function and its
	// arguments is reserved here, before anything is pushed.
	if (!L || !name || !name[0] || !lua_checkstack(L, slots))
		return false;
	const int top = lua_gettop(L);
	if (LUA_GetGlobal(L, name) == LUA_TFUNCTION)
		return true;
	lua_settop(L, top);
	return false;
}

LUA_call_e LUA_FinishNumberCall(lua_State *L, const char *name, int top, int nargs, double *result)
{
	LUA_call_e status = LUA_CALL_FAILED;
	*result = 0;
	if (LUA_ProtectedCall(L, nargs, 1, name) == 0) {
		// Stricter than the argument readers: a numeric string such as "5" is LUA_CALL_NOT_NUMBER.
		status = lua_type(L, -1) == LUA_TNUMBER ? LUA_CALL_OK : LUA_CALL_NOT_NUMBER;
		if (status == LUA_CALL_OK)
			*result = lua_tonumber(L, -1);
	}
	// `top` was taken below the function, so this drops the result or whatever a failed call left.
	lua_settop(L, top);
	return status;
}

float luacall_OneArg(const char *name, int value, int quiet)
{
	double result = 0;
	const LUA_call_e status = LUA_CallNumber(LUA_GetState(), name, &result, [&](lua_State *L) {
		lua_pushnumber(L, value);
		return 1;
	});
	// A null name or state also ends as LUA_CALL_MISSING; both are kept out of the log, which
	// needs a name to print.
	if (status == LUA_CALL_MISSING && !quiet && name && LUA_GetState())
		S_LOG_ERR_AT(19, "luacall_OneArg", "LUA_globals", "Function:%s not defined in configuration file", name);
	else if (status == LUA_CALL_NOT_NUMBER)
		S_LOG_ERR_AT(27, "luacall_OneArg", "LUA_globals", "Function:%s must return a number", name);
	return LUA_NumberToFloat(result);
}

bool luacall_ExecuteString(lua_State *L, const char *text)
{
	if (!L)
		return true;
	const int top = lua_gettop(L);
	if (LUA_GetGlobal(L, "Cmn_ExecuteString") == LUA_TFUNCTION) {
		lua_pushstring(L, text ? text : "");
		LUA_ProtectedCall(L, 1, 0, "Cmn_ExecuteString");
	} else {
		S_ConsolePrintfE("function %s not defined in configuration file\n", "Cmn_ExecuteString");
	}
	lua_settop(L, top);
	return true;
}

bool luacall_ExecuteStringCurrent(const char *text)
{
	return luacall_ExecuteString(LUA_GetState(), text);
}

static const LUA_library_s *s_libraries = nullptr;
static int s_libraryCount = 0;

void LUA_SetLibraryTable(const LUA_library_s *table, int count)
{
	s_libraries = table;
	// A null table forces the count to 0, so the lookup loop never indexes it.
	s_libraryCount = table ? count : 0;
}

const LUA_library_s *LUA_GetLibraryTable(int *count)
{
	if (count)
		*count = s_libraryCount;
	return s_libraries;
}

void LUA_OpenEngineLibrary(lua_State *L, const char *name)
{
	if (!L || !name)
		return;
	// Tested before the table, so an entry of this name there would never be reached.
	if (strcasecmp(name, "Common") == 0) {
		LUA_DoFile(L, "common\\cmn.lua", 0);
		return;
	}
	for (int i = 0; i < s_libraryCount; i++) {
		const LUA_library_s &lib = s_libraries[i];
		if (strcasecmp(name, lib.name) != 0)
			continue;
		const int top = lua_gettop(L);
		lua_pushcfunction(L, lib.opener);
		int nargs = 0;
		if (lib.arg) {
			lua_pushstring(L, lib.arg);
			nargs = 1;
		}
		if (lua_pcall(L, nargs, 0, 0) != 0)
			S_ConsolePrintfE("_LibraryRegister %s: %s\n", lib.name, LUA_ErrorText(L, -1));
		// Drops the error message a failed opener leaves; LUA_ErrorText has to read it before
		// this.
		lua_settop(L, top);
		return;
	}
}

int LUA_LibraryRegister(lua_State *L)
{
	size_t len = 0;
	const char *names = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &len) : nullptr;
	if (!names)
		return 0;
	static const char delimiters[] = " ,\"\t\n";
	size_t i = 0;
	while (i < len) {
		// strchr also finds the terminating zero of `delimiters`, so a NUL in the names needs its
		// own test.
		while (i < len && strchr(delimiters, names[i]) && names[i])
			i++;
		const size_t start = i;
		while (i < len && names[i] && !strchr(delimiters, names[i]))
			i++;
		if (i == start) {
			i++; // a NUL inside the string: skip it
			continue;
		}
		char token[64];
		// Names of up to 63 characters fit with their terminator; a longer one is passed over
		// without a log line.
		if (i - start < sizeof(token)) {
			memcpy(token, names + start, i - start);
			token[i - start] = 0;
			LUA_OpenEngineLibrary(L, token);
		}
	}
	return 0;
}
