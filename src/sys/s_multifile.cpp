// s_multifile.cpp: reading multi-file archives, and unzipping one-item zip data from memory.
// Foundation library. Records are read field by field (no struct is overlaid on file bytes);
// every size from the file is checked against the file before it is used.
#include "sys/s_multifile.h"

#include <cstdlib>
#include <cstring>
#include <minizip/unzip.h>
#include "sys/s_zipio.h"
#include <vector>
#include <zlib.h>

#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

static inline char16_t FoldA(char16_t c)
{
	return (c >= u'A' && c <= u'Z') ? (char16_t)(c + 32) : c;
}

static uint32_t ReadU32(const uint8_t *p)
{
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The folded name of at most 32 units, up to its NUL.
static std::u16string FoldedName(const char16_t *name, size_t max)
{
	std::u16string s;
	for (size_t i = 0; i < max && name[i]; i++)
		s += FoldA(name[i]);
	return s;
}

// A relative path is taken below the process current directory of the moment, as an open would
// take it; the archive keeps reading from there when the current directory changes later.
static bool AbsolutePath(char16_t *out, const char16_t *path)
{
	if (path[0] == u'\\' || path[0] == u'/' || (path[0] && path[1] == u':'))
		return SYS_StrCatW(out, MAX_PATH, path, u"");
	char16_t cwd[MAX_PATH];
	const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
	return n > 0 && n < MAX_PATH && SYS_StrCatW(out, MAX_PATH, cwd, u"\\", path);
}

bool CMultiFile::Open(const char16_t *name)
{
	uint8_t head[MULTIFILE_HEADER_SIZE];
	char16_t path[MAX_PATH];
	if (!name || !AbsolutePath(path, name) || SYS_FileLoadExact(path, head, sizeof(head), 0) != 0) {
		S_ConsolePrintfE(u"CMultiFile::Open(%s) \n", name ? name : u"");
		return false;
	}
	m_header.magic = ReadU32(head);
	m_header.reserved = ReadU32(head + 4);
	m_header.count = ReadU32(head + 8);
	if (m_header.magic != MULTIFILE_MAGIC) {
		SYS_FILE_LOG_AT(1286, "CMultiFile::Open");
		S_ConsolePrintfE("WRONG file header\n");
		return false;
	}
	SYS_StrCatW(m_path, MAX_PATH, path, u"");
	m_entries.SetMax(0);
	m_index.clear();
	if (m_header.count == 0)
		return true;

	// The whole directory must lie inside the file; a count that promises more than the file
	// holds is refused before anything is allocated for it.
	const uint64_t dirBytes = (uint64_t)m_header.count * MULTIFILE_RECORD_SIZE;
	m_fileSize = SYS_FileGetSize(path);
	if (MULTIFILE_HEADER_SIZE + dirBytes > m_fileSize) {
		SYS_FILE_LOG_AT(1277, "CMultiFile::Open");
		S_ConsolePrintfE("WRONG single file coordinates\n");
		return false;
	}
	uint8_t *dir = (uint8_t *)malloc((size_t)dirBytes);
	if (!dir || SYS_FileLoadExact(path, dir, (unsigned)dirBytes, MULTIFILE_HEADER_SIZE) != 0) {
		free(dir);
		SYS_FILE_LOG_AT(1277, "CMultiFile::Open");
		S_ConsolePrintfE("WRONG single file coordinates\n");
		return false;
	}
	m_entries.SetMax((int)m_header.count);
	for (uint32_t i = 0; i < m_header.count; i++) {
		const uint8_t *r = dir + (size_t)i * MULTIFILE_RECORD_SIZE;
		multifile_entry_s e;
		memcpy(e.key, r, 16);
		for (int u = 0; u < MULTIFILE_NAME_UNITS; u++) {
			const uint8_t lo = r[16 + 2 * u] ^ e.key[(2 * u) % 16];
			const uint8_t hi = r[16 + 2 * u + 1] ^ e.key[(2 * u + 1) % 16];
			e.name[u] = (char16_t)(lo | (hi << 8));
		}
		e.offset = ReadU32(r + 80);
		e.size = ReadU32(r + 84);
		m_index.emplace(FoldedName(e.name, MULTIFILE_NAME_UNITS), (int)i);
		m_entries.Add(e, 16);
	}
	free(dir);
	return true;
}

int CMultiFile::FindEntry(const char16_t *name, unsigned *size) const
{
	if (!name)
		return -1;
	const char16_t *base = SYS_BaseName(name);
	if (SYS_StrLenW(base) > MULTIFILE_NAME_UNITS)
		return -1;
	auto it = m_index.find(FoldedName(base, MULTIFILE_NAME_UNITS));
	if (it == m_index.end())
		return -1;
	if (size)
		*size = m_entries[it->second].size;
	return it->second;
}

void CMultiFile::EntryName(int i, char16_t out[MULTIFILE_NAME_UNITS + 1]) const
{
	memcpy(out, m_entries[i].name, sizeof(m_entries[i].name));
	out[MULTIFILE_NAME_UNITS] = 0;
}

// Whether the requested name asks for unpacking: one of the packed types anywhere in it, in any
// case of its letters, as the entry lookup itself: "MAIN.LUA" finds the entry "main.lua" and must
// get its script, not the zip bytes it is stored as.
static bool IsPackedName(const char16_t *name)
{
	static const char16_t *const types[] = {u".lua", u".tga", u".ble", u".dds", u".fx", u".psh"};
	for (const char16_t *p = name; *p; p++)
		for (const char16_t *t : types) {
			size_t k = 0;
			while (t[k] && p[k] && FoldA(p[k]) == t[k])
				k++;
			if (!t[k])
				return true;
		}
	return false;
}

bool CMultiFile::Load(const char16_t *name, void **buf, unsigned *size) const
{
	if (!buf)
		return false;
	*buf = nullptr;
	const int i = FindEntry(name, nullptr);
	if (i < 0)
		return false;
	const multifile_entry_s &e = m_entries[i];
	// A record that lies about its size is refused before a block of that size is made.
	if ((uint64_t)e.offset + e.size > m_fileSize)
		return false;
	uint8_t *block = (uint8_t *)malloc(e.size ? e.size : 1);
	if (!block)
		return false;
	if (e.size && SYS_FileLoadExact(m_path, block, e.size, e.offset) != 0) {
		free(block);
		return false;
	}
	for (uint32_t j = 0; j < e.size; j++)
		block[j] ^= e.key[j % 16];

	if (IsPackedName(name) && e.size >= 4 && memcmp(block, "PK\3\4", 4) == 0) {
		void *plain = nullptr;
		unsigned plainSize = 0;
		const bool ok = SYS_UnzipFirstItem(block, e.size, nullptr, &plain, &plainSize);
		free(block);
		if (!ok)
			return false;
		*buf = plain;
		if (size)
			*size = plainSize;
		return true;
	}
	*buf = block;
	if (size)
		*size = e.size;
	return true;
}

// ---- minizip over a memory block --------------------------------------------------------

// GAP: Debian's minizip is built without decryption (unzOpenCurrentFilePassword refuses any
// password), so encrypted items are read raw and deciphered here with the traditional PKWARE
// stream cipher, then inflated and checked against the directory's size and CRC.
static bool ReadEncrypted(unzFile uf, const unz_file_info &info, const char *password, uint8_t *block,
                          unsigned want)
{
	int method = 0, level = 0;
	if (info.compressed_size < 12 || info.compressed_size > MULTIFILE_MAX_UNPACKED ||
	    unzOpenCurrentFile2(uf, &method, &level, 1) != UNZ_OK)
		return false;
	std::vector<uint8_t> raw(info.compressed_size);
	unsigned got = 0;
	int n = 1;
	while (got < raw.size() && (n = unzReadCurrentFile(uf, raw.data() + got, (unsigned)raw.size() - got)) > 0)
		got += (unsigned)n;
	unzCloseCurrentFile(uf);
	if (got != raw.size())
		return false;
	SYS_CZipCipher cipher;
	for (const char *p = password; *p; p++)
		cipher.Update((uint8_t)*p);
	for (uint8_t &b : raw)
		b = cipher.Decrypt(b);
	// The last header byte checks the password: the CRC's high byte, or the time's when the
	// sizes follow the data.
	const uint8_t check = (info.flag & 8) ? (uint8_t)(info.dosDate >> 8) : (uint8_t)(info.crc >> 24);
	if (raw[11] != check)
		return false;
	const uint8_t *data = raw.data() + 12;
	const unsigned dataSize = (unsigned)raw.size() - 12;
	if (method == 0) {
		if (dataSize != want)
			return false;
		memcpy(block, data, want);
	} else if (method == Z_DEFLATED) {
		z_stream zs = {};
		if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
			return false;
		zs.next_in = (Bytef *)data;
		zs.avail_in = dataSize;
		zs.next_out = block;
		zs.avail_out = want;
		const int r = inflate(&zs, Z_FINISH);
		const bool whole = r == Z_STREAM_END && zs.total_out == want;
		inflateEnd(&zs);
		if (!whole)
			return false;
	} else {
		return false;
	}
	return crc32(0, block, want) == info.crc;
}

bool SYS_UnzipFirstItem(const void *zip, unsigned zipSize, const char *password, void **out,
                        unsigned *outSize)
{
	if (!out)
		return false;
	*out = nullptr;
	if (!zip)
		return false;
	SYS_zip_mem_s mem = {(uint8_t *)zip, zipSize, 0, 0};
	zlib_filefunc_def io = SYS_ZipMemIo(&mem);
	unzFile uf = unzOpen2("memory", &io);
	if (!uf)
		return false;

	bool ok = false;
	uint8_t *block = nullptr;
	unz_file_info info;
	if (unzGoToFirstFile(uf) == UNZ_OK &&
	    unzGetCurrentFileInfo(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
	    info.uncompressed_size <= MULTIFILE_MAX_UNPACKED) {
		const unsigned want = (unsigned)info.uncompressed_size;
		block = (uint8_t *)malloc((size_t)want + 128);
		if (block && password && (info.flag & 1)) {
			ok = ReadEncrypted(uf, info, password, block, want);
		} else if (block && !(info.flag & 1) && unzOpenCurrentFile(uf) == UNZ_OK) {
			unsigned got = 0;
			int n = 1;
			while (got < want && (n = unzReadCurrentFile(uf, block + got, want - got)) > 0)
				got += (unsigned)n;
			// The data must end where the directory says: not shorter, and nothing after it.
			uint8_t extra;
			bool exact = n >= 0 && got == want && unzReadCurrentFile(uf, &extra, 1) == 0;
			// Closing checks the CRC once everything was read.
			ok = unzCloseCurrentFile(uf) == UNZ_OK && exact;
		}
	}
	unzClose(uf);
	if (!ok) {
		free(block);
		return false;
	}
	*out = block;
	if (outSize)
		*outSize = (unsigned)info.uncompressed_size;
	return true;
}
