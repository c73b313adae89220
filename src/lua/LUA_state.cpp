// LUA_state.cpp: the state stack, running script files and main(), memory records.
// Script host. Files on disk are read through the file layer (one path boundary) and loaded
// with luaL_loadbuffer, so Windows-style paths work; chunk names are "@path" as loadfile
// gives them. No C++ object with a destructor is alive across a call into Lua.
#include "lua/LUA_state.h"

#include "base/T_memalloc.h"
#include "base/T_ptrmap.h"
#include "base/T_string.h"
#include "lua/LUA_args.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_libs.h"
#include "platform/win32/win_codepage.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

// The state stack (current state last) and, per entry, how many engine calls into it are in
// progress. Both change together.
static TCArray<lua_State *> s_states;
static TCArray<int> s_running;
static uint8_t s_debug = 0;
// Engine runs of script code (files, main(), protected calls) in progress, across all states.
// Each new state starts Lua's own C-call count afresh, so only this bounds the C stack when
// scripts nest states or re-enter the engine.
static int s_nesting = 0;
// The memory records by block address: a flat hash table, so recording, finding and dropping one
// block costs about one cache line however many blocks scripts hold (tens of thousands of
// matrices are usual).
static TCPtrMap<LUA_state_mem_s> s_memRecords;

// Registry key under which each state keeps its own pointer, so a coroutine finds its state.
static char s_mainStateKey;

static int StateSlot(lua_State *main)
{
	for (int i = s_states.Count() - 1; i >= 0; i--)
		if (s_states[i] == main)
			return i;
	return -1;
}

lua_State *LUA_MainState(lua_State *L)
{
	if (!L)
		return nullptr;
	// The current state itself, the usual case, needs no registry read.
	if (s_states.Count() && s_states[s_states.Count() - 1] == L)
		return L;
	lua_pushlightuserdata(L, &s_mainStateKey);
	lua_rawget(L, LUA_REGISTRYINDEX);
	lua_State *main = (lua_State *)lua_touserdata(L, -1);
	lua_pop(L, 1);
	return main;
}

static int LuaPanic(lua_State *L)
{
	S_ConsolePrintfE("PANIC: unprotected error in call to Lua API (%s)\n", LUA_ErrorText(L, -1));
	return 0;
}

bool LUA_IsDebug()
{
	return s_debug != 0;
}

bool LUA_Open(uint8_t debug)
{
	if (s_states.Count() >= LUA_NESTING_LIMIT) {
		S_LOG_ERR("LUA_Open: %d states open; no further state\n", s_states.Count());
		return false;
	}
	s_debug = debug;
	lua_State *L = luaL_newstate();
	if (!L) {
		S_ConsolePrintfE("LUA_Open initialization error\n");
		return false;
	}
	lua_atpanic(L, LuaPanic);
	s_states.Add(L);
	s_running.Add(0);

	lua_pushlightuserdata(L, &s_mainStateKey);
	lua_pushlightuserdata(L, L);
	lua_rawset(L, LUA_REGISTRYINDEX);

	// The openers are called as Lua functions (they may raise on memory errors); nothing they
	// push stays behind.
	lua_pushcfunction(L, luaopen_base);
	lua_pushstring(L, "");
	if (lua_pcall(L, 1, 0, 0) != 0) {
		S_ConsolePrintfE("LUA_Open base library: %s\n", LUA_ErrorText(L, -1));
		lua_pop(L, 1);
	}
	lua_register(L, "_LibraryRegister", LUA_LibraryRegister);
	lua_settop(L, 0);

	S_ConsolePrintfI("LUA INFO: Open Lua state no.%d \n", s_states.Count());
	if (s_debug)
		S_ConsolePrintfI("LUA IN DEBUGMODE\n");
	return true;
}

lua_State *LUA_GetState()
{
	return s_states.Count() ? s_states[s_states.Count() - 1] : nullptr;
}

int LUA_StateCount()
{
	return s_states.Count();
}

int LUA_CloseCurrent()
{
	const int n = s_states.Count();
	if (n == 0)
		return 0;
	if (s_running[n - 1] > 0) {
		// Closing a state under its own running script would pull the stack from under it.
		S_LOG_ERR("Lua state no.%d is running; not closed\n", n);
		return 1;
	}
	lua_State *L = s_states[n - 1];
	LUA_StateMemFreeAll(L);
	lua_close(L);
	s_states.m_count--;
	s_running.m_count--;
	return 0;
}

int LUA_CloseAll()
{
	while (s_states.Count() > 0) {
		if (LUA_CloseCurrent() != 0)
			break;
	}
	return 0;
}

void LUA_Close(lua_State *L)
{
	if (L)
		lua_close(L);
}

const char *LUA_ErrorText(lua_State *L, int idx)
{
	const char *text =
	    lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER ? lua_tostring(L, idx) : nullptr;
	return text ? text : "(error object is not a string)";
}

// The lookup runs as a Lua function: a metamethod on the globals may raise.
static int GetGlobalField(lua_State *L)
{
	lua_getfield(L, LUA_GLOBALSINDEX, (const char *)lua_touserdata(L, 1));
	return 1;
}

int LUA_GetGlobal(lua_State *L, const char *name)
{
	lua_pushcfunction(L, GetGlobalField);
	lua_pushlightuserdata(L, (void *)name);
	if (lua_pcall(L, 1, 1, 0) != 0) {
		lua_pop(L, 1);
		lua_pushnil(L);
	}
	return lua_type(L, -1);
}

// False (logged) when another nested run would pass the bound.
static bool EnterRun(const char *what)
{
	if (s_nesting >= LUA_NESTING_LIMIT) {
		S_LOG_ERR("%s: %d script runs nested; not run\n", what ? what : "script call", s_nesting);
		return false;
	}
	s_nesting++;
	return true;
}

static char s_lastRunError[1024];

static void RecordError(const char *text)
{
	snprintf(s_lastRunError, sizeof s_lastRunError, "%s", text ? text : "(error without a message)");
}

const char *LUA_LastRunError()
{
	return s_lastRunError[0] ? s_lastRunError : nullptr;
}

int LUA_ProtectedCall(lua_State *L, int nargs, int nresults, const char *what)
{
	if (!EnterRun(what)) {
		lua_pop(L, nargs + 1);
		return LUA_ERRRUN;
	}
	const int slot = StateSlot(LUA_MainState(L));
	if (slot >= 0)
		s_running[slot]++;
	const int rc = lua_pcall(L, nargs, nresults, 0);
	s_nesting--;
	// The stack may have changed while the script ran (nested states opened or closed).
	const int after = StateSlot(LUA_MainState(L));
	if (after >= 0)
		s_running[after]--;
	if (rc != 0) {
		if (what)
			S_ConsolePrintfE("%s: %s\n", what, LUA_ErrorText(L, -1));
		RecordError(LUA_ErrorText(L, -1));
		lua_pop(L, 1);
	}
	return rc;
}

void LUA_WriteLastError(const char *text)
{
	char buf[2048];
	S_sprintf2048(buf, " %s", text ? text : "");
	char16_t path[MAX_PATH];
	if (!SYS_StrCatW(path, MAX_PATH, g_dirMain, u"_lasterror.err"))
		return;
	SYS_FileSaveRaw(path, buf, (unsigned)strlen(buf));
}

// A failed file run. Debug mode: logged, and without keepRunning the error file is written and
// the process ends, failing, with the error on the standard error stream. Leaves the stack
// without the message. Returns 0.
static int FileFailed(lua_State *L, const char *name, int keepRunning)
{
	RecordError(LUA_ErrorText(L, -1));
	if (s_debug) {
		S_ConsolePrintfE("\n-=DoFILE %s ERROR=-\n\t\t%s\n\n", name, LUA_ErrorText(L, -1));
		if (!keepRunning) {
			LUA_WriteLastError(LUA_ErrorText(L, -1));
			fprintf(stderr, "%s\n", LUA_ErrorText(L, -1));
			exit(1);
		}
	}
	lua_pop(L, 1);
	return 0;
}

// Loads `size` bytes as a chunk and runs it; the error message stays on top on failure.
static int RunBuffer(lua_State *L, const char *bytes, unsigned size, const char *chunkName)
{
	// loadfile skips a first line starting with '#'; keep its newline so line numbers hold.
	unsigned skip = 0;
	if (size > 0 && bytes[0] == '#') {
		while (skip < size && bytes[skip] != '\n')
			skip++;
	}
	int rc = luaL_loadbuffer(L, bytes + skip, size - skip, chunkName);
	if (rc == 0) {
		const int slot = StateSlot(LUA_MainState(L));
		if (slot >= 0)
			s_running[slot]++;
		rc = lua_pcall(L, 0, 0, 0);
		const int after = StateSlot(LUA_MainState(L));
		if (after >= 0)
			s_running[after]--;
	}
	return rc;
}

static int DoFile(lua_State *L, const char *name, int keepRunning);

int LUA_DoFile(lua_State *L, const char *name, int keepRunning)
{
	if (!L || !name)
		return 1;
	s_lastRunError[0] = 0;
	if (!EnterRun(name))
		return 0;
	const int r = DoFile(L, name, keepRunning);
	s_nesting--;
	if (r == 1) // (a script run inside it may have failed and been handled)
		s_lastRunError[0] = 0;
	return r;
}

static int DoFile(lua_State *L, const char *name, int keepRunning)
{
	char16_t wname[MAX_PATH];
	const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, wname, MAX_PATH);
	if (n <= 0)
		return 1;
	wname[MAX_PATH - 1] = 0;

	void *where = nullptr;
	unsigned size = 0;
	const int found = g_fileSearch.Find(wname, &where, &size);
	const int top = lua_gettop(L);
	if (found == SYS_CFileSearch::FOUND_ARCHIVE) {
		void *buf = nullptr;
		int rc;
		if (!((CMultiFile *)where)->Load(wname, &buf, &size)) {
			lua_pushstring(L, "cannot read the archive entry");
			rc = LUA_ERRFILE;
		} else {
			rc = RunBuffer(L, (const char *)buf, size, name);
		}
		SYS_FileFree(&buf);
		if (rc == 0) {
			lua_settop(L, top);
			return 1;
		}
		// Logged in every mode; unlike a file on disk, a failing archive script never ends the
		// process, debug mode or not.
		RecordError(LUA_ErrorText(L, -1));
		S_ConsolePrintfE("lua_dobuffer filename:%s :%s\n", name, LUA_ErrorText(L, -1));
		S_ConsolePrintfE(u"lua_dobuffer filename:%s\n", wname);
		lua_settop(L, top);
		return 0;
	}
	if (found != SYS_CFileSearch::FOUND_DISK)
		return 1;

	// The found path lives in the search list's buffer until the next Find: copy it first.
	char16_t wpath[MAX_PATH];
	if (!SYS_StrCatW(wpath, MAX_PATH, (const char16_t *)where, u""))
		return 1;
	char chunkName[MAX_PATH * 4 + 2];
	chunkName[0] = '@';
	if (WideCharToMultiByte(CP_ACP, 0, wpath, -1, chunkName + 1, (int)sizeof(chunkName) - 1, nullptr,
	                        nullptr) <= 0)
		chunkName[1] = 0;

	void *buf = nullptr;
	unsigned fileSize = 0;
	int rc;
	if (SYS_FileLoad(wpath, &buf, &fileSize, -1) != 0) {
		// An empty file is a valid (empty) chunk; any other load failure is an error.
		if (SYS_FileIsPresent(wpath) && SYS_FileGetSize(wpath) == 0) {
			rc = RunBuffer(L, "", 0, chunkName);
		} else {
			lua_pushfstring(L, "cannot read %s", chunkName + 1);
			rc = LUA_ERRFILE;
		}
	} else {
		rc = RunBuffer(L, (const char *)buf, fileSize, chunkName);
	}
	SYS_FileFree(&buf);
	if (rc == 0) {
		lua_settop(L, top);
		return 1;
	}
	FileFailed(L, name, keepRunning);
	lua_settop(L, top);
	return 0;
}

static int CallMain(lua_State *L);

int LUA_CallMain(lua_State *L)
{
	if (!L)
		return 0;
	s_lastRunError[0] = 0;
	if (!EnterRun("CALL main()"))
		return 1;
	const int r = CallMain(L);
	s_nesting--;
	return r;
}

static int CallMain(lua_State *L)
{
	const int top = lua_gettop(L);
	if (LUA_GetGlobal(L, "main") != LUA_TFUNCTION) {
		lua_settop(L, top);
		S_ConsolePrintfE("function main() not defined\n");
		RecordError("function main() not defined");
		return 1;
	}
	int result = 0;
	if (s_debug) {
		// _ERRORMESSAGE is the message handler only when it can be called.
		if (LUA_GetGlobal(L, "_ERRORMESSAGE") != LUA_TFUNCTION) {
			lua_pop(L, 1);
			lua_pushnil(L);
		}
		lua_insert(L, -2); // handler below main
		const int handler = lua_isnil(L, -2) ? 0 : lua_gettop(L) - 1;
		const int slot = StateSlot(LUA_MainState(L));
		if (slot >= 0)
			s_running[slot]++;
		const int rc = lua_pcall(L, 0, 1, handler);
		const int after = StateSlot(LUA_MainState(L));
		if (after >= 0)
			s_running[after]--;
		if (rc != 0) {
			S_ConsolePrintfE("CALL main()\t%s\n", LUA_ErrorText(L, -1));
			RecordError(LUA_ErrorText(L, -1));
			LUA_WriteLastError(LUA_ErrorText(L, -1));
			result = 1;
		} else {
			s_lastRunError[0] = 0;
		}
	} else if (LUA_ProtectedCall(L, 0, 1, "CALL main()") != 0) {
		result = 1;
	} else if (lua_type(L, -1) == LUA_TNUMBER) {
		result = LUA_NumberToInt(lua_tonumber(L, -1));
		s_lastRunError[0] = 0; // (failures inside main's run were handled there)
	} else {
		S_ConsolePrintfI("function main(); noret  \n");
		s_lastRunError[0] = 0;
	}
	lua_settop(L, top);
	return result;
}

void *LUA_StateMemAlloc(int size, lua_State *owner)
{
	void *p = g_memWork.Malloc(size);
	if (p)
		LUA_StateMemAdd(p, owner, LUA_MEM_WORK);
	return p;
}

void LUA_StateMemAdd(void *block, lua_State *owner, int kind)
{
	s_memRecords.Set(block, LUA_state_mem_s{owner, kind}, false); // a block already recorded keeps its record
}

static void (*s_memFreeHook)(void *block);

void LUA_StateMemSetFreeHook(void (*hook)(void *block))
{
	s_memFreeHook = hook;
}

// Frees a block by its kind; false for a kind that is not freed here.
static bool FreeByKind(void *block, int kind)
{
	if (s_memFreeHook && (kind == LUA_MEM_WORK || kind == LUA_MEM_HEAP || kind == LUA_MEM_HEAP2))
		s_memFreeHook(block);
	switch (kind) {
	case LUA_MEM_WORK:
		g_memWork.Free(block);
		return true;
	case LUA_MEM_HEAP:
	case LUA_MEM_HEAP2:
		delete[](char *) block;
		return true;
	default:
		return false;
	}
}

int LUA_StateMemFree(void *block)
{
	LUA_state_mem_s rec;
	if (!s_memRecords.Erase(block, &rec)) // before the hook runs, so the block is no longer recorded when it looks
		return 0;
	FreeByKind(block, rec.kind);
	return 1;
}

int LUA_StateMemFreeAll(lua_State *owner)
{
	// From the highest address down, as the record's order runs; the blocks are listed first so
	// that whatever the free hook does leaves the walk intact.
	std::vector<void *> blocks;
	s_memRecords.ForEach([&](const void *block, const LUA_state_mem_s &rec) {
		if (rec.owner == owner)
			blocks.push_back(const_cast<void *>(block));
	});
	std::sort(blocks.begin(), blocks.end(), std::greater<void *>());
	for (void *block : blocks) {
		const LUA_state_mem_s *rec = s_memRecords.Find(block);
		if (!rec || rec->owner != owner)
			continue;
		const int kind = rec->kind;
		s_memRecords.Erase(block);
		if (kind != LUA_MEM_WORK && kind != LUA_MEM_HEAP && kind != LUA_MEM_HEAP2)
			S_LOG_ERR_AT(116, "LUA_StateMemFreeAll", "LUA_state", "mem???\n");
		else
			FreeByKind(block, kind);
	}
	return 0;
}

void LUA_StateMemPrefetch(const void *block)
{
	s_memRecords.Prefetch(block);
	g_memWork.Prefetch(block);
}

int LUA_StateMemCount(lua_State *owner)
{
	if (!owner)
		return (int)s_memRecords.Count();
	int n = 0;
	s_memRecords.ForEach([&](const void *, const LUA_state_mem_s &rec) {
		if (rec.owner == owner)
			n++;
	});
	return n;
}
