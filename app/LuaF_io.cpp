// LuaF_io.cpp: the _Io script library: folders, whole-file loads and saves, copies, folder
// listings and the file search list.
// Application shell. Thin bindings over src/sys (s_file, s_filesearch, s_dirlist); never raise a
// Lua error. 8-bit texts are converted with the ANSI code page into 260-unit buffers; a
// missing or non-string text is an empty text. Blocks and listings handed to scripts are
// recorded in the handle set (lua/LUA_handles.h), so a pointer this library never handed out,
// or already took back, is never freed, walked or read.
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_libs.h"
#include "platform/win32/win_codepage.h"
#include "sys/dbg_console.h"
#include "sys/s_dirlist.h"
#include "sys/s_file.h"

#include <cstring>
#include <new>
#include <sys/statvfs.h>

namespace {

// g_dirAllUsers followed directly by `name`, within MAX_PATH units; false (logged) when longer.
bool AllUsersPath(const char16_t *name, char16_t *out)
{
	// No separator is put between the two parts, so one of them has to bring it. With 260 units, a
	// folder of 200 and a name of 70 do not fit; the callers then return 1 to the script and touch
	// no file.
	if (SYS_StrCatW(out, MAX_PATH, g_dirAllUsers, name))
		return true;
	S_ConsolePrintfE(u"path too long: %s%s\n", g_dirAllUsers, name);
	return false;
}

// Writes size bytes of `block` (light userdata at blockIdx, size at blockIdx + 1) to `path`.
// Only a live block this library loaded is read, and never past its end: any other light
// userdata (a listing, a freed block, another library's pointer) is refused.
int SaveBlock(lua_State *L, const char16_t *path, int blockIdx)
{
	void *block = LUA_ArgPtr(L, blockIdx);
	const double size = LUA_ArgNumber(L, blockIdx + 1, 0.0);
	// Written as !(size >= 0) so that NaN, which fails every comparison, is refused along with
	// negative sizes. The upper bound keeps the cast to unsigned defined. These refusals are not
	// logged.
	if (!block || !(size >= 0) || size > 4294967295.0)
		return 1;
	const unsigned n = (unsigned)size;
	// This is the size PushLoad recorded with the block, not anything the script claims.
	size_t have = 0;
	if (!LUA_Handles().BlockSize(block, &have)) {
		S_LOG_ERR(u"not a loaded block: %s not written\n", path);
		return 1;
	}
	// A smaller size is allowed and writes only the start: for a block of 100 bytes, 40 writes the
	// first 40 and 101 is refused.
	if (n > have) {
		S_ConsolePrintfE(u"size %u beyond the block's %u bytes: %s not written\n", n, (unsigned)have, path);
		return 1;
	}
	// 0 means written, as SaveString's test of the same call shows, so the save functions report
	// success the opposite way from the 1-or-0 functions of this library.
	return SYS_FileSaveRaw(path, block, n);
}

// Writes the string (or number as text) at idx to `path`, and logs whether it was saved (an
// information line) or not (an error line, after SYS_FileSaveRaw's own reason).
int SaveString(lua_State *L, const char16_t *path, int idx)
{
	const int t = lua_type(L, idx);
	// Checked first because lua_tolstring gives null for nil, tables and booleans. Such an
	// argument returns 1 without a log line.
	if (t != LUA_TSTRING && t != LUA_TNUMBER)
		return 1;
	size_t len = 0;
	// The length comes from Lua, so zero bytes inside the string are written too. A number is
	// turned into text in its own stack slot, which belongs to this call.
	const char *s = lua_tolstring(L, idx, &len);
	const int r = SYS_FileSaveRaw(path, s, (unsigned)len);
	if (r == 0)
		S_ConsolePrintfI(u"_Io_FileSaveString :: file saved %s (size %d)\n", path, (int)len);
	else
		S_ConsolePrintfE(u"_Io_FileSaveString :: file not saved %s (size %d)\n", path, (int)len);
	return r;
}

// Common end of both load functions: pushes the size and the block pointer. The script owns the
// block from then on and gives it back with FileClose. A failed load pushes 0 and a null pointer.
int PushLoad(lua_State *L, const char16_t *path)
{
	void *buf = nullptr;
	unsigned size = 0;
	if (SYS_FileLoad(path, &buf, &size, -1) != 0 || !buf) {
		lua_pushnumber(L, 0);
		lua_pushlightuserdata(L, nullptr);
		return 2;
	}
	// Without this record SaveBlock and FileClose would refuse the pointer, and the block could
	// not be freed by the script. The size stored here is the limit SaveBlock enforces.
	LUA_Handles().AddBlock(buf, LUA_HANDLE_BLOCK, size);
	lua_pushnumber(L, size);
	lua_pushlightuserdata(L, buf);
	return 2;
}

} // namespace

static int luaF_Io_Dir_UserInit(lua_State *L)
{
	char16_t name[MAX_PATH];
	LUA_ArgWide(L, 1, name, MAX_PATH);
	SYS_DirUserInit(name);
	return 0;
}

static int luaF_Io_Dir_Create(lua_State *L)
{
	char16_t path[MAX_PATH];
	LUA_ArgWide(L, 1, path, MAX_PATH);
	// The result is a number, and 0 counts as true in Lua, so scripts have to compare it instead
	// of testing it directly.
	lua_pushnumber(L, SYS_DirCreate(path) ? 1 : 0);
	return 1;
}

static int luaF_Io_Dir_GetUser(lua_State *L)
{
	LUA_PushWideBytes(L, g_dirUser);
	LUA_PushWideBytes(L, g_dirAllUsers);
	// GAP: no volume serial of "C:\"; the root file system's id stands in, without a label.
	struct statvfs vfs;
	// Both branches push an id and an empty label, which keeps the fixed count of four results
	// right.
	if (statvfs("/", &vfs) == 0) {
		// Cutting the id to 32 unsigned bits makes it never negative, so it cannot be mistaken for
		// the -1 of a failed statvfs.
		lua_pushnumber(L, (double)(uint32_t)vfs.f_fsid);
		lua_pushstring(L, "");
	} else {
		lua_pushnumber(L, -1);
		lua_pushstring(L, "");
	}
	return 4;
}

static int luaF_Io_Dir_GetCurrent(lua_State *L)
{
	LUA_PushAnsi(L, g_dirCurrent, MAX_PATH - 1);
	return 1;
}

static int luaF_Io_Dir_GetMain(lua_State *L)
{
	LUA_PushAnsi(L, g_dirMain, MAX_PATH - 1);
	return 1;
}

static int luaF_Io_Dir_InitCurrent(lua_State *L)
{
	char16_t sub[MAX_PATH];
	LUA_ArgWide(L, 1, sub, MAX_PATH);
	SYS_DirInitCurrent(sub);
	return 0;
}

static int luaF_Io_Dir_SetCurrent(lua_State *L)
{
	char16_t path[MAX_PATH];
	LUA_ArgWide(L, 1, path, MAX_PATH);
	SYS_DirSetCurrent(path);
	return 0;
}

static int luaF_Io_FileClose(lua_State *L)
{
	void *block = LUA_ArgPtr(L, 1);
	if (!block)
		return 0;
	// The pointer leaves the handle set before the memory is freed, so closing the same block
	// twice ends here on the second call. A listing from DirOpen is recorded under another kind
	// and belongs to DirClose.
	if (!LUA_Handles().Release(block, LUA_HANDLE_BLOCK)) { // whatever holds it lets go
		S_LOG_ERR("_Io.FileClose: not a loaded block\n");
		return 0;
	}
	SYS_FileFree(&block);
	return 0;
}

static int luaF_Io_FileGetSize(lua_State *L)
{
	char16_t path[MAX_PATH];
	LUA_ArgWide(L, 1, path, MAX_PATH);
	lua_pushnumber(L, (double)SYS_FileGetSize(path));
	return 1;
}

static int luaF_Io_FileIsPresent(lua_State *L)
{
	char16_t path[MAX_PATH];
	LUA_ArgWide(L, 1, path, MAX_PATH);
	lua_pushnumber(L, SYS_FileIsPresent(path) ? 1 : 0);
	return 1;
}

static int luaF_Io_FileLoadRaw(lua_State *L)
{
	char16_t path[MAX_PATH];
	LUA_ArgWide(L, 1, path, MAX_PATH);
	return PushLoad(L, path);
}

static int luaF_Io_FileLoadRawW(lua_State *L)
{
	char16_t path[MAX_PATH];
	// Takes the path as wide bytes instead of ANSI text, so a name outside the ANSI code page can
	// be given; the loading itself is the same.
	LUA_ArgWideBytes(L, 1, path, MAX_PATH);
	return PushLoad(L, path);
}

static int luaF_Io_FileSaveRaw(lua_State *L)
{
	char16_t path[MAX_PATH];
	LUA_ArgWide(L, 1, path, MAX_PATH);
	// The block is argument 2 and SaveBlock takes the size from argument 3.
	lua_pushnumber(L, SaveBlock(L, path, 2));
	return 1;
}

static int luaF_Io_FileSaveString(lua_State *L)
{
	char16_t path[MAX_PATH];
	LUA_ArgWide(L, 1, path, MAX_PATH);
	lua_pushnumber(L, SaveString(L, path, 2));
	return 1;
}

static int luaF_Io_FileSaveToAllUsrRawW(lua_State *L)
{
	char16_t name[MAX_PATH], path[MAX_PATH];
	LUA_ArgWideBytes(L, 1, name, MAX_PATH);
	// The path is joined first; when it is too long SaveBlock is not called, and the 1 is the same
	// value it uses for its own refusals.
	lua_pushnumber(L, AllUsersPath(name, path) ? SaveBlock(L, path, 2) : 1);
	return 1;
}

static int luaF_Io_FileSaveToAllUsrRaw(lua_State *L)
{
	char16_t name[MAX_PATH], path[MAX_PATH];
	LUA_ArgWide(L, 1, name, MAX_PATH);
	lua_pushnumber(L, AllUsersPath(name, path) ? SaveBlock(L, path, 2) : 1);
	return 1;
}

static int luaF_Io_FileSaveToAllUsrString(lua_State *L)
{
	char16_t name[MAX_PATH], path[MAX_PATH];
	LUA_ArgWide(L, 1, name, MAX_PATH);
	// Unlike the raw variants this needs no size argument, because the string carries its own
	// length.
	lua_pushnumber(L, AllUsersPath(name, path) ? SaveString(L, path, 2) : 1);
	return 1;
}

static int luaF_Io_FileSearchAddMultiFile(lua_State *L)
{
	char16_t name[MAX_PATH];
	LUA_ArgWide(L, 1, name, MAX_PATH);
	lua_pushnumber(L, g_fileSearch.AddFoundMultiFile(name) ? 1 : 0);
	return 1;
}

static int luaF_Io_FileSearchAddPath(lua_State *L)
{
	char16_t path[MAX_PATH];
	LUA_ArgWide(L, 1, path, MAX_PATH);
	lua_pushnumber(L, g_fileSearch.AddPath(path) ? 1 : 0);
	return 1;
}

static int luaF_Io_FileSearchClear(lua_State *L)
{
	lua_pushnumber(L, g_fileSearch.Clear() ? 1 : 0);
	return 1;
}

static int luaF_Io_FileSearchRemove(lua_State *L)
{
	char16_t text[MAX_PATH];
	LUA_ArgWide(L, 1, text, MAX_PATH);
	lua_pushnumber(L, g_fileSearch.RemoveMatching(text) ? 1 : 0);
	return 1;
}

static int luaF_Io_FileCompareTime(lua_State *L)
{
	char16_t a[MAX_PATH], b[MAX_PATH];
	LUA_ArgWide(L, 1, a, MAX_PATH);
	LUA_ArgWide(L, 2, b, MAX_PATH);
	// The paths are passed in reverse: the script's second file is the first operand. Undoing the
	// swap would change the results scripts receive.
	lua_pushnumber(L, SYS_FileCompareTime(b, a));
	return 1;
}

static int luaF_Io_FileCopy(lua_State *L)
{
	char16_t target[MAX_PATH], source[MAX_PATH];
	LUA_ArgWide(L, 1, target, MAX_PATH);
	LUA_ArgWide(L, 2, source, MAX_PATH);
	// Target comes before source here and in DirCopy; swapping them would make the call write over
	// the file meant to be read.
	lua_pushnumber(L, g_fileSearch.CopyFound(target, source) ? 1 : 0);
	return 1;
}

static int luaF_Io_DirCopy(lua_State *L)
{
	char16_t target[MAX_PATH], source[MAX_PATH], pattern[MAX_PATH];
	LUA_ArgWide(L, 1, target, MAX_PATH);
	LUA_ArgWide(L, 2, source, MAX_PATH);
	LUA_ArgWide(L, 3, pattern, MAX_PATH);
	const int mode = LUA_ArgInt(L, 4, 0);
	const int recurse = LUA_ArgInt(L, 5, 0);
	lua_pushnumber(L, (double)(unsigned)SYS_DirCopy(target, source, pattern, mode, recurse));
	return 1;
}

static int luaF_Io_DirOpen(lua_State *L)
{
	char16_t folder[MAX_PATH], pattern[MAX_PATH];
	LUA_ArgWide(L, 1, folder, MAX_PATH);
	LUA_ArgWide(L, 2, pattern, MAX_PATH);
	const int mode = LUA_ArgInt(L, 3, 0);
	const int recurse = LUA_ArgInt(L, 4, 0);
	// The nothrow form turns a failed allocation into the 0 and null pair below, instead of an
	// exception passing through Lua's C frames.
	SYS_filelist_s *list = new (std::nothrow) SYS_filelist_s;
	if (!list) {
		lua_pushnumber(L, 0);
		lua_pushlightuserdata(L, nullptr);
		return 2;
	}
	SYS_CFileList lister;
	lister.ListDir(folder, pattern, list, mode, recurse);
	// Sorted once before the script gets the pointer, so DirGet's positions refer to the sorted
	// order.
	SYS_CFileList::Sort(list, 1);
	// Recorded as a listing, which lets DirGet and DirClose accept it and makes FileClose refuse
	// it. It stays allocated until DirClose.
	LUA_Handles().Add(list, LUA_HANDLE_LISTING);
	lua_pushnumber(L, list->count);
	lua_pushlightuserdata(L, list);
	return 2;
}

static int luaF_Io_DirGet(lua_State *L)
{
	SYS_filelist_s *list = (SYS_filelist_s *)LUA_ArgPtr(L, 1);
	if (!list || !LUA_Handles().Has(list, LUA_HANDLE_LISTING))
		return lua_gettop(L) > 0 ? 1 : 0; // the call's own last argument
	int i = LUA_ArgInt(L, 2, 0);
	// Script positions start at 1 and are clamped to 0..count before 1 is taken off. With three
	// names, 1 gives index 0 and 9 becomes 3, index 2, so positions past the end repeat the last
	// name and a loop must stop at DirOpen's count. Position 0, or an empty listing, passes -1 to
	// GetName; a null name is pushed as empty text.
	if (i < 0)
		i = 0;
	if (i > list->count)
		i = list->count;
	const char16_t *name = SYS_CFileList::GetName(list, i - 1);
	LUA_PushAnsi(L, name ? name : u"", MAX_PATH - 1);
	return 1;
}

static int luaF_Io_DirClose(lua_State *L)
{
	SYS_filelist_s *list = (SYS_filelist_s *)LUA_ArgPtr(L, 1);
	if (!list)
		return 0;
	// Dropped from the set before anything is freed, so a second DirClose or a later DirGet with
	// this pointer is turned away without reading it.
	if (!LUA_Handles().Drop(list, LUA_HANDLE_LISTING)) {
		S_LOG_ERR("_Io.DirClose: not an open listing\n");
		return 0;
	}
	// The contents go first, since FreeList needs the structure that delete then releases; that
	// structure came from new in DirOpen.
	SYS_CFileList::FreeList(list);
	delete list;
	return 0;
}

static int luaF_Io_FileSearchFind(lua_State *L)
{
	char16_t p1[MAX_PATH], p2[MAX_PATH];
	LUA_ArgWide(L, 1, p1, MAX_PATH);
	LUA_ArgWide(L, 2, p2, MAX_PATH);
	// An empty or missing text is passed as null, so FindAll sees an absent argument and not a
	// zero-length one.
	const int n = g_fileSearch.FindAll(p1[0] ? p1 : nullptr, p2[0] ? p2 : nullptr);
	// The cast through unsigned means a negative count would reach the script as a large positive
	// number, -1 as 4294967295.
	lua_pushnumber(L, (double)(unsigned)n);
	return 1;
}

static int luaF_Io_FileSearch(lua_State *L)
{
	char16_t name[MAX_PATH];
	LUA_ArgWideBytes(L, 1, name, MAX_PATH);
	void *where = nullptr;
	unsigned size = 0;
	// Anything but FOUND_NONE counts, so 1 does not promise a file on disk; GifConvert, which
	// needs one, tests for FOUND_DISK. The place and size found are not passed on.
	lua_pushnumber(L, g_fileSearch.Find(name, &where, &size) != SYS_CFileSearch::FOUND_NONE ? 1 : 0);
	return 1;
}

static int luaF_Io_FileDeleteFromAllUsrRawW(lua_State *L)
{
	char16_t name[MAX_PATH], path[MAX_PATH];
	LUA_ArgWideBytes(L, 1, name, MAX_PATH);
	// The name is joined to g_dirAllUsers before the delete; one that is too long gives 1 and
	// nothing is deleted.
	lua_pushnumber(L, AllUsersPath(name, path) ? SYS_FileDelete(path) : 1);
	return 1;
}

// These names are what scripts call, so renaming an entry breaks them. The null pair at the end
// stops luaL_openlib's walk.
static const luaL_Reg s_ioFunctions[] = {{"Dir_UserInit", luaF_Io_Dir_UserInit},
                                         {"Dir_Create", luaF_Io_Dir_Create},
                                         {"Dir_GetUser", luaF_Io_Dir_GetUser},
                                         {"Dir_GetCurrent", luaF_Io_Dir_GetCurrent},
                                         {"Dir_GetMain", luaF_Io_Dir_GetMain},
                                         {"Dir_InitCurrent", luaF_Io_Dir_InitCurrent},
                                         {"Dir_SetCurrent", luaF_Io_Dir_SetCurrent},
                                         {"FileClose", luaF_Io_FileClose},
                                         {"FileGetSize", luaF_Io_FileGetSize},
                                         {"FileIsPresent", luaF_Io_FileIsPresent},
                                         {"FileLoadRaw", luaF_Io_FileLoadRaw},
                                         {"FileLoadRawW", luaF_Io_FileLoadRawW},
                                         {"FileSaveRaw", luaF_Io_FileSaveRaw},
                                         {"FileSaveString", luaF_Io_FileSaveString},
                                         {"FileSaveToAllUsrRawW", luaF_Io_FileSaveToAllUsrRawW},
                                         {"FileSaveToAllUsrRaw", luaF_Io_FileSaveToAllUsrRaw},
                                         {"FileSaveToAllUsrString", luaF_Io_FileSaveToAllUsrString},
                                         {"FileSearchAddMultiFile", luaF_Io_FileSearchAddMultiFile},
                                         {"FileSearchAddPath", luaF_Io_FileSearchAddPath},
                                         {"FileSearchClear", luaF_Io_FileSearchClear},
                                         {"FileSearchRemove", luaF_Io_FileSearchRemove},
                                         {"FileCompareTime", luaF_Io_FileCompareTime},
                                         {"FileCopy", luaF_Io_FileCopy},
                                         {"DirCopy", luaF_Io_DirCopy},
                                         {"DirOpen", luaF_Io_DirOpen},
                                         {"DirGet", luaF_Io_DirGet},
                                         {"DirClose", luaF_Io_DirClose},
                                         {"FileSearchFind", luaF_Io_FileSearchFind},
                                         {"FileSearch", luaF_Io_FileSearch},
                                         {"FileDeleteFromAllUsrRawW", luaF_Io_FileDeleteFromAllUsrRawW},
                                         {nullptr, nullptr}};

int luaopen_Io(lua_State *L)
{
	// luaL_openlib stores the table under the global _Io and leaves it on the stack; returning 0
	// makes Lua discard it, so no pop is needed.
	luaL_openlib(L, "_Io", s_ioFunctions, 0);
	return 0;
}
