// LUA_globals.h: calls of named script functions and helpers that fill script tables.
// Script host. Every call into a script is protected (lua_pcall) and a failure is logged; the
// engine goes on. Main thread only.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

// Bounded printf into a 2048-byte buffer (always terminated).
int S_sprintf2048(char *buf, const char *fmt, ...);

// t[key] = value on the table at the top of the stack (raw assignment: engine-made tables have
// no metatables). Bool stores 1 or 0; UInt 0..4294967295; Float the float widened; String a
// NUL-terminated text (null stores nil); LString `len` bytes.
void LUA_SetFieldBool(lua_State *L, const char *key, bool value);
void LUA_SetFieldUInt(lua_State *L, const char *key, uint32_t value);
void LUA_SetFieldInt(lua_State *L, const char *key, int32_t value);
void LUA_SetFieldFloat(lua_State *L, const char *key, float value);
void LUA_SetFieldString(lua_State *L, const char *key, const char *value);
void LUA_SetFieldLString(lua_State *L, const char *key, const char *value, size_t len);

// How a call of a named global function that must answer a number went.
enum LUA_call_e
{
	LUA_CALL_OK,         // called; *result is its number
	LUA_CALL_MISSING,    // the global is not a function (no state or no name too): nothing called
	LUA_CALL_FAILED,     // the call raised (logged by LUA_ProtectedCall)
	LUA_CALL_NOT_NUMBER, // it answered something else than a number
};

// The first half of LUA_CallNumber: room for `slots` values, then the global `name` pushed; true
// when it is a function, else false with the stack as it was.
bool LUA_PushGlobalFunction(lua_State *L, const char *name, int slots);
// The second half: calls the function under its `nargs` arguments, takes one number into
// *result and restores the stack to `top`.
LUA_call_e LUA_FinishNumberCall(lua_State *L, const char *name, int top, int nargs, double *result);

// Calls the global `name` of L with the arguments `pushArgs(L)` pushes (it returns how many; it
// runs only when the function exists and may push up to 16), protected, wanting one number.
// *result is the number on LUA_CALL_OK, else 0. The stack is restored. The call logs only a
// raised error; each caller logs a missing function and a wrong answer in its own words.
//   double n;
//   if (LUA_CallNumber(L, f, &n, [&](lua_State *L) { lua_pushnumber(L, id); return 1; }) == LUA_CALL_MISSING)
template <class PushArgs> LUA_call_e LUA_CallNumber(lua_State *L, const char *name, double *result, PushArgs pushArgs)
{
	*result = 0;
	const int top = L ? lua_gettop(L) : 0;
	if (!LUA_PushGlobalFunction(L, name, 16 + 2))
		return LUA_CALL_MISSING;
	const int nargs = pushArgs(L);
	return LUA_FinishNumberCall(L, name, top, nargs, result);
}

// Calls the global `name` of the current state with the number `value`; its number result as a
// float. 0 (logged "Function:%s must return a number") for another result, 0 (logged unless
// `quiet`, "Function:%s not defined in configuration file") when it is not a function, 0 when it
// fails (logged). The stack is restored.
float luacall_OneArg(const char *name, int value, int quiet);
// Calls the global "Cmn_ExecuteString" of L with `text`; logged when it is missing or fails.
// True.
bool luacall_ExecuteString(lua_State *L, const char *text);
// The same on the current state (the console's command hook). True.
bool luacall_ExecuteStringCurrent(const char *text);

// The global "_LibraryRegister"(names): opens each library named in the string (separated by
// space, comma, double quote, tab or newline) in the calling state. Nothing without a string.
// No results.
int LUA_LibraryRegister(lua_State *L);

// One engine library as "_LibraryRegister" names it: its opener, run protected with `arg` (the
// library name Lua's own openers take) or no argument.
struct LUA_library_s
{
	const char *name;
	lua_CFunction opener;
	const char *arg;
};
// Installs the table "_LibraryRegister" and LUA_OpenEngineLibrary look names up in (first match,
// without regard to case). The script host knows no library itself: the shell installs its table
// (APP_InstallLibraries) before the first state opens. The table must outlive every state.
void LUA_SetLibraryTable(const LUA_library_s *table, int count);
// The installed table and its entry count (null and 0 before one is installed).
const LUA_library_s *LUA_GetLibraryTable(int *count);
