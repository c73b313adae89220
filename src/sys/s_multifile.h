// s_multifile.h: CMultiFile, a read-only multi-file archive (".mf"), and the in-memory unzip
// of the one-item zip data some of its entries hold.
// Foundation library; reads through the raw file helpers (s_file), unzips with minizip.
// Archive layout (little-endian): header {u32 magic 0xBABAFFBA, u32 reserved, u32 count}, then
// `count` records of 88 bytes {16-byte key, 32 UTF-16 units of name, u32 offset, u32 size};
// names and data are XORed with the record's key (key byte j mod 16 for byte j).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/T_array.h"
#include "platform/win32/win_types.h"

#define MULTIFILE_MAGIC 0xBABAFFBAu
#define MULTIFILE_HEADER_SIZE 12
#define MULTIFILE_RECORD_SIZE 88
#define MULTIFILE_NAME_UNITS 32
// Largest unpacked size accepted for a packed entry.
#define MULTIFILE_MAX_UNPACKED (256u * 1024u * 1024u)

struct multifile_header_s
{
	uint32_t magic = 0;
	uint32_t reserved = 0;
	uint32_t count = 0;
};

struct multifile_entry_s
{
	uint8_t key[16] = {};
	char16_t name[MULTIFILE_NAME_UNITS] = {}; // plain; NUL-terminated unless all 32 are used
	uint32_t offset = 0;
	uint32_t size = 0;
};

class CMultiFile
{
  public:
	// Reads the header and the directory. False (logged) when the file cannot be read, the
	// magic is wrong, or the directory is not all there. A relative path is made absolute from
	// the process current directory, so later loads do not depend on it.
	bool Open(const char16_t *path);
	// Index of the first entry named like the part of `name` after its last "\" or "/" (ASCII
	// letters folded, at most 32 units), or -1. `size` (may be null) gets the stored size.
	int FindEntry(const char16_t *name, unsigned *size) const;
	// The entry's plain data in a new heap block (release with SYS_FileFree) and its size.
	// Names containing ".lua", ".tga", ".ble", ".dds", ".fx" or ".psh" (letters in any case)
	// whose data starts with a zip local header are unpacked (item 0). False with *buf null when
	// the entry is missing, its data ends past the end of the archive or cannot be read in full,
	// or it does not unpack. No log line.
	bool Load(const char16_t *name, void **buf, unsigned *size) const;

	const char16_t *Path() const { return m_path; }
	int Count() const { return m_entries.Count(); }
	const multifile_entry_s &Entry(int i) const { return m_entries[i]; }
	// Entry i's name, NUL-terminated, in `out` (33 units).
	void EntryName(int i, char16_t out[MULTIFILE_NAME_UNITS + 1]) const;

  private:
	char16_t m_path[MAX_PATH] = {};
	multifile_header_s m_header;
	uint64_t m_fileSize = 0; // at mounting; entries that end past it are refused unread
	TCArray<multifile_entry_s> m_entries;
	std::unordered_map<std::u16string, int> m_index; // folded name -> first entry
};

// Unpacks item 0 of a zip archive held in memory (traditional PKWARE encryption when
// `password` is not null) into a new heap block of its size + 128 bytes; *out null on failure.
// Fails when the declared size exceeds MULTIFILE_MAX_UNPACKED or the data does not match it
// (length or CRC); never writes past the block.
bool SYS_UnzipFirstItem(const void *zip, unsigned zipSize, const char *password, void **out,
                        unsigned *outSize);
