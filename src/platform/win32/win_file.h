// win_file.h: the Win32 file, folder and directory-search calls the engine makes, over POSIX.
// Platform layer (win32). Paths are Windows-style UTF-16 (at most 259 units plus the NUL) and
// cross into the OS at one function, WIN_PathToLinux. Share modes, security attributes and
// overlapped I/O are accepted and ignored. Main thread use; the last error is per thread.
#pragma once

#include <cstdio>
#include <string>

#include "platform/win32/win_types.h"

// Access, share and creation values of CreateFileW.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x1
#define FILE_ATTRIBUTE_HIDDEN 0x2
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_ARCHIVE 0x20
#define FILE_ATTRIBUTE_NORMAL 0x80
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

// MoveFileExW: the new name may be an existing file, replaced in one step.
#define MOVEFILE_REPLACE_EXISTING 0x1

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// System error codes as GetLastError reports them.
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_HANDLE_EOF 38
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_DIRECTORY 267

// The last error of the calling thread, set by every call below that fails.
DWORD GetLastError();
void SetLastError(DWORD code);

// Every kernel handle of this layer is a heap object derived from this; CloseHandle deletes it.
// Other handle kinds (threads, events) derive from it too so that one CloseHandle serves all.
struct WIN_HandleObject
{
	virtual ~WIN_HandleObject() = default;
};

// The one boundary between Windows paths and the OS. `path` is UTF-16 with "\" or "/"
// separators; a leading drive ("C:") is dropped, so "C:\a\b" is "/a/b" and "a\b" is relative
// to the process current directory. When the name does not exist as spelt, each component is
// matched without regard to case, as Windows would; components that match nothing stay as
// spelt (so a new file gets the folder's real spelling and its own). False, with
// ERROR_FILENAME_EXCED_RANGE, when the path is MAX_PATH units or longer; ERROR_INVALID_PARAMETER
// for null.
bool WIN_PathToLinux(const char16_t *path, std::string &out);
// The reverse, for paths the OS gives (working directory): "/a/b" becomes "C:\a\b". False when
// the result would not fit in `cap` units with its NUL.
bool WIN_PathFromLinux(const char *linuxPath, char16_t *out, size_t cap);

// Windows wildcard match of a file name: "*" any run, "?" one unit, letters without regard to
// case; a pattern ending in ".*" also matches the name without that dot ("*.*" matches "readme").
bool WIN_WildcardMatch(const char16_t *pattern, const char16_t *name);
// Case folding used for file names (ASCII, Latin-1, Latin Extended-A pairs, Greek, Cyrillic).
char16_t WIN_FoldCase(char16_t c);

// Files. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void *security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
// Reads up to `size` bytes; TRUE with fewer at the end of the file.
BOOL ReadFile(HANDLE file, void *buf, DWORD size, DWORD *read, void *overlapped);
BOOL WriteFile(HANDLE file, const void *buf, DWORD size, DWORD *written, void *overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG *distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD *sizeHigh);
BOOL GetFileTime(HANDLE file, FILETIME *creation, FILETIME *lastAccess, FILETIME *lastWrite);
BOOL CloseHandle(HANDLE handle);

DWORD GetFileAttributesW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, void *security);
BOOL DeleteFileW(LPCWSTR path);
// Renames a file; an existing file of the new name is replaced atomically when `flags` holds
// MOVEFILE_REPLACE_EXISTING, else the call fails with ERROR_ALREADY_EXISTS. Other flags are
// ignored (no copy across file systems).
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL SetCurrentDirectoryW(LPCWSTR path);
// Windows form ("C:\..."), without a trailing "\"; the length written, or the size needed
// (with NUL) when `bufLen` is too small; 0 on failure.
DWORD GetCurrentDirectoryW(DWORD bufLen, LPWSTR buf);

BOOL FileTimeToLocalFileTime(const FILETIME *utc, FILETIME *local);
// The current UTC time in 100 ns units since 1601-01-01.
void GetSystemTimeAsFileTime(FILETIME *ft);
BOOL FileTimeToSystemTime(const FILETIME *ft, SYSTEMTIME *st);
LONG CompareFileTime(const FILETIME *a, const FILETIME *b);

// Directory search. The pattern is a folder part plus a wildcard name ("dir\*.lua"); items
// come in name order (case-folded), "." and ".." included where they match, like NTFS.
struct WIN32_FIND_DATAW
{
	DWORD dwFileAttributes;
	FILETIME ftCreationTime;
	FILETIME ftLastAccessTime;
	FILETIME ftLastWriteTime;
	DWORD nFileSizeHigh;
	DWORD nFileSizeLow;
	DWORD dwReserved0;
	DWORD dwReserved1;
	WCHAR cFileName[MAX_PATH];
	WCHAR cAlternateFileName[14];
};
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW *data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW *data);
BOOL FindClose(HANDLE find);

// A C stream over a Windows path, opened in binary with `mode` ("rb", "wb"); null on failure.
// For readers that decode text themselves. Only a regular file opens (WIN_OpenRegular).
FILE *WIN_wfopen(const char16_t *path, const char *mode);

// open(2) of a Linux path (`flags`, `mode`) that only a regular file passes: a FIFO, a device, a
// socket or a folder is refused before anything can wait on it or read it without end (the open
// itself does not wait; the descriptor waits as usual once the file is known to be regular), with
// a log line naming it. -1 on failure (errno set; EINVAL for a refused kind, EISDIR for a folder).
// CreateFileW and WIN_wfopen go through it; so does every reader of whole files.
int WIN_OpenRegular(const char *linuxPath, int flags, unsigned mode = 0644);
// The same for a C stream (`mode` as fopen's).
FILE *WIN_FopenRegular(const char *linuxPath, const char *mode);
