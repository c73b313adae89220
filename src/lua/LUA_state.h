// LUA_state.h: the stack of Lua states the engine opens, running script files and main(),
// and the records of memory blocks handed to a state.
// Script host. Lua 5.1 (C build: errors longjmp), so every call into a script is protected.
// Scripts are found through the file search list (sys/s_file), on disk or in an archive.
// Main thread only.
#pragma once

#include <lua.hpp>

#include <cstdint>

// Memory handed to a state. Kinds: 0 a block of g_memWork; 1 and 2 a heap block of `new char[]`
// (freed with delete[]); any other kind is only recorded, never freed here.
struct LUA_state_mem_s
{
	lua_State *owner;
	int32_t kind;
};

enum
{
	LUA_MEM_WORK = 0,
	LUA_MEM_HEAP = 1,
	LUA_MEM_HEAP2 = 2
};

// The deepest nesting of script runs through the engine (LUA_DoFile, LUA_CallMain,
// LUA_ProtectedCall, across all states) and the most states open at once, well inside the C
// stack: a deeper run is refused (logged; its failure value), as is a further state.
#define LUA_NESTING_LIMIT 200

// Sets the process-wide debug flag to `debug`, opens a state with the base library and the
// global "_LibraryRegister", pushes it (it becomes the current state). False, logged, when Lua
// gives no state, or LUA_NESTING_LIMIT states are open.
bool LUA_Open(uint8_t debug);
// The current (top) state, or null.
lua_State *LUA_GetState();
// Number of open states.
int LUA_StateCount();
// The state a thread (coroutine) of an engine state belongs to; the state itself for a main
// state; null for a state the engine did not open.
lua_State *LUA_MainState(lua_State *L);
// Frees the top state's memory records, closes it and pops it; nothing with an empty stack (0).
// A state that is still running a call the engine made into it is not closed: logged, 1.
int LUA_CloseCurrent();
// Closes states until the stack is empty (a running one stops the walk). 0.
int LUA_CloseAll();
// lua_close of the given state, nothing else.
void LUA_Close(lua_State *L);
// The process-wide debug flag (the last LUA_Open's).
bool LUA_IsDebug();

// Finds `name` through the file search list and runs it in L. 1 when it ran, or when it exists
// nowhere (nothing logged); 0 when it failed to load or run. Debug mode logs the error and,
// without keepRunning, writes the last-error file, prints the error on the standard error
// stream and ends the process with exit code 1.
// A script in an archive that fails is handled like one on disk, and is always logged.
int LUA_DoFile(lua_State *L, const char *name, int keepRunning);
// Calls the global main(). Normal mode: its number result truncated (0 when it returns no
// number, logged); debug mode: 0 on success. A failure is logged and gives 1 (debug mode also
// writes the last-error file), and so does a missing main. The stack is restored.
int LUA_CallMain(lua_State *L);
// The error message of the last LUA_DoFile or LUA_CallMain that failed (a script that did not
// load or raised, a missing main), or null when the last one did not fail. Each call clears it.
const char *LUA_LastRunError();
// Writes " " + text to g_dirMain + "_lasterror.err", replacing the file.
void LUA_WriteLastError(const char *text);

// lua_pcall that counts the state as running while it runs (LUA_CloseCurrent refuses it then)
// and logs a failure as "`what`: message". Returns lua_pcall's code; on failure the error is
// popped, so the stack holds nresults values only on success.
int LUA_ProtectedCall(lua_State *L, int nargs, int nresults, const char *what);
// Pushes the global `name` of L (nil when it is missing or when looking it up raises, as a
// strict-mode __index on the globals does) and returns its type. Never raises.
int LUA_GetGlobal(lua_State *L, const char *name);
// The error message on top as text ("(error object is not a string)" for other values).
const char *LUA_ErrorText(lua_State *L, int idx);

// Memory records. Alloc: `size` bytes of g_memWork recorded as kind 0 for `owner` (null when the
// pool gives none). Add: records a block allocated elsewhere. Free: frees one recorded block by
// its kind and drops the record: 1, or 0 when it is not recorded. FreeAll: every block of
// `owner`, others kept; unknown kinds are dropped unfreed with "mem???\n" logged. 0.
void *LUA_StateMemAlloc(int size, lua_State *owner);
void LUA_StateMemAdd(void *block, lua_State *owner, int kind);
int LUA_StateMemFree(void *block);
int LUA_StateMemFreeAll(lua_State *owner);
// Starts loading the record of `block` and its pool record, for a LUA_StateMemFree or a
// LUA_StateMemAdd of it a little later (their look-ups then overlap with other work).
void LUA_StateMemPrefetch(const void *block);
// Records held for `owner` (all records for null).
int LUA_StateMemCount(lua_State *owner);
// One observer told of every recorded block just before it is freed (by Free or FreeAll), so
// that tables pointing at blocks can drop them. Null removes it.
void LUA_StateMemSetFreeHook(void (*hook)(void *block));

// The opener behind "_LibraryRegister": opens one library by name (case-insensitive) in L;
// unknown names do nothing. Each opener runs protected; a failing one is logged.
void LUA_OpenEngineLibrary(lua_State *L, const char *name);
