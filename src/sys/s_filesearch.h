// s_filesearch.h: the file search list: mounted archives first, then folders on disk, and the
// name collection of directory listings.
// Foundation library (file layer); stands on s_file's helpers and on the archive reader
// (s_multifile). Main thread only, like s_file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "base/T_array.h"
#include "base/T_string.h"
#include "platform/win32/win_types.h"

class CMultiFile;

// One place of the search list.
struct filesearch_entry_s
{
	uint32_t type = 0;             // 1 directory, 2 multi-file archive
	char16_t path[MAX_PATH] = {};  // always absolute
	CMultiFile *archive = nullptr; // type 2; null once closed
};

// The file search list: mounted archives first, then a fixed order of folders on disk.
class SYS_CFileSearch
{
  public:
	enum
	{
		FOUND_NONE = 0,
		FOUND_DISK = 1,
		FOUND_ARCHIVE = 2
	};

	SYS_CFileSearch() = default;
	// Clear, then the arrays are freed (at exit).
	~SYS_CFileSearch();
	SYS_CFileSearch(const SYS_CFileSearch &) = delete;
	SYS_CFileSearch &operator=(const SYS_CFileSearch &) = delete;

	// Appends a directory entry: a path containing ":\" as it is, any other as g_dirCurrent +
	// "\" + path. True; false (logged) when the result would be too long.
	bool AddPath(const char16_t *path);
	// Opens the archive and appends it (path made absolute as in AddPath); false, logged
	// "Error opening mulitfile %s\n", nothing added when it cannot be opened.
	bool AddMultiFile(const char16_t *path);
	// Looks `name` up: 2 in an archive (*where = the CMultiFile*, *size = the stored size),
	// 1 on disk (*where = the found-path buffer, valid until the next Find), 0 not found
	// (*where null). Archives and folders are searched for the name after its last "\" or "/";
	// the name as given is tried too (below the current folder when relative).
	int Find(const char16_t *name, void **where, unsigned *size);
	// Removes the first entry whose path equals `path` (doubled backslashes collapsed, in place,
	// in `path` and, for an absolute path, in the entries); its archive is closed. False and
	// logged "can't remove path %s\n" when none matches.
	bool RemovePath(char16_t *path);
	// Removes the first entry whose archive is `archive` (null: the first entry without one)
	// without closing it; the last entry takes its place. False when none matches.
	bool RemoveArchive(CMultiFile *archive);
	// Closes every archive (entries stay, skipped from then on) and empties the names. True.
	bool Clear();
	// Removes by a script's text: the entry whose path is `text` made absolute (as in AddPath)
	// when there is one; otherwise every entry whose path contains `text` (archives closed).
	// True when anything was removed.
	bool RemoveMatching(const char16_t *text);
	// Copies the file `source` as Find finds it (on disk or in an archive) to `target`; true
	// when the copy was written.
	bool CopyFound(const char16_t *target, const char16_t *source);
	// Adds the archive `name` as Find finds it on disk; false, logged "Multi file not found %s\n",
	// when it is not there.
	bool AddFoundMultiFile(const char16_t *name);

	// Name collection (directory listing file). Appends unless an equal name (case-insensitive)
	// is already there.
	void AddName(const TCStringW &name);
	// When every non-null pattern occurs in `name` (case-sensitive), AddName and 1; else 0.
	int MatchName(const char16_t *name, const char16_t *p1, const char16_t *p2);
	// Lists `dir` (files and folders, no subfolders) and matches each name; the number of
	// matches. A folder that cannot be entered logs and gives 0.
	int CollectDir(const char16_t *dir, const char16_t *p1, const char16_t *p2);
	// Collects, sorted and without duplicates, every name containing p1 and p2 from the current
	// folder, each archive and directory of the list and the main folder; their number. The
	// names stay until the next FindAll or Clear.
	int FindAll(const char16_t *p1, const char16_t *p2);
	int NameCount() const { return m_names.Count(); }
	// Null outside 0..NameCount()-1.
	const char16_t *Name(int i) const { return (i >= 0 && i < m_names.Count()) ? m_names[i].Str() : nullptr; }

	int EntryCount() const { return m_entries.Count(); }
	const filesearch_entry_s &Entry(int i) const { return m_entries[i]; }

  private:
	// `dir` + "\" + base into m_found when present; false when `dir` is empty or too long.
	bool Probe(const char16_t *dir, const char16_t *base);
	void SortNames();

	TCArray<filesearch_entry_s> m_entries;
	TCArray<TCStringW> m_names;
	std::unordered_set<std::u16string> m_nameSet; // folded names, for AddName's test
	char16_t m_found[MAX_PATH] = {};
};

extern SYS_CFileSearch g_fileSearch;
