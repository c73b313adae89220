// win_file.cpp: Win32 files, folders and directory search over POSIX.
// Platform layer (win32). Every path goes through WIN_PathToLinux; errno becomes a Windows code.
#include "platform/win32/win_file.h"
#include "platform/win32/win_text.h"
#include "sys/dbg_console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

static thread_local DWORD s_lastError = 0;

DWORD GetLastError()
{
	return s_lastError;
}
void SetLastError(DWORD code)
{
	s_lastError = code;
}

static DWORD ErrnoToWin(int e)
{
	switch (e) {
	case ENOENT:
		return ERROR_FILE_NOT_FOUND;
	case ENOTDIR:
		return ERROR_PATH_NOT_FOUND;
	case EACCES:
	case EPERM:
	case EROFS:
	case EISDIR:
		return ERROR_ACCESS_DENIED;
	case EEXIST:
		return ERROR_ALREADY_EXISTS;
	case EMFILE:
	case ENFILE:
		return ERROR_TOO_MANY_OPEN_FILES;
	case ENOMEM:
		return ERROR_NOT_ENOUGH_MEMORY;
	case ENOSPC:
		return ERROR_DISK_FULL;
	case ENAMETOOLONG:
		return ERROR_FILENAME_EXCED_RANGE;
	case ENOTEMPTY:
		return ERROR_DIR_NOT_EMPTY;
	case EBADF:
		return ERROR_INVALID_HANDLE;
	case EINVAL:
		return ERROR_INVALID_PARAMETER;
	default:
		return ERROR_ACCESS_DENIED;
	}
}

static void SetErrno()
{
	s_lastError = ErrnoToWin(errno);
}

// ---- case folding and wildcards ---------------------------------------------------------

char16_t WIN_FoldCase(char16_t c)
{
	if (c < 0x80)
		return (c >= 'A' && c <= 'Z') ? (char16_t)(c + 32) : c;
	if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
		return (char16_t)(c + 32);
	if (c >= 0x100 && c <= 0x137 && !(c & 1))
		return (char16_t)(c + 1);
	if (c >= 0x139 && c <= 0x148 && (c & 1))
		return (char16_t)(c + 1);
	if (c >= 0x14A && c <= 0x177 && !(c & 1))
		return (char16_t)(c + 1);
	if (c == 0x178)
		return 0xFF;
	if (c >= 0x179 && c <= 0x17E && (c & 1))
		return (char16_t)(c + 1);
	if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
		return (char16_t)(c + 32);
	if (c >= 0x400 && c <= 0x40F)
		return (char16_t)(c + 80);
	if (c >= 0x410 && c <= 0x42F)
		return (char16_t)(c + 32);
	return c;
}

static bool MatchFrom(const char16_t *p, const char16_t *n)
{
	// Iterative match with one back-tracking point per "*", linear in practice.
	const char16_t *star = nullptr, *resume = nullptr;
	while (*n) {
		if (*p == u'*') {
			star = ++p;
			resume = n;
		} else if (*p && (*p == u'?' || WIN_FoldCase(*p) == WIN_FoldCase(*n))) {
			p++;
			n++;
		} else if (star) {
			p = star;
			n = ++resume;
		} else {
			return false;
		}
	}
	while (*p == u'*')
		p++;
	return *p == 0;
}

bool WIN_WildcardMatch(const char16_t *pattern, const char16_t *name)
{
	if (!pattern || !name)
		return false;
	if (MatchFrom(pattern, name))
		return true;
	// Windows lets a final ".*" match an absent extension, and a final "." demand none.
	size_t len = std::char_traits<char16_t>::length(pattern);
	bool nameHasDot = std::char_traits<char16_t>::find(name, std::char_traits<char16_t>::length(name), u'.');
	if (len >= 2 && pattern[len - 2] == u'.' && pattern[len - 1] == u'*' && !nameHasDot) {
		std::u16string head(pattern, len - 2);
		return MatchFrom(head.c_str(), name);
	}
	if (len >= 1 && pattern[len - 1] == u'.' && !nameHasDot) {
		std::u16string head(pattern, len - 1);
		return MatchFrom(head.c_str(), name);
	}
	return false;
}

// ---- the path boundary ------------------------------------------------------------------

static bool FoldEqualUtf8(const std::string &a, const std::string &b)
{
	size_t i = 0, j = 0;
	while (i < a.size() && j < b.size()) {
		uint32_t ca = WIN_NextUtf8(a.data(), a.size(), i), cb = WIN_NextUtf8(b.data(), b.size(), j);
		if (ca != cb &&
		    (ca > 0xFFFF || cb > 0xFFFF || WIN_FoldCase((char16_t)ca) != WIN_FoldCase((char16_t)cb)))
			return false;
	}
	return i == a.size() && j == b.size();
}

// UTF-8 text with every character folded, as a key for case-blind lookups.
static std::string FoldUtf8(const std::string &s)
{
	std::string out;
	for (size_t i = 0; i < s.size();) {
		uint32_t cp = WIN_NextUtf8(s.data(), s.size(), i);
		WIN_AppendUtf8(out, cp <= 0xFFFF ? WIN_FoldCase((char16_t)cp) : cp);
	}
	return out;
}

// Folder listings by folded name, kept only for folders whose last change is old enough that
// any later change must move their status-change time (which, unlike the modification time,
// nobody can set back): a listing is reused while that time is unchanged. Fresh folders are
// scanned every time.
namespace {
struct FolderListing
{
	struct timespec ctime;
	std::unordered_map<std::string, std::string> names; // folded -> first real name
};
std::mutex s_listingLock;
std::unordered_map<std::string, FolderListing> s_listings;
const size_t kMaxListings = 512;
const time_t kSettledSeconds = 2;
} // namespace

// Finds a name in folder `dir` ("" for the current folder) equal to `comp` without regard to
// case; the first match in the folder's order wins, as there is no case-sensitive Windows twin.
// `dirStat`, when given, is the folder's stat taken just before. `missing` (may be null) tells
// whether the folder was read and holds no such name.
static bool FindFolded(const std::string &dir, const std::string &comp, std::string &real,
                       const struct stat *dirStat = nullptr, bool *missing = nullptr)
{
	if (missing)
		*missing = false;
	const std::string path = dir.empty() ? "." : dir;
	// Listings are kept by absolute folder: a relative one is taken below the current folder.
	std::string key = path;
	if (path[0] != '/') {
		char cwd[4096];
		key = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + dir : std::string();
	}
	struct stat st;
	if (dirStat)
		st = *dirStat;
	const bool settled = !key.empty() && (dirStat || stat(path.c_str(), &st) == 0) &&
	                     st.st_ctim.tv_sec + kSettledSeconds < time(nullptr);
	if (settled) {
		std::lock_guard<std::mutex> lock(s_listingLock);
		auto it = s_listings.find(key);
		if (it != s_listings.end() && it->second.ctime.tv_sec == st.st_ctim.tv_sec &&
		    it->second.ctime.tv_nsec == st.st_ctim.tv_nsec) {
			auto n = it->second.names.find(FoldUtf8(comp));
			if (n == it->second.names.end()) {
				if (missing)
					*missing = true;
				return false;
			}
			real = n->second;
			return true;
		}
	}
	DIR *d = opendir(path.c_str());
	if (!d)
		return false;
	FolderListing listing;
	bool found = false;
	while (struct dirent *e = readdir(d)) {
		if (settled)
			listing.names.emplace(FoldUtf8(e->d_name), e->d_name);
		if (!found && FoldEqualUtf8(e->d_name, comp)) {
			real = e->d_name;
			found = true;
			if (!settled)
				break;
		}
	}
	closedir(d);
	if (settled) {
		listing.ctime = st.st_ctim;
		std::lock_guard<std::mutex> lock(s_listingLock);
		if (s_listings.size() >= kMaxListings)
			s_listings.clear();
		s_listings[key] = std::move(listing);
	}
	if (missing)
		*missing = !found;
	return found;
}

// WIN_PathToLinux; `leafMissing` is set when the last component is known not to exist (its
// folder was just read without it), so callers that only open existing files can stop there.
static bool PathToLinux(const char16_t *path, std::string &out, bool *leafMissing)
{
	*leafMissing = false;
	out.clear();
	if (!path) {
		SetLastError(ERROR_INVALID_PARAMETER);
		return false;
	}
	size_t len = std::char_traits<char16_t>::length(path);
	if (len >= MAX_PATH) {
		SetLastError(ERROR_FILENAME_EXCED_RANGE);
		return false;
	}
	// GAP: Linux has one tree and no drives; any drive letter names its root.
	size_t start = 0;
	if (len >= 2 && path[1] == u':' && path[0] < 0x80 && ((path[0] | 32) >= 'a' && (path[0] | 32) <= 'z'))
		start = 2;
	std::string spelt = WIN_Utf16ToUtf8(path + start, len - start);
	for (char &c : spelt)
		if (c == '\\')
			c = '/';
	if (start == 2 && (spelt.empty() || spelt[0] != '/'))
		spelt.insert(spelt.begin(), '/');

	struct stat st;
	if (spelt.empty() || lstat(spelt.c_str(), &st) == 0) {
		out = spelt;
		return true;
	}

	// GAP: Windows names ignore case; resolve each component that does not exist as spelt.
	// Most misses are a file probed in a folder that exists as spelt: then only the leaf is
	// looked for, with one scan of that folder (the current folder for a bare name).
	const size_t lastSlash = spelt.find_last_of('/');
	if (lastSlash == std::string::npos && spelt != "." && spelt != "..") {
		std::string real;
		out = FindFolded("", spelt, real, nullptr, leafMissing) ? real : spelt;
		return true;
	}
	if (lastSlash != std::string::npos && lastSlash + 1 < spelt.size() && lastSlash > 0) {
		const std::string parent = spelt.substr(0, lastSlash + 1), leaf = spelt.substr(lastSlash + 1);
		if (leaf != "." && leaf != ".." && stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
			std::string real;
			out = parent + (FindFolded(parent, leaf, real, &st, leafMissing) ? real : leaf);
			return true;
		}
	}
	std::string built = spelt[0] == '/' ? "/" : "";
	size_t pos = 0;
	bool resolving = true;
	while (pos < spelt.size()) {
		size_t slash = spelt.find('/', pos);
		if (slash == std::string::npos)
			slash = spelt.size();
		std::string comp = spelt.substr(pos, slash - pos);
		bool last = slash >= spelt.size();
		pos = slash + 1;
		if (comp.empty())
			continue;
		if (resolving && comp != "." && comp != "..") {
			std::string probe = built + comp;
			if (lstat(probe.c_str(), &st) != 0) {
				std::string real;
				if (FindFolded(built, comp, real))
					comp = real;
				else
					resolving = false;
			}
		}
		built += comp;
		if (!last)
			built += '/';
	}
	// A trailing separator of the input stays (a folder was named).
	if (spelt.back() == '/' && (built.empty() || built.back() != '/'))
		built += '/';
	out = built;
	return true;
}

bool WIN_PathToLinux(const char16_t *path, std::string &out)
{
	bool leafMissing;
	return PathToLinux(path, out, &leafMissing);
}

bool WIN_PathFromLinux(const char *linuxPath, char16_t *out, size_t cap)
{
	if (!linuxPath || !out || cap == 0)
		return false;
	std::u16string w = WIN_Utf8ToUtf16(linuxPath);
	for (char16_t &c : w)
		if (c == u'/')
			c = u'\\';
	// GAP: the root of the Linux tree is shown to the engine as drive C:, so the engine's
	// test for an absolute path (":\") holds.
	if (!w.empty() && w[0] == u'\\')
		w.insert(0, u"C:");
	if (w.size() + 1 > cap)
		return false;
	std::copy(w.begin(), w.end(), out);
	out[w.size()] = 0;
	return true;
}

// ---- files ------------------------------------------------------------------------------

namespace {
struct FileHandle : WIN_HandleObject
{
	int fd = -1;
	~FileHandle() override
	{
		if (fd >= 0)
			close(fd);
	}
};

struct FindHandle : WIN_HandleObject
{
	std::vector<WIN32_FIND_DATAW> items;
	size_t next = 0;
};
} // namespace

static FileHandle *AsFile(HANDLE h)
{
	if (!h || h == INVALID_HANDLE_VALUE)
		return nullptr;
	return dynamic_cast<FileHandle *>(static_cast<WIN_HandleObject *>(h));
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void *security, DWORD creation, DWORD flags,
                   HANDLE templateFile)
{
	std::string lp;
	bool leafMissing;
	if (!PathToLinux(path, lp, &leafMissing))
		return INVALID_HANDLE_VALUE;
	int oflags = O_CLOEXEC;
	if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
		oflags |= O_RDWR;
	else if (access & GENERIC_WRITE)
		oflags |= O_WRONLY;
	else
		oflags |= O_RDONLY;
	switch (creation) {
	case CREATE_NEW:
		oflags |= O_CREAT | O_EXCL;
		break;
	case CREATE_ALWAYS:
		oflags |= O_CREAT | O_TRUNC;
		break;
	case OPEN_ALWAYS:
		oflags |= O_CREAT;
		break;
	case TRUNCATE_EXISTING:
		oflags |= O_TRUNC;
		break;
	case OPEN_EXISTING:
		break;
	default:
		SetLastError(ERROR_INVALID_PARAMETER);
		return INVALID_HANDLE_VALUE;
	}
	// A miss the path lookup already saw needs no failed open (the search list probes many).
	if (leafMissing && !(oflags & O_CREAT)) {
		SetLastError(ERROR_FILE_NOT_FOUND);
		return INVALID_HANDLE_VALUE;
	}
	// GAP: POSIX has no share modes; opening a folder fails as it does with CreateFile.
	int fd = WIN_OpenRegular(lp.c_str(), oflags, 0644);
	if (fd < 0) {
		if (errno == EISDIR || errno == EINVAL)
			SetLastError(ERROR_ACCESS_DENIED);
		else
			SetErrno();
		return INVALID_HANDLE_VALUE;
	}
	FileHandle *h = new FileHandle;
	h->fd = fd;
	SetLastError(ERROR_SUCCESS);
	return h;
}

BOOL ReadFile(HANDLE file, void *buf, DWORD size, DWORD *read, void *overlapped)
{
	if (read)
		*read = 0;
	FileHandle *f = AsFile(file);
	if (!f) {
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	DWORD done = 0;
	while (done < size) {
		ssize_t n = ::read(f->fd, (char *)buf + done, size - done);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			SetErrno();
			if (read)
				*read = done;
			return FALSE;
		}
		if (n == 0)
			break;
		done += (DWORD)n;
	}
	if (read)
		*read = done;
	return TRUE;
}

BOOL WriteFile(HANDLE file, const void *buf, DWORD size, DWORD *written, void *overlapped)
{
	if (written)
		*written = 0;
	FileHandle *f = AsFile(file);
	if (!f) {
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	DWORD done = 0;
	while (done < size) {
		ssize_t n = ::write(f->fd, (const char *)buf + done, size - done);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			SetErrno();
			if (written)
				*written = done;
			return FALSE;
		}
		done += (DWORD)n;
	}
	if (written)
		*written = done;
	return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG *distanceHigh, DWORD method)
{
	FileHandle *f = AsFile(file);
	if (!f) {
		SetLastError(ERROR_INVALID_HANDLE);
		return INVALID_SET_FILE_POINTER;
	}
	int64_t off = distanceHigh ? (int64_t)(((uint64_t)(uint32_t)*distanceHigh << 32) | (uint32_t)distance)
	                           : (int64_t)distance;
	int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
	if (method == FILE_BEGIN && off < 0) {
		SetLastError(ERROR_NEGATIVE_SEEK);
		return INVALID_SET_FILE_POINTER;
	}
	off_t r = lseek(f->fd, (off_t)off, whence);
	if (r < 0) {
		SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrnoToWin(errno));
		return INVALID_SET_FILE_POINTER;
	}
	if (distanceHigh)
		*distanceHigh = (LONG)((uint64_t)r >> 32);
	SetLastError(ERROR_SUCCESS);
	return (DWORD)(uint64_t)r;
}

DWORD GetFileSize(HANDLE file, DWORD *sizeHigh)
{
	FileHandle *f = AsFile(file);
	struct stat st;
	if (!f || fstat(f->fd, &st) != 0) {
		SetLastError(f ? ErrnoToWin(errno) : ERROR_INVALID_HANDLE);
		return INVALID_FILE_SIZE;
	}
	if (sizeHigh)
		*sizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
	SetLastError(ERROR_SUCCESS);
	return (DWORD)(uint64_t)st.st_size;
}

// FILETIME counts 100 ns since 1601-01-01 UTC; the Unix epoch is this many seconds later.
static const uint64_t kEpochDiff = 11644473600ull;

static FILETIME ToFileTime(const struct timespec &ts)
{
	uint64_t v = ((uint64_t)ts.tv_sec + kEpochDiff) * 10000000ull + (uint64_t)ts.tv_nsec / 100;
	FILETIME ft;
	ft.dwLowDateTime = (DWORD)v;
	ft.dwHighDateTime = (DWORD)(v >> 32);
	return ft;
}

static uint64_t FtValue(const FILETIME *ft)
{
	return ((uint64_t)ft->dwHighDateTime << 32) | ft->dwLowDateTime;
}

BOOL GetFileTime(HANDLE file, FILETIME *creation, FILETIME *lastAccess, FILETIME *lastWrite)
{
	FileHandle *f = AsFile(file);
	struct stat st;
	if (!f || fstat(f->fd, &st) != 0) {
		SetLastError(f ? ErrnoToWin(errno) : ERROR_INVALID_HANDLE);
		return FALSE;
	}
	// GAP: Linux keeps no creation time in struct stat; the status-change time stands in.
	if (creation)
		*creation = ToFileTime(st.st_ctim);
	if (lastAccess)
		*lastAccess = ToFileTime(st.st_atim);
	if (lastWrite)
		*lastWrite = ToFileTime(st.st_mtim);
	return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
	if (!handle || handle == INVALID_HANDLE_VALUE) {
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	delete static_cast<WIN_HandleObject *>(handle);
	return TRUE;
}

static DWORD AttributesOf(const std::string &lp, const struct stat &st, const char *leaf)
{
	DWORD a;
	if (S_ISDIR(st.st_mode)) {
		a = FILE_ATTRIBUTE_DIRECTORY;
	} else {
		a = FILE_ATTRIBUTE_ARCHIVE;
		if (access(lp.c_str(), W_OK) != 0)
			a |= FILE_ATTRIBUTE_READONLY;
	}
	// GAP: a leading dot is how Linux hides a name.
	if (leaf && leaf[0] == '.' && strcmp(leaf, ".") != 0 && strcmp(leaf, "..") != 0)
		a |= FILE_ATTRIBUTE_HIDDEN;
	return a;
}

DWORD GetFileAttributesW(LPCWSTR path)
{
	std::string lp;
	struct stat st;
	if (!WIN_PathToLinux(path, lp))
		return INVALID_FILE_ATTRIBUTES;
	if (stat(lp.empty() ? "." : lp.c_str(), &st) != 0) {
		SetErrno();
		return INVALID_FILE_ATTRIBUTES;
	}
	std::string trimmed = lp;
	while (trimmed.size() > 1 && trimmed.back() == '/')
		trimmed.pop_back();
	size_t s = trimmed.rfind('/');
	return AttributesOf(lp, st, trimmed.c_str() + (s == std::string::npos ? 0 : s + 1));
}

BOOL CreateDirectoryW(LPCWSTR path, void *security)
{
	std::string lp;
	if (!WIN_PathToLinux(path, lp))
		return FALSE;
	if (mkdir(lp.c_str(), 0755) != 0) {
		SetErrno();
		return FALSE;
	}
	return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
	std::string lp;
	if (!WIN_PathToLinux(path, lp))
		return FALSE;
	struct stat st;
	if (lstat(lp.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
		SetLastError(ERROR_ACCESS_DENIED);
		return FALSE;
	}
	if (unlink(lp.c_str()) != 0) {
		SetErrno();
		return FALSE;
	}
	return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
	std::string lf, lt;
	if (!WIN_PathToLinux(from, lf) || !WIN_PathToLinux(to, lt))
		return FALSE;
	struct stat st;
	if (!(flags & MOVEFILE_REPLACE_EXISTING) && lstat(lt.c_str(), &st) == 0) {
		SetLastError(ERROR_ALREADY_EXISTS);
		return FALSE;
	}
	if (rename(lf.c_str(), lt.c_str()) != 0) {
		SetErrno();
		return FALSE;
	}
	return TRUE;
}

BOOL SetCurrentDirectoryW(LPCWSTR path)
{
	std::string lp;
	if (!WIN_PathToLinux(path, lp))
		return FALSE;
	if (lp.empty() || chdir(lp.c_str()) != 0) {
		SetLastError(lp.empty() ? ERROR_PATH_NOT_FOUND : ErrnoToWin(errno));
		return FALSE;
	}
	return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD bufLen, LPWSTR buf)
{
	std::vector<char> cwd(4096);
	if (!getcwd(cwd.data(), cwd.size())) {
		SetErrno();
		return 0;
	}
	std::vector<char16_t> w(4096 + 3);
	if (!WIN_PathFromLinux(cwd.data(), w.data(), w.size()))
		return 0;
	DWORD n = (DWORD)std::char_traits<char16_t>::length(w.data());
	if (!buf || bufLen < n + 1)
		return n + 1;
	std::copy(w.data(), w.data() + n + 1, buf);
	return n;
}

void GetSystemTimeAsFileTime(FILETIME *ft)
{
	timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	const uint64_t t = (uint64_t)ts.tv_sec * 10000000ULL + (uint64_t)ts.tv_nsec / 100 + 116444736000000000ULL;
	ft->dwLowDateTime = (DWORD)t;
	ft->dwHighDateTime = (DWORD)(t >> 32);
}

// The calendar fields of a file time's second, from `convert` (localtime_r or gmtime_r); false
// (with the error set) for a null argument or a time the C library cannot convert.
static bool FileTimeFields(const FILETIME *ft, struct tm *(*convert)(const time_t *, struct tm *), struct tm *out)
{
	if (!ft) {
		SetLastError(ERROR_INVALID_PARAMETER);
		return false;
	}
	const time_t t = (time_t)(FtValue(ft) / 10000000ull) - (time_t)kEpochDiff;
	if (!convert(&t, out)) {
		SetLastError(ERROR_INVALID_PARAMETER);
		return false;
	}
	return true;
}

BOOL FileTimeToLocalFileTime(const FILETIME *utc, FILETIME *local)
{
	struct tm tmv;
	if (!local || !FileTimeFields(utc, localtime_r, &tmv)) {
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	const uint64_t v = (uint64_t)((int64_t)FtValue(utc) + (int64_t)tmv.tm_gmtoff * 10000000ll);
	local->dwLowDateTime = (DWORD)v;
	local->dwHighDateTime = (DWORD)(v >> 32);
	return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME *ft, SYSTEMTIME *st)
{
	struct tm tmv;
	if (!st || !FileTimeFields(ft, gmtime_r, &tmv)) {
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	st->wYear = (WORD)(tmv.tm_year + 1900);
	st->wMonth = (WORD)(tmv.tm_mon + 1);
	st->wDayOfWeek = (WORD)tmv.tm_wday;
	st->wDay = (WORD)tmv.tm_mday;
	st->wHour = (WORD)tmv.tm_hour;
	st->wMinute = (WORD)tmv.tm_min;
	st->wSecond = (WORD)tmv.tm_sec;
	st->wMilliseconds = (WORD)((FtValue(ft) / 10000ull) % 1000);
	return TRUE;
}

LONG CompareFileTime(const FILETIME *a, const FILETIME *b)
{
	uint64_t x = FtValue(a), y = FtValue(b);
	return x < y ? -1 : x > y ? 1 : 0;
}

// ---- directory search -------------------------------------------------------------------

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW *data)
{
	if (!pattern || !data) {
		SetLastError(ERROR_INVALID_PARAMETER);
		return INVALID_HANDLE_VALUE;
	}
	size_t len = std::char_traits<char16_t>::length(pattern);
	if (len >= MAX_PATH) {
		SetLastError(ERROR_FILENAME_EXCED_RANGE);
		return INVALID_HANDLE_VALUE;
	}
	size_t cut = len;
	while (cut > 0 && pattern[cut - 1] != u'\\' && pattern[cut - 1] != u'/')
		cut--;
	std::u16string dirPart(pattern, cut), namePart(pattern + cut);
	if (namePart.empty()) {
		SetLastError(ERROR_FILE_NOT_FOUND);
		return INVALID_HANDLE_VALUE;
	}
	std::string dir;
	if (!dirPart.empty()) {
		if (!WIN_PathToLinux(dirPart.c_str(), dir))
			return INVALID_HANDLE_VALUE;
	}
	DIR *d = opendir(dir.empty() ? "." : dir.c_str());
	if (!d) {
		SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToWin(errno));
		return INVALID_HANDLE_VALUE;
	}
	std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> found;
	while (struct dirent *e = readdir(d)) {
		std::u16string wname = WIN_Utf8ToUtf16(e->d_name);
		if (wname.size() >= MAX_PATH || !WIN_WildcardMatch(namePart.c_str(), wname.c_str()))
			continue;
		std::string full = (dir.empty() ? std::string() : (dir.back() == '/' ? dir : dir + "/")) + e->d_name;
		struct stat st;
		if (stat(full.c_str(), &st) != 0)
			continue; // a dangling link: Windows would not list it either
		WIN32_FIND_DATAW fd = {};
		fd.dwFileAttributes = AttributesOf(full, st, e->d_name);
		fd.ftCreationTime = ToFileTime(st.st_ctim);
		fd.ftLastAccessTime = ToFileTime(st.st_atim);
		fd.ftLastWriteTime = ToFileTime(st.st_mtim);
		if (!S_ISDIR(st.st_mode)) {
			fd.nFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
			fd.nFileSizeLow = (DWORD)(uint64_t)st.st_size;
		}
		std::copy(wname.begin(), wname.end(), fd.cFileName);
		found.emplace_back(wname, fd);
	}
	closedir(d);
	if (found.empty()) {
		SetLastError(ERROR_FILE_NOT_FOUND);
		return INVALID_HANDLE_VALUE;
	}
	// GAP: readdir has no order; NTFS gives names in upper-cased order, which callers see.
	auto upper = [](std::u16string s) {
		for (char16_t &c : s) {
			char16_t f = WIN_FoldCase(c);
			c = (f >= u'a' && f <= u'z') ? (char16_t)(f - 32) : f;
		}
		return s;
	};
	std::sort(found.begin(), found.end(),
	          [&](const auto &a, const auto &b) { return upper(a.first) < upper(b.first); });
	FindHandle *h = new FindHandle;
	for (auto &f : found)
		h->items.push_back(f.second);
	*data = h->items[0];
	h->next = 1;
	SetLastError(ERROR_SUCCESS);
	return h;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW *data)
{
	FindHandle *h = (find && find != INVALID_HANDLE_VALUE)
	                    ? dynamic_cast<FindHandle *>(static_cast<WIN_HandleObject *>(find))
	                    : nullptr;
	if (!h || !data) {
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	if (h->next >= h->items.size()) {
		SetLastError(ERROR_NO_MORE_FILES);
		return FALSE;
	}
	*data = h->items[h->next++];
	return TRUE;
}

BOOL FindClose(HANDLE find)
{
	if (!find || find == INVALID_HANDLE_VALUE ||
	    !dynamic_cast<FindHandle *>(static_cast<WIN_HandleObject *>(find))) {
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	delete static_cast<WIN_HandleObject *>(find);
	return TRUE;
}

FILE *WIN_wfopen(const char16_t *path, const char *mode)
{
	std::string lp;
	if (!WIN_PathToLinux(path, lp))
		return nullptr;
	FILE *f = WIN_FopenRegular(lp.c_str(), mode);
	if (!f) {
		if (errno == EISDIR || errno == EINVAL)
			SetLastError(ERROR_ACCESS_DENIED);
		else
			SetErrno();
		return nullptr;
	}
	return f;
}

// What a file that is not a regular file is, for the line that refuses it.
static const char *FileKind(mode_t mode)
{
	return S_ISDIR(mode)                     ? "a folder"
	       : S_ISFIFO(mode)                  ? "a FIFO"
	       : S_ISSOCK(mode)                  ? "a socket"
	       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
	                                         : "of an unknown kind";
}

int WIN_OpenRegular(const char *linuxPath, int flags, unsigned mode)
{
	// A FIFO with no writer would hold the open for ever, and a device such as /dev/zero never
	// ends: neither is waited on nor read.
	struct stat st;
	const int fd = open(linuxPath, flags | O_NONBLOCK | O_CLOEXEC, (mode_t)mode);
	if (fd < 0) {
		const int e = errno;
		// A socket, or a FIFO without a reader opened to write, cannot be opened at all.
		if (e == ENXIO && stat(linuxPath, &st) == 0 && !S_ISREG(st.st_mode))
			S_ConsolePrintfE("%s: not a regular file (%s); not opened\n", linuxPath, FileKind(st.st_mode));
		errno = e;
		return -1;
	}
	if (fstat(fd, &st) != 0) {
		const int e = errno;
		close(fd);
		errno = e;
		return -1;
	}
	if (!S_ISREG(st.st_mode)) {
		close(fd);
		S_ConsolePrintfE("%s: not a regular file (%s); not opened\n", linuxPath, FileKind(st.st_mode));
		errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
		return -1;
	}
	if (!(flags & O_NONBLOCK))
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	return fd;
}

FILE *WIN_FopenRegular(const char *linuxPath, const char *mode)
{
	const bool plus = mode && strchr(mode, '+');
	int flags = plus ? O_RDWR : O_RDONLY;
	if (mode && mode[0] == 'w')
		flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
	else if (mode && mode[0] == 'a')
		flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
	const int fd = WIN_OpenRegular(linuxPath, flags);
	if (fd < 0)
		return nullptr;
	FILE *f = fdopen(fd, mode);
	if (!f) {
		const int e = errno;
		close(fd);
		errno = e;
	}
	return f;
}
