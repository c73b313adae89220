// s_file.cpp: folders, raw file helpers and the file search list.
// Foundation library; files through the Win32 layer (platform/win32/win_file), archives
// through CMultiFile (s_multifile). Every path is built into a MAX_PATH buffer with a bound
// check, so a long name from a script fails as "not found" instead of running over.
#include "sys/s_file.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/win_file.h"
#include "platform/win32/win_folders.h"
#include "sys/dbg_console.h"

// Keeps the process-wide folder paths and provides the helpers that join paths, change folders,
// and load, save, copy and compare files. SYS_StrCatW does the joining and refuses a result that
// does not fit. SYS_DirInitMain has to run before SYS_DirInitCurrent, which appends to g_dirMain,
// and the two set-current functions keep g_dirCurrent and the process current directory in step
// when they succeed. SYS_FileCopy chains SYS_FileLoad, which gets the size and then the bytes,
// with SYS_FileSaveRaw. The load, save, copy and delete helpers return 0 for success.
char16_t g_dirMain[MAX_PATH];
char16_t g_dirCurrent[MAX_PATH];
// Ends with a backslash once SYS_DirUserInit succeeds, so a file name can be appended directly;
// g_dirAllUsers then holds the same text.
char16_t g_dirUser[MAX_PATH];
char16_t g_dirAllUsers[MAX_PATH];

// ---- UTF-16 helpers ---------------------------------------------------------------------

size_t SYS_StrLenW(const char16_t *s)
{
	// Null counts as length 0, which lets SYS_StrCatW take null parts.
	size_t n = 0;
	if (s)
		while (s[n])
			n++;
	return n;
}

// Only `a` may be `dst`: `b` and `c` are read after earlier parts have been written and would be
// overwritten.
bool SYS_StrCatW(char16_t *dst, size_t cap, const char16_t *a, const char16_t *b, const char16_t *c)
{
	const size_t la = SYS_StrLenW(a), lb = SYS_StrLenW(b), lc = SYS_StrLenW(c);
	// The 1 is the terminator, so a buffer of MAX_PATH holds MAX_PATH - 1 characters. On failure
	// `dst` is untouched.
	if (la + lb + lc + 1 > cap)
		return false;
	// `a` may be `dst` itself (appending): it stays where it is and b, c follow.
	if (la && a != dst)
		memmove(dst, a, la * sizeof(char16_t));
	if (lb)
		memmove(dst + la, b, lb * sizeof(char16_t));
	if (lc)
		memmove(dst + la + lb, c, lc * sizeof(char16_t));
	dst[la + lb + lc] = 0;
	return true;
}

static inline char16_t FoldA(char16_t c)
{
	return (c >= u'A' && c <= u'Z') ? (char16_t)(c + 32) : c;
}

// Orders by folded code unit, so '_' (0x5F) comes before any letter (folded to 0x61 and up). Only
// A to Z are folded; accented letters stay distinct by case. Neither string may be null unless
// `max` is 0.
int SYS_StrCmpIW(const char16_t *a, const char16_t *b, size_t max)
{
	for (size_t i = 0; i < max; i++) {
		const char16_t ca = FoldA(a[i]), cb = FoldA(b[i]);
		if (ca != cb)
			return ca < cb ? -1 : 1;
		if (!ca)
			return 0;
	}
	return 0;
}

// Returns a pointer into `name`, not a copy: "a/b\c.txt" gives "c.txt", and a path ending in a
// separator gives an empty string. `name` must not be null.
const char16_t *SYS_BaseName(const char16_t *name)
{
	const char16_t *base = name;
	for (const char16_t *p = name; *p; p++)
		if (*p == u'\\' || *p == u'/')
			base = p + 1;
	return base;
}

bool SYS_StrContainsW(const char16_t *s, const char16_t *sub)
{
	// Case matters here, unlike in SYS_StrCmpIW.
	const size_t n = SYS_StrLenW(sub), len = SYS_StrLenW(s);
	for (size_t i = 0; i + n <= len; i++)
		if (memcmp(s + i, sub, n * sizeof(char16_t)) == 0)
			return true;
	return false;
}

// ---- folders ----------------------------------------------------------------------------

void SYS_DirInitMain()
{
	char16_t cwd[MAX_PATH];
	const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
	// A result of MAX_PATH or more is the size that would have been needed, and `cwd` then holds
	// no usable path. The added backslash lets names be appended to g_dirMain directly.
	if (n == 0 || n >= MAX_PATH || !SYS_StrCatW(g_dirMain, MAX_PATH, cwd, u"\\")) {
		S_LOG_ERR("Cannot read the working directory\n");
		g_dirMain[0] = 0;
	}
	SYS_DirInitCurrent(u"");
}

bool SYS_DirInitCurrent(const char16_t *sub)
{
	char16_t dir[MAX_PATH];
	// Joined in a local buffer first, so a path that is too long leaves g_dirCurrent as it was.
	if (!SYS_StrCatW(dir, MAX_PATH, g_dirMain, sub ? sub : u"")) {
		S_LOG_ERR(u"Path too long: %s%s\n", g_dirMain, sub);
		return false;
	}
	memcpy(g_dirCurrent, dir, sizeof(dir));
	SYS_StrReplaceChar(g_dirCurrent, u'/', u'\\');
	// g_dirCurrent already holds the new path here, also when entering it fails and the result is
	// false.
	return SetCurrentDirectoryW(g_dirCurrent) != 0;
}

bool SYS_DirSetCurrent(const char16_t *path)
{
	if (!path || SYS_StrLenW(path) >= MAX_PATH) {
		S_LOG_ERR("Path too long\n");
		return false;
	}
	// Cannot fail after the length test above. No backslash is added, so g_dirCurrent ends as the
	// caller wrote it.
	SYS_StrCatW(g_dirCurrent, MAX_PATH, path, u"");
	SYS_StrReplaceChar(g_dirCurrent, u'/', u'\\');
	S_ConsolePrintfI(u"setcurrdir %s\n", g_dirCurrent);
	return SetCurrentDirectoryW(g_dirCurrent) != 0;
}

bool SYS_DirCreate(const char16_t *path)
{
	// A folder with more attribute bits, such as a hidden one (0x12 instead of 0x10), gets past
	// this test, but CreateDirectoryW refuses an existing name, so the result is false too.
	if (GetFileAttributesW(path) == FILE_ATTRIBUTE_DIRECTORY)
		return false;
	return CreateDirectoryW(path, nullptr) != 0;
}

bool SYS_DirUserInit(const char16_t *name)
{
	char16_t base[MAX_PATH], dir[MAX_PATH];
	if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK) {
		S_LOG_ERR("No local application-data folder\n");
		return false;
	}
	// Two joins because SYS_StrCatW takes three parts; the second appends to `dir` in place and
	// gives "base\name\".
	if (!name || !SYS_StrCatW(dir, MAX_PATH, base, u"\\", name) || !SYS_StrCatW(dir, MAX_PATH, dir, u"\\")) {
		S_LOG_ERR("User folder name too long\n");
		return false;
	}
	memcpy(g_dirUser, dir, sizeof(dir));
	memcpy(g_dirAllUsers, dir, sizeof(dir));
	if (GetFileAttributesW(g_dirUser) == INVALID_FILE_ATTRIBUTES)
		CreateDirectoryW(g_dirUser, nullptr);
	// The result is that of registering the path with the search list, not of creating the folder.
	return g_fileSearch.AddPath(g_dirUser);
}

// True means the string was not empty, not that a character was replaced.
bool SYS_StrReplaceChar(char16_t *s, char16_t from, char16_t to)
{
	if (!s || !*s)
		return false;
	for (; *s; s++)
		if (*s == from)
			*s = to;
	return true;
}

void SYS_PathCollapse(char16_t *s)
{
	if (!s)
		return;
	char16_t *w = s;
	for (const char16_t *r = s; *r;) {
		// One pass over pairs: four backslashes become two, and three also become two (a pair,
		// then a single). The write position never passes the read position, so it works in place.
		if (r[0] == u'\\' && r[1] == u'\\') {
			*w++ = u'\\';
			r += 2;
		} else {
			*w++ = *r++;
		}
	}
	*w = 0;
}

// ---- raw file helpers -------------------------------------------------------------------

int SYS_FileLoadRaw(const char16_t *path, void *buf, unsigned size, int offset)
{
	HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
	                       nullptr);
	if (f == INVALID_HANDLE_VALUE)
		return 1;
	// A negative offset skips the seek and reads from the start, as SYS_FileCopy does with -1.
	if (offset >= 0 && SetFilePointer(f, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
		SYS_FILE_LOG_AT(363, "SYS_FileLoadRaw");
		S_ConsolePrintfE(u"Cannot Set Position %d on File2 %s\n", offset, path);
		CloseHandle(f);
		return 1;
	}
	DWORD read = 0;
	// ReadFile also succeeds at the end of the file, so a shorter file returns 0 with the rest of
	// `buf` unchanged. SYS_FileLoadExact is the variant that insists on `size` bytes.
	if (!ReadFile(f, buf, size, &read, nullptr)) {
		SYS_FILE_LOG_AT(356, "SYS_FileLoadRaw");
		S_ConsolePrintfE(u"Cannot Load File %s [last erro = %d]\n", path, (int)GetLastError());
		CloseHandle(f);
		return 1;
	}
	CloseHandle(f);
	return 0;
}

int SYS_FileLoadExact(const char16_t *path, void *buf, unsigned size, unsigned offset)
{
	HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
	                       nullptr);
	if (f == INVALID_HANDLE_VALUE)
		return 1;
	// With a high part supplied, the low part is taken as unsigned, so offsets from 0x80000000 up
	// are not read as negative distances.
	LONG high = 0;
	DWORD read = 0;
	int result = 0;
	if (SetFilePointer(f, (LONG)offset, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
		S_LOG_ERR(u"Cannot Set Position %u on File2 %s\n", offset, path);
		result = 1;
	} else if (!ReadFile(f, buf, size, &read, nullptr) || read != size) {
		S_LOG_ERR(u"Cannot Load File %s [last erro = %d]\n", path, (int)GetLastError());
		result = 1;
	}
	CloseHandle(f);
	return result;
}

int SYS_FileSaveRaw(const char16_t *path, const void *buf, unsigned size)
{
	// CREATE_ALWAYS empties an existing file at once, so its old content is gone even if the write
	// then fails.
	HANDLE f = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
	                       FILE_ATTRIBUTE_NORMAL, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		SYS_FILE_LOG_AT(516, "SYS_FileSaveRaw");
		S_ConsolePrintfE(u" Cannot Open Save File %s [last erro = %d]\n", path, (int)GetLastError());
		return 1;
	}
	DWORD written = 0;
	if (!WriteFile(f, buf, size, &written, nullptr) || written != size) {
		SYS_FILE_LOG_AT(521, "SYS_FileSaveRaw");
		S_ConsolePrintfE(u" Cannot Save File %s [last erro = %d]\n", path, (int)GetLastError());
		CloseHandle(f);
		return 1;
	}
	CloseHandle(f);
	return 0;
}

int SYS_FileSaveNew(const char16_t *path, const void *buf, unsigned size)
{
	// CREATE_NEW is an exclusive creation: it fails on any name that exists, a link included
	// (one pointing nowhere too), so nothing is written through a link.
	HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		const DWORD e = GetLastError();
		// The result 2 lets the caller tell a taken name from a real failure; it is not logged.
		if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
			return 2;
		S_LOG_ERR(u"Cannot create file %s [last erro = %d]\n", path, (int)e);
		return 1;
	}
	DWORD written = 0;
	const bool ok = WriteFile(f, buf, size, &written, nullptr) && written == size;
	// Taken before CloseHandle and DeleteFileW, either of which could replace the error code.
	const DWORD e = GetLastError();
	CloseHandle(f);
	if (!ok) {
		S_LOG_ERR(u"Cannot save file %s [last erro = %d]\n", path, (int)e);
		// The partial file is this call's own, as CREATE_NEW succeeded; left behind, it would make
		// the next attempt return 2.
		DeleteFileW(path);
		return 1;
	}
	return 0;
}

unsigned SYS_FileGetSize(const char16_t *path)
{
	HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
	                       nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		SYS_FILE_LOG_AT(545, "SYS_FileGetSize");
		S_ConsolePrintfE(u" Cannot find file to load:%s\n", path);
		return 0;
	}
	DWORD size = GetFileSize(f, nullptr);
	CloseHandle(f);
	// An empty file and a failure both give 0, and SYS_FileLoad treats either as a failed load.
	return size == INVALID_FILE_SIZE ? 0 : size;
}

int SYS_FileLoad(const char16_t *path, void **buf, unsigned *size, int offset)
{
	if (!buf || !size)
		return 1;
	bool allocated = false;
	// With a null *buf the file's size is looked up and a block allocated, which the caller
	// releases with SYS_FileFree. Otherwise *buf is the caller's own buffer and *size says how
	// many bytes to read.
	if (!*buf) {
		*size = SYS_FileGetSize(path);
		if (*size == 0)
			return 1;
		*buf = malloc(*size);
		if (!*buf)
			return 1;
		allocated = true;
	}
	if (SYS_FileLoadRaw(path, *buf, *size, offset) != 0) {
		// Only a block allocated here is freed; a caller's buffer stays the caller's.
		if (allocated) {
			free(*buf);
			*buf = nullptr;
		}
		return 1;
	}
	return 0;
}

// The counterpart of the malloc in SYS_FileLoad, so pass only blocks from malloc. Clearing the
// pointer makes a second call do nothing.
bool SYS_FileFree(void **buf)
{
	if (buf && *buf) {
		free(*buf);
		*buf = nullptr;
	}
	return true;
}

int SYS_FileCopy(const char16_t *dst, const char16_t *src)
{
	void *buf = nullptr;
	unsigned size = 0;
	int result = SYS_FileLoad(src, &buf, &size, -1);
	if (result == 0)
		result = SYS_FileSaveRaw(dst, buf, size);
	// Runs before the result is checked, so the block is released on success and on failure alike.
	SYS_FileFree(&buf);
	if (result != 0) {
		SYS_FILE_LOG_AT(575, "SYS_FileCopy");
		S_ConsolePrintfE(u" SYS_FileCopy( %s,%s) \n", dst, src);
		return 1;
	}
	return 0;
}

// Tests by opening for reading, so a file that exists but cannot be opened counts as absent.
int SYS_FileIsPresent(const char16_t *path)
{
	HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
	                       nullptr);
	if (f == INVALID_HANDLE_VALUE)
		return 0;
	CloseHandle(f);
	return 1;
}

int SYS_FileDelete(const char16_t *path)
{
	return DeleteFileW(path) ? 0 : 1;
}

static bool LocalWriteTime(const char16_t *path, SYSTEMTIME *st)
{
	HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
	                       nullptr);
	if (f == INVALID_HANDLE_VALUE)
		return false;
	FILETIME write, local;
	// Each step needs the one before it; `st` is meaningful only when the result is true.
	const bool ok = GetFileTime(f, nullptr, nullptr, &write) && FileTimeToLocalFileTime(&write, &local) &&
	                FileTimeToSystemTime(&local, st);
	CloseHandle(f);
	return ok;
}

int SYS_FileCompareTime(const char16_t *a, const char16_t *b)
{
	SYSTEMTIME ta, tb;
	// -1000 lies outside the normal results -1, 0 and 1. It is negative as well, so test for it
	// before reading the sign as "older".
	if (!LocalWriteTime(a, &ta) || !LocalWriteTime(b, &tb))
		return -1000;
	// Year, month, day, hour, minute, second: the order of the text "%04d/%02d/%02d_%02d:..."
	// the times were once compared as; files equal to the second compare equal.
	const int fa[6] = {ta.wYear, ta.wMonth, ta.wDay, ta.wHour, ta.wMinute, ta.wSecond};
	const int fb[6] = {tb.wYear, tb.wMonth, tb.wDay, tb.wHour, tb.wMinute, tb.wSecond};
	// The first differing field decides, largest unit first: 2024/01/01 against 2023/12/31 gives 1
	// at the year.
	for (int i = 0; i < 6; i++)
		if (fa[i] != fb[i])
			return fa[i] < fb[i] ? -1 : 1;
	return 0;
}

bool SYS_FileOpenDialog(char16_t *file, unsigned maxChars, const char16_t *filter)
{
	// GAP: no native open-file dialog on this platform; report that nothing was chosen.
	S_ConsolePrintfI("SYS_FileOpenDialog: no file dialog on this platform\n");
	// An empty string needs one unit, hence the test of maxChars.
	if (file && maxChars)
		file[0] = 0;
	return false;
}
