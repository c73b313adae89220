// s_filesearch.cpp: the file search list.
// Foundation library (file layer).
#include "sys/s_filesearch.h"

#include <cstring>

#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

// Resolves bare file names to an open archive or a disk path through one shared list,
// g_fileSearch. The Add methods append entries that Find walks, archives before folders; a disk
// hit is left in m_found, which the next Find overwrites. The list owns its archives, so taking an
// entry out either closes the archive or, in RemoveArchive, hands it back to the caller. CopyFound
// and AddFoundMultiFile build on Find and use its result at once, while m_found still holds it.
SYS_CFileSearch g_fileSearch;

// ---- the search list --------------------------------------------------------------------

SYS_CFileSearch::~SYS_CFileSearch()
{
	// The entries hold raw archive pointers and have no destructor of their own, so the archives
	// must be deleted here, before the array goes.
	Clear();
}

// A path containing ":\" is absolute; any other is taken below the current folder.
static bool MakeAbsolute(char16_t *out, const char16_t *path)
{
	if (SYS_StrContainsW(path, u":\\"))
		return SYS_StrCatW(out, MAX_PATH, path, u"");
	// g_dirCurrent already ends in a backslash, so "C:\game\" and "data" give "C:\game\\data";
	// RemovePath collapses such pairs before it compares.
	return SYS_StrCatW(out, MAX_PATH, g_dirCurrent, u"\\", path);
}

bool SYS_CFileSearch::AddPath(const char16_t *path)
{
	filesearch_entry_s e;
	e.type = 1;
	if (!path || !MakeAbsolute(e.path, path)) {
		S_LOG_ERR(u"Search path too long: %s\n", path ? path : u"");
		return false;
	}
	m_entries.Add(e, 8);
	return true;
}

bool SYS_CFileSearch::AddMultiFile(const char16_t *path)
{
	filesearch_entry_s e;
	e.type = 2;
	CMultiFile *mf = new CMultiFile;
	// The tests run left to right, so Open is tried only with a non-null path that fits; on any
	// failure the new object is still ours to delete.
	if (!path || !MakeAbsolute(e.path, path) || !mf->Open(path)) {
		S_ConsolePrintfE(u"Error opening mulitfile %s\n", path ? path : u"");
		delete mf;
		return false;
	}
	// From here the list owns the archive.
	e.archive = mf;
	m_entries.Add(e, 8);
	return true;
}

bool SYS_CFileSearch::Probe(const char16_t *dir, const char16_t *base)
{
	// A folder not set yet is skipped: probing "" + "\" + base would ask the root.
	if (!dir || !dir[0])
		return false;
	if (!SYS_StrCatW(m_found, MAX_PATH, dir, u"\\", base))
		return false;
	return SYS_FileIsPresent(m_found) != 0;
}

int SYS_CFileSearch::Find(const char16_t *name, void **where, unsigned *size)
{
	if (where)
		*where = nullptr;
	if (!name || !name[0])
		return FOUND_NONE;
	const char16_t *base = SYS_BaseName(name);

	for (int i = 0; i < m_entries.Count(); i++) {
		filesearch_entry_s &e = m_entries[i];
		// A null archive is an entry closed by Clear, which stays in the list. A hit here ends the
		// search, so an archived file hides one of the same name on disk.
		if (e.type == 2 && e.archive && e.archive->FindEntry(base, size) >= 0) {
			if (where)
				*where = e.archive;
			return FOUND_ARCHIVE;
		}
	}

	// Each Probe rewrites m_found, and the search stops at the first hit so that the winning path
	// stays in it. The user folders come first and thus override same-named files in the later
	// folders.
	bool found = Probe(g_dirAllUsers, base) || Probe(g_dirUser, base);
	if (!found && SYS_FileIsPresent(name)) {
		SYS_StrCatW(m_found, MAX_PATH, name, u""); // present implies it fits
		found = true;
	}
	found = found || Probe(g_dirCurrent, base);
	for (int i = 0; !found && i < m_entries.Count(); i++)
		if (m_entries[i].type == 1)
			found = Probe(m_entries[i].path, base);
	found = found || Probe(g_dirMain, base);
	if (!found) {
		// Failed probes leave their last attempt in the buffer, so it is emptied.
		m_found[0] = 0;
		return FOUND_NONE;
	}
	if (where)
		*where = m_found;
	return FOUND_DISK;
}

bool SYS_CFileSearch::RemovePath(char16_t *path)
{
	if (path) {
		SYS_PathCollapse(path);
		const bool absolute = SYS_StrContainsW(path, u":\\");
		for (int i = 0; i < m_entries.Count(); i++) {
			filesearch_entry_s &e = m_entries[i];
			if (absolute)
				SYS_PathCollapse(e.path);
			if (SYS_StrCmpIW(e.path, path) == 0) {
				delete e.archive;
				// The last entry fills the gap instead of shifting the rest, which changes the
				// search order: removing B from A, B, C, D leaves A, D, C.
				if (i != m_entries.Count() - 1)
					e = m_entries[m_entries.Count() - 1];
				m_entries.m_count--;
				return true;
			}
		}
	}
	S_ConsolePrintfE(u"can't remove path %s\n", path ? path : u"");
	return false;
}

bool SYS_CFileSearch::RemoveArchive(CMultiFile *archive)
{
	for (int i = 0; i < m_entries.Count(); i++) {
		if (m_entries[i].archive == archive) {
			if (i != m_entries.Count() - 1)
				m_entries[i] = m_entries[m_entries.Count() - 1];
			m_entries.m_count--;
			return true;
		}
	}
	return false;
}

bool SYS_CFileSearch::Clear()
{
	for (int i = 0; i < m_entries.Count(); i++) {
		delete m_entries[i].archive;
		// Nulled so that Find skips the entry and a second Clear does not delete the archive
		// again.
		m_entries[i].archive = nullptr;
	}
	for (int i = 0; i < m_names.Count(); i++)
		m_names[i].Free();
	m_names.m_count = 0;
	// Emptied together with m_names; a name left here would still count as already collected.
	m_nameSet.clear();
	return true;
}

bool SYS_CFileSearch::RemoveMatching(const char16_t *text)
{
	if (!text)
		return false;
	char16_t path[MAX_PATH];
	// An exact match removes just that one entry; the substring pass runs only when there is none.
	if (MakeAbsolute(path, text) && RemovePath(path))
		return true;
	// Every entry whose path holds the text goes. A removal moves the last entry into the freed
	// slot, so that slot is examined again; a removed archive is closed.
	bool any = false;
	// An empty text occurs in every path, so without the text[0] test it would empty the whole
	// list.
	for (int i = 0; text[0] && i < m_entries.Count();) {
		const filesearch_entry_s &e = m_entries[i];
		if (!SYS_StrContainsW(e.path, text)) {
			i++;
			continue;
		}
		bool removed;
		if (CMultiFile *archive = e.archive) {
			// RemoveArchive overwrites the slot `e` refers to, so the pointer is taken out first
			// and deleted afterwards.
			removed = RemoveArchive(archive);
			if (removed)
				delete archive;
		} else {
			char16_t copy[MAX_PATH];
			// RemovePath edits its argument and may move another entry into this slot, so it gets
			// a copy.
			memcpy(copy, e.path, sizeof(copy));
			removed = RemovePath(copy);
		}
		if (removed)
			any = true;
		else
			i++;
	}
	return any;
}

bool SYS_CFileSearch::CopyFound(const char16_t *target, const char16_t *source)
{
	void *where = nullptr;
	unsigned size = 0;
	void *buf = nullptr;
	const int found = Find(source, &where, &size);
	bool loaded = false;
	// With buf null, SYS_FileLoad allocates the block and sets size itself, as Find gives no size
	// for a disk file.
	if (found == FOUND_DISK)
		loaded = SYS_FileLoad((const char16_t *)where, &buf, &size, -1) == 0 && buf;
	else if (found == FOUND_ARCHIVE)
		loaded = ((CMultiFile *)where)->Load(source, &buf, &size);
	if (!loaded)
		return false;
	// A failed save is a failed copy.
	const bool written = SYS_FileSaveRaw(target, buf, size) == 0;
	SYS_FileFree(&buf);
	return written;
}

bool SYS_CFileSearch::AddFoundMultiFile(const char16_t *name)
{
	void *where = nullptr;
	unsigned size = 0;
	if (Find(name, &where, &size) != FOUND_DISK) {
		S_ConsolePrintfE(u"Multi file not found %s\n", name);
		return false;
	}
	char16_t found[MAX_PATH];
	return SYS_StrCatW(found, MAX_PATH, (const char16_t *)where, u"") && AddMultiFile(found);
}
