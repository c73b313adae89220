// s_zip.cpp: zip unpacking into folders and the in-memory zip writer, over minizip with memory
// streams of our own.
// Foundation library.
#include "sys/s_zip.h"
#include "base/T_string.h"
#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"
#include "sys/s_zipio.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Items declaring more than this are refused: it bounds what one item of a small archive may
// write to disk.
const uLong kMaxItem = 256u << 20;
// Items are read and written in pieces of this size, whatever they declare.
const unsigned kChunk = 64u << 10;
// An item is written to its path plus this, then renamed over the path once whole.
const char16_t kPartSuffix[] = u".unzip~";
// Short temporary names tried in one folder when the path plus the suffix does not fit.
const unsigned kPartTries = 100;

// Logs that the item `name` was not written, and why; the code that goes into the result.
int NotWritten(const char *name, int code, const char *why)
{
	S_LOG_ERR("unzip: item skipped [%s]: %s\n", name, why);
	return code;
}

// path = dir\name ("/" made "\"), `dirUnits` the units before the name; false when it would not
// fit.
bool ItemPath(const char16_t *dir, const char *name, char16_t (&path)[MAX_PATH], size_t &dirUnits)
{
	const TCStringW wname(name);
	const size_t dl = SYS_StrLenW(dir);
	const bool sep = dl && dir[dl - 1] != u'\\' && dir[dl - 1] != u'/';
	if (!wname.Str() || !SYS_StrCatW(path, MAX_PATH, dir, sep ? u"\\" : u"", wname.Str()))
		return false;
	dirUnits = dl + sep;
	SYS_StrReplaceChar(path, u'/', u'\\');
	return true;
}

// Makes the folders of an item's path below the first `from` units (the target's own).
void MakeItemFolders(char16_t *path, size_t from)
{
	for (size_t i = from; path[i]; i++) {
		if (path[i] != u'\\')
			continue;
		path[i] = 0;
		SYS_DirCreate(path);
		path[i] = u'\\';
	}
}

// Makes `dir` and the folders above it when missing, as an item's folders are made.
void MakeTarget(const char16_t *dir)
{
	char16_t path[MAX_PATH];
	if (!SYS_StrCatW(path, MAX_PATH, dir, u""))
		return;
	SYS_StrReplaceChar(path, u'/', u'\\');
	for (size_t i = 1; path[i]; i++) {
		if (path[i] != u'\\' || path[i - 1] == u'\\' || path[i - 1] == u':')
			continue;
		path[i] = 0;
		SYS_DirCreate(path);
		path[i] = u'\\';
	}
	SYS_DirCreate(path);
}

// Makes a new file of a short name ("~", "~1", "~2", ...) in the folder that the first `folder`
// units of `path` name, never one already there; its name in `part`. INVALID_HANDLE_VALUE when
// no such name fits or can be made.
HANDLE NewShortPart(const char16_t *path, size_t folder, char16_t (&part)[MAX_PATH])
{
	for (unsigned k = 0; k < kPartTries; k++) {
		char name[16] = "~";
		if (k)
			snprintf(name + 1, sizeof name - 1, "%u", k);
		const size_t n = strlen(name);
		if (folder + n >= MAX_PATH)
			break; // the names only grow
		memcpy(part, path, folder * sizeof *part);
		for (size_t i = 0; i <= n; i++)
			part[folder + i] = (char16_t)name[i];
		const HANDLE out =
		    CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
		const DWORD e = GetLastError();
		if (out != INVALID_HANDLE_VALUE || (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS))
			return out;
	}
	return INVALID_HANDLE_VALUE;
}

// Opens the file an item is written to before it replaces its target `path`, and puts its name
// in `part`: the path plus kPartSuffix; or, when that does not fit, a short new name in the
// item's folder, else in the unpack's (the first `dirUnits` units of the path).
// INVALID_HANDLE_VALUE when none can be made.
HANDLE OpenPart(const char16_t *path, size_t dirUnits, char16_t (&part)[MAX_PATH])
{
	if (SYS_StrCatW(part, MAX_PATH, path, kPartSuffix))
		return CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	const size_t itemUnits = (size_t)(SYS_BaseName(path) - path);
	const HANDLE out = NewShortPart(path, itemUnits, part);
	return out != INVALID_HANDLE_VALUE || dirUnits == itemUnits ? out : NewShortPart(path, dirUnits, part);
}

// Unpacks the current item, opened, to `out` (null: read and checked only) piece by piece, so
// that what an item costs is what its data holds, not what it declares. The item is whole when
// its data ends exactly at the declared size and the CRC matches; otherwise the code of what
// went wrong (logged), and the caller removes what was written.
int CopyItem(unzFile uf, const char *name, const unz_file_info &info, HANDLE out, std::vector<uint8_t> &chunk)
{
	uLong got = 0;
	int n;
	bool written = true;
	while ((n = unzReadCurrentFile(uf, chunk.data(), (unsigned)chunk.size())) > 0) {
		got += (unsigned)n;
		DWORD put = 0;
		if (out && written)
			written = WriteFile(out, chunk.data(), (DWORD)n, &put, nullptr) && put == (DWORD)n;
	}
	// Closing checks the CRC once the declared size was read.
	const int closed = unzCloseCurrentFile(uf);
	if (n < 0)
		return NotWritten(name, n, "its data cannot be read");
	if (got != info.uncompressed_size) {
		S_LOG_ERR("unzip: item skipped [%s]: %llu bytes of data, %llu declared\n", name,
		          (unsigned long long)got, (unsigned long long)info.uncompressed_size);
		return UNZ_BADZIPFILE;
	}
	if (closed != UNZ_OK)
		return NotWritten(name, closed, closed == UNZ_CRCERROR ? "CRC error" : "its data cannot be read");
	if (!written)
		return NotWritten(name, UNZ_ERRNO, "the file cannot be written");
	return UNZ_OK;
}

// Unpacks the current item, its name and information read, under `dir` (null: read and checked
// only); the zip code of it. A file is written beside its target under a temporary name and
// replaces it only once whole: an item not written in full is logged and leaves the folder as
// it was (a file of its name already there is kept).
int UnpackItem(unzFile uf, const char *name, const unz_file_info &info, const char16_t *dir,
               std::vector<uint8_t> &chunk)
{
	if (!SYS_ZipNameIsSafe(name))
		return NotWritten(name, SYS_UNZIP_SKIPPED, "unsafe name");
	if (info.uncompressed_size > kMaxItem) {
		S_LOG_ERR("unzip: item skipped [%s]: declares %llu bytes, more than %llu\n", name,
		          (unsigned long long)info.uncompressed_size, (unsigned long long)kMaxItem);
		return UNZ_BADZIPFILE;
	}
	char16_t path[MAX_PATH], part[MAX_PATH];
	size_t dirUnits = 0;
	if (dir && !ItemPath(dir, name, path, dirUnits))
		return NotWritten(name, UNZ_PARAMERROR, "path too long");
	int c = unzOpenCurrentFile(uf);
	if (c != UNZ_OK)
		return NotWritten(name, c, "its data cannot be read");
	HANDLE out = nullptr;
	if (dir) {
		MakeItemFolders(path, SYS_StrLenW(dir) + 1);
		const size_t len = SYS_StrLenW(path);
		if (!len || path[len - 1] != u'\\') { // not a folder entry
			out = OpenPart(path, dirUnits, part);
			if (out == INVALID_HANDLE_VALUE) {
				unzCloseCurrentFile(uf);
				return NotWritten(name, UNZ_ERRNO, "the file cannot be made");
			}
		}
	}
	c = CopyItem(uf, name, info, out, chunk);
	if (out) {
		CloseHandle(out);
		if (c == UNZ_OK && !MoveFileExW(part, path, MOVEFILE_REPLACE_EXISTING))
			c = NotWritten(name, UNZ_ERRNO, "the file cannot be replaced");
		if (c != UNZ_OK)
			DeleteFileW(part);
	}
	return c;
}

// Unpacks every item of an open zip under `dir`, made first when missing; the sum of the codes,
// the close's included.
int UnpackAll(unzFile uf, const char16_t *dir)
{
	if (dir && *dir)
		MakeTarget(dir);
	std::vector<uint8_t> chunk(kChunk);
	int sum = 0;
	int r = unzGoToFirstFile(uf);
	sum += r;
	while (r == UNZ_OK) {
		char name[MAX_PATH * 2];
		unz_file_info info;
		const int c = unzGetCurrentFileInfo(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
		sum += c;
		if (c == UNZ_OK && info.size_filename >= sizeof name) {
			name[sizeof name - 1] = 0; // cut: never written under the shortened name
			sum += NotWritten(name, UNZ_PARAMERROR, "path too long");
		} else if (c == UNZ_OK) {
			name[info.size_filename] = 0;
			sum += UnpackItem(uf, name, info, dir, chunk);
		}
		r = unzGoToNextFile(uf);
		if (r != UNZ_END_OF_LIST_OF_FILE)
			sum += r;
	}
	sum += unzClose(uf);
	return sum;
}

const char kZipPassword[] = "fireball";

} // namespace

bool SYS_ZipNameIsSafe(const char *name)
{
	if (!name || !*name || name[0] == '/' || name[0] == '\\')
		return false;
	if (strchr(name, ':'))
		return false; // drive letters and alternate streams
	const char *p = name;
	while (*p) {
		const char *end = p;
		while (*end && *end != '/' && *end != '\\')
			end++;
		if (end - p == 2 && p[0] == '.' && p[1] == '.')
			return false;
		p = *end ? end + 1 : end;
	}
	return true;
}

int SYS_UnZipMem(const void *data, unsigned size, const char16_t *dir)
{
	if (!data || !size)
		return -1;
	SYS_zip_mem_s mem = {(uint8_t *)data, size, 0, 0};
	zlib_filefunc_def io = SYS_ZipMemIo(&mem);
	unzFile uf = unzOpen2("memory", &io);
	if (!uf)
		return -1;
	return UnpackAll(uf, dir);
}

int SYS_UnZipFile(const char16_t *path, const char16_t *dir)
{
	void *buf = nullptr;
	unsigned size = 0;
	if (!path || SYS_FileLoad(path, &buf, &size, -1) != 0 || !buf)
		return -1;
	const int r = SYS_UnZipMem(buf, size, dir);
	SYS_FileFree(&buf);
	return r;
}

bool SYS_ZipMemSelfTest()
{
	std::vector<uint8_t> block(100000);
	SYS_zip_mem_s mem = {block.data(), 0, 0, (uLong)block.size()};
	zlib_filefunc_def io = SYS_ZipMemIo(&mem);
	zipFile zf = zipOpen2("memory", APPEND_STATUS_CREATE, nullptr, &io);
	if (!zf)
		return false;
	uint8_t item[1000];
	for (int i = 0; i < 1000; i++)
		item[i] = (uint8_t)(i * 7 + (i >> 3));
	const uLong crc = crc32(0, item, sizeof item);

	// Deflate raw, then encipher the 12-byte header and the data.
	std::vector<uint8_t> packed(compressBound(sizeof item) + 12);
	z_stream zs = {};
	bool ok = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
	if (ok) {
		zs.next_in = item;
		zs.avail_in = sizeof item;
		zs.next_out = packed.data() + 12;
		zs.avail_out = (uInt)(packed.size() - 12);
		ok = deflate(&zs, Z_FINISH) == Z_STREAM_END;
		packed.resize(12 + zs.total_out);
		deflateEnd(&zs);
	}
	SYS_CZipCipher cipher;
	for (const char *p = kZipPassword; *p; p++)
		cipher.Update((uint8_t)*p);
	for (int i = 0; i < 11; i++)
		packed[i] = (uint8_t)(rand() & 0xFF);
	packed[11] = (uint8_t)(crc >> 24);
	for (uint8_t &b : packed)
		b = cipher.Encrypt(b);

	zip_fileinfo fi = {};
	ok = ok && zipOpenNewFileInZip4(zf, "simple.dat", &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
	                                Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
	                                0, 1 /* enciphered */) == ZIP_OK;
	ok = ok && zipWriteInFileInZip(zf, packed.data(), (unsigned)packed.size()) == ZIP_OK;
	ok = ok && zipCloseFileInZipRaw(zf, sizeof item, crc) == ZIP_OK;
	ok = zipClose(zf, nullptr) == ZIP_OK && ok;

	void *back = nullptr;
	unsigned backSize = 0;
	ok = ok && SYS_UnzipFirstItem(block.data(), (unsigned)mem.size, kZipPassword, &back, &backSize) &&
	     backSize == sizeof item && memcmp(back, item, sizeof item) == 0;
	free(back);
	return ok;
}
