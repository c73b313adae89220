// s_file.h: the system's folders and the raw file helpers (the file search list, which reads
// archives, is in s_filesearch.h, included at the end for older callers).
// Foundation library. Paths are UTF-16, Windows-style, at most 259 units plus the NUL; a
// longer path built from a caller's name fails cleanly. File helpers return 0 for success and
// 1 for an error. Main thread only: the folders, the list and its found-path buffer are
// unguarded module state.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "platform/win32/win_types.h"

// The four folders, each ending in "\" once set. g_dirMain: the working directory at
// start-up. g_dirCurrent: the current folder, also made the process current directory.
// g_dirUser and g_dirAllUsers: the user's local application-data folder + name + "\" (both the
// same path), empty until SYS_DirUserInit.
extern char16_t g_dirMain[MAX_PATH];
extern char16_t g_dirCurrent[MAX_PATH];
extern char16_t g_dirUser[MAX_PATH];
extern char16_t g_dirAllUsers[MAX_PATH];

// g_dirMain = process working directory + "\", then SYS_DirInitCurrent(""). Once at start-up.
void SYS_DirInitMain();
// g_dirCurrent = g_dirMain + sub, "/" made "\", made the process current directory; true when
// that succeeded (g_dirCurrent keeps the new text either way). False, unchanged and logged when
// the result would be too long.
bool SYS_DirInitCurrent(const char16_t *sub);
// g_dirCurrent = path ("/" made "\"), logged as "setcurrdir %s\n", made the process current
// directory; true on success. Too long: false, unchanged.
bool SYS_DirSetCurrent(const char16_t *path);
// False when `path` is an existing folder with only the folder attribute; otherwise whether
// creating it succeeded.
bool SYS_DirCreate(const char16_t *path);
// g_dirUser = g_dirAllUsers = local application data + "\" + name + "\", the folder made when
// missing, then AddPath(g_dirUser) of the search list; its result. False when too long.
bool SYS_DirUserInit(const char16_t *name);
// Every `from` becomes `to`; false for a null or empty string.
bool SYS_StrReplaceChar(char16_t *s, char16_t from, char16_t to);
// Each pair of adjacent backslashes becomes one, scanning left to right (a run of four becomes
// two). In place.
void SYS_PathCollapse(char16_t *s);

// Reads `size` bytes at `offset` (offset < 0: from the start, no seek). 1 without a log line
// when the file cannot be opened; seek and read failures log. A shorter file is not an error:
// the rest of `buf` is left as it was.
int SYS_FileLoadRaw(const char16_t *path, void *buf, unsigned size, int offset);
// As SYS_FileLoadRaw, but exactly `size` bytes must be there: a short read is an error (1),
// logged. For readers of structured data (archives), never handed stale bytes.
int SYS_FileLoadExact(const char16_t *path, void *buf, unsigned size, unsigned offset);
// Creates or truncates the file and writes the buffer; failures log.
int SYS_FileSaveRaw(const char16_t *path, const void *buf, unsigned size);
// Creates the file new and writes the buffer: 0 saved; 2 when the name is taken by anything (a
// file, a folder, a link, a link to nothing), which is never followed or replaced; 1 for any
// other failure (logged; a partly written file is removed).
int SYS_FileSaveNew(const char16_t *path, const void *buf, unsigned size);
// Size in bytes (low 32 bits); 0 when unknown; a file that cannot be opened logs.
unsigned SYS_FileGetSize(const char16_t *path);
// *buf null: *size = the file's size (0 is an error) and *buf a new heap block, freed again on
// failure (*buf null). Otherwise the caller's block is filled with *size bytes.
int SYS_FileLoad(const char16_t *path, void **buf, unsigned *size, int offset);
// Frees a block of SYS_FileLoad or CMultiFile::Load and nulls *buf; null is ignored. True.
bool SYS_FileFree(void **buf);
// SYS_FileLoad of src, SYS_FileSaveRaw to dst; failures log " SYS_FileCopy( %s,%s) \n".
int SYS_FileCopy(const char16_t *dst, const char16_t *src);
// 1 when the file can be opened for reading; a folder never counts.
int SYS_FileIsPresent(const char16_t *path);
// 0 when the file was deleted, else 1.
int SYS_FileDelete(const char16_t *path);
// -1000 when either file cannot be opened; else the local last-write times compared to the
// second: -1 when a is older, 1 when newer, 0 within the same second.
int SYS_FileCompareTime(const char16_t *a, const char16_t *b);
// The platform's open-file dialog; true with the chosen path in `file`. There is no such
// dialog here: it logs and reports that nothing was chosen.
bool SYS_FileOpenDialog(char16_t *file, unsigned maxChars, const char16_t *filter);


// The location line of the file layer's errors ("l:%d f:%s file:s_file \n"), with the fixed
// line numbers that log readers of this layer know. Include sys/dbg_console.h to use it.
#define SYS_FILE_LOG_AT(line, func) S_LOG_AT(line, func, "s_file")

// Small UTF-16 helpers of the file layer.
// Units of `s` (0 for null).
size_t SYS_StrLenW(const char16_t *s);
// dst = a + b (+ c), NUL-terminated; false (dst untouched) when it would not fit in `cap`.
bool SYS_StrCatW(char16_t *dst, size_t cap, const char16_t *a, const char16_t *b,
                 const char16_t *c = nullptr);
// ASCII-folded comparison of UTF-16 units over at most `max` units: <0, 0, >0.
int SYS_StrCmpIW(const char16_t *a, const char16_t *b, size_t max = (size_t)-1);
// The part of `name` after its last folder separator, "\" or "/" (the whole name without one).
const char16_t *SYS_BaseName(const char16_t *name);
// True when `sub` occurs in `s` (case-sensitive); an empty `sub` always does.
bool SYS_StrContainsW(const char16_t *s, const char16_t *sub);

#include "sys/s_filesearch.h"
