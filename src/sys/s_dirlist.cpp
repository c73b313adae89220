// s_dirlist.cpp: folder listings (SYS_CFileList), SYS_DirCopy, and the search list's
// file-name collection (SYS_CFileSearch::FindAll and its helpers).
// Foundation library; directory search through the Win32 layer, whose wildcards follow
// Windows ("*.*" matches names without a dot).
#include "sys/s_dirlist.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/T_memalloc.h"
#include "base/T_sort.h"
#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

// Gathers file names from folders, either into linked lists allocated from g_memWork or into the
// sorted, duplicate-free array of the search list. ListDir and ListCurrent reset the list and the
// tail pointer, ProcessDir then walks the folder and hands each accepted name to Append, and
// FreeList gives the memory back. Names are relative to the process current directory, so ListDir
// and CollectDir enter the folder first and go back afterwards. FindAll sends folder and archive
// names through MatchName and AddName, and sorts once at the end.
static inline char16_t FoldA(char16_t c)
{
	return (c >= u'A' && c <= u'Z') ? (char16_t)(c + 32) : c;
}

// ---- SYS_CFileList ----------------------------------------------------------------------

void SYS_CFileList::Append(SYS_filelist_s *list, const char16_t *prefix, const char16_t *name)
{
	const size_t lp = SYS_StrLenW(prefix), ln = SYS_StrLenW(name);
	filelist_node_s *node = (filelist_node_s *)g_memWork.Malloc((int)sizeof(filelist_node_s));
	char16_t *text = (char16_t *)g_memWork.Malloc((int)((lp + ln + 1) * sizeof(char16_t)));
	// If either allocation fails the name is dropped: the list, its count and m_last stay as they
	// were.
	if (!node || !text) {
		g_memWork.Free(node);
		g_memWork.Free(text);
		return;
	}
	memcpy(text, prefix, lp * sizeof(char16_t));
	// ln + 1 takes the terminator along: "sub\" and "a.txt" fill 4 + 5 + 1 = 10 units.
	memcpy(text + lp, name, (ln + 1) * sizeof(char16_t));
	node->name = text;
	node->next = nullptr;
	// m_last belongs to the lister, not to the list, and is read only when the list has a first
	// node. A list must therefore be filled by the lister that reset it.
	if (!list->first)
		list->first = node;
	else
		m_last->next = node;
	m_last = node;
	list->count++;
}

void SYS_CFileList::ProcessDir(const char16_t *prefix, const char16_t *pattern, SYS_filelist_s *list,
                               int mode, int recurse)
{
	char16_t search[MAX_PATH];
	WIN32_FIND_DATAW fd;
	HANDLE h = INVALID_HANDLE_VALUE;
	if (SYS_StrCatW(search, MAX_PATH, prefix, pattern))
		h = FindFirstFileW(search, &fd);
	else
		SetLastError(ERROR_FILENAME_EXCED_RANGE);
	if (h == INVALID_HANDLE_VALUE) {
		// Read before GetCurrentDirectoryW, which could replace the error code. A pattern that
		// matches nothing ends up in this branch too and is logged.
		const int error = (int)GetLastError();
		char16_t cwd[MAX_PATH];
		const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
		if (n == 0 || n >= MAX_PATH)
			cwd[0] = 0;
		SYS_FILE_LOG_AT(660, "SYS_CFileList::ProcessDir");
		S_ConsolePrintfE("Invalid File Handle. Get Last Error reports %d\n", error);
		S_ConsolePrintfE(u"Dir process[%s%s] current[%s]\n", prefix, pattern, cwd);
		return;
	}
	do {
		// The compared lengths 2 and 3 include the terminator, so ".git" is kept. Without this
		// skip a recursive walk would enter "." again and again. The continue jumps to the loop
		// condition, so FindNextFileW still advances.
		if (!std::char_traits<char16_t>::compare(fd.cFileName, u".", 2) ||
		    !std::char_traits<char16_t>::compare(fd.cFileName, u"..", 3))
			continue;
		const bool folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
		// Prefix and name together may have at most MAX_PATH - 2 characters, which leaves room for
		// the backslash and terminator that the recursion below needs.
		if (SYS_StrLenW(prefix) + SYS_StrLenW(fd.cFileName) + 1 >= MAX_PATH) {
			S_ConsolePrintfE(u"Path too long: %s%s\n", prefix, fd.cFileName);
			continue;
		}
		if ((mode == FILELIST_FOLDERS && folder) || (mode == FILELIST_FILES && !folder) ||
		    (mode != FILELIST_FOLDERS && mode != FILELIST_FILES))
			Append(list, prefix, fd.cFileName);
		// Independent of the mode: with FILELIST_FILES a folder is not listed but still walked.
		// Its own entry, if listed, comes before its contents.
		if (recurse && folder) {
			char16_t sub[MAX_PATH];
			if (SYS_StrCatW(sub, MAX_PATH, prefix, fd.cFileName, u"\\"))
				ProcessDir(sub, pattern, list, mode, recurse);
		}
	} while (FindNextFileW(h, &fd));
	FindClose(h);
}

void SYS_CFileList::ListDir(const char16_t *dir, const char16_t *pattern, SYS_filelist_s *list, int mode,
                            int recurse)
{
	if (!list)
		return;
	list->count = 0;
	list->first = nullptr;
	m_last = nullptr;
	char16_t saved[MAX_PATH];
	const DWORD n = GetCurrentDirectoryW(MAX_PATH, saved);
	// A folder that cannot be entered lists nothing: listing whatever folder is current
	// instead would hand the caller names from somewhere else.
	if (!dir || !SetCurrentDirectoryW(dir)) {
		S_LOG_ERR(u"Cannot enter folder %s [last erro = %d]\n", dir ? dir : u"", (int)GetLastError());
		return;
	}
	// The prefix starts empty because the listed folder is now the current one; deeper levels pass
	// "sub\" and so on.
	ProcessDir(u"", pattern ? pattern : u"*.*", list, mode, recurse);
	if (n > 0 && n < MAX_PATH)
		SetCurrentDirectoryW(saved);
}

// Does not change folder, so there is nothing to restore; CollectDir uses it after entering the
// folder itself.
void SYS_CFileList::ListCurrent(SYS_filelist_s *list, int mode, int recurse)
{
	if (!list)
		return;
	list->count = 0;
	list->first = nullptr;
	m_last = nullptr;
	ProcessDir(u"", u"*.*", list, mode, recurse);
}

void SYS_CFileList::FreeList(SYS_filelist_s *list)
{
	if (!list)
		return;
	for (filelist_node_s *n = list->first; n;) {
		filelist_node_s *next = n->next;
		g_memWork.Free(n->name);
		g_memWork.Free(n);
		n = next;
	}
	list->first = nullptr;
	list->count = 0;
}

// Walks from the head on each call, so the cost grows with i. The text belongs to the list and is
// gone after FreeList.
const char16_t *SYS_CFileList::GetName(const SYS_filelist_s *list, int i)
{
	if (!list || !list->first || i >= list->count)
		return nullptr;
	const filelist_node_s *n = list->first;
	for (int k = 0; k < i && n; k++)
		n = n->next;
	return n ? n->name : nullptr;
}

void SYS_CFileList::Sort(SYS_filelist_s *list, int ascending)
{
	if (!list)
		return;
	// Only the name pointers change places; the nodes keep their links, so the tail node stays the
	// tail.
	std::vector<char16_t *> names;
	for (filelist_node_s *n = list->first; n; n = n->next)
		names.push_back(n->name);
	// Equal names must give false both ways, as std::sort requires. Names that differ only in
	// ASCII case end up in no fixed order.
	std::sort(names.begin(), names.end(), [ascending](const char16_t *a, const char16_t *b) {
		const int c = SYS_StrCmpIW(a, b);
		return ascending ? c < 0 : c > 0;
	});
	size_t k = 0;
	for (filelist_node_s *n = list->first; n; n = n->next)
		n->name = names[k++];
}

int SYS_DirCopy(const char16_t *dstDir, const char16_t *srcDir, const char16_t *pattern, int mode,
                int recurse)
{
	SYS_CFileList lister;
	SYS_filelist_s list;
	lister.ListDir(srcDir, pattern, &list, mode, recurse);
	SYS_CFileList::Sort(&list, 1);
	for (filelist_node_s *n = list.first; n; n = n->next) {
		char16_t src[MAX_PATH], dst[MAX_PATH];
		// The listed names are relative to srcDir, so the same name is joined to both folders:
		// "sub\a.txt" is read from srcDir\sub and written to dstDir\sub.
		if (!SYS_StrCatW(src, MAX_PATH, srcDir, u"\\", n->name) ||
		    !SYS_StrCatW(dst, MAX_PATH, dstDir, u"\\", n->name)) {
			S_ConsolePrintfE(u" SYS_FileCopy( %s,%s) \n", dstDir, n->name);
			continue;
		}
		SYS_FileCopy(dst, src);
	}
	SYS_CFileList::FreeList(&list);
	return 0;
}

// ---- the search list's name collection --------------------------------------------------

static std::u16string Folded(const char16_t *s)
{
	std::u16string f;
	for (; s && *s; s++)
		f += FoldA(*s);
	return f;
}

// The first spelling collected wins: after "Data.txt", a later "DATA.TXT" folds to the same key
// and is dropped.
void SYS_CFileSearch::AddName(const TCStringW &name)
{
	// The set holds the folded names already collected, so the test is not a walk of the array.
	if (!name.Str() || !m_nameSet.insert(Folded(name.Str())).second)
		return;
	m_names.Add(name);
}

static bool HasSub(const char16_t *s, const char16_t *sub)
{
	// Exact-case search. Testing i + n <= len avoids the unsigned wrap of len - n when `sub` is
	// longer than `s`.
	const size_t n = SYS_StrLenW(sub), len = SYS_StrLenW(s);
	for (size_t i = 0; i + n <= len; i++)
		if (!memcmp(s + i, sub, n * sizeof(char16_t)))
			return true;
	return false;
}

// A null pattern accepts any name; with two patterns both must occur, in either order. Returns 1
// for a duplicate as well, so the sum counts matches, not names added.
int SYS_CFileSearch::MatchName(const char16_t *name, const char16_t *p1, const char16_t *p2)
{
	if (!name || (p1 && !HasSub(name, p1)) || (p2 && !HasSub(name, p2)))
		return 0;
	AddName(TCStringW(name));
	return 1;
}

int SYS_CFileSearch::CollectDir(const char16_t *dir, const char16_t *p1, const char16_t *p2)
{
	char16_t saved[MAX_PATH];
	const DWORD n = GetCurrentDirectoryW(MAX_PATH, saved);
	if (!dir || !SetCurrentDirectoryW(dir)) {
		S_LOG_ERR(u"Cannot enter folder %s [last erro = %d]\n", dir ? dir : u"", (int)GetLastError());
		return 0;
	}
	SYS_CFileList lister;
	SYS_filelist_s list;
	lister.ListCurrent(&list, FILELIST_ALL, 0);
	int matches = 0;
	for (filelist_node_s *node = list.first; node; node = node->next)
		matches += MatchName(node->name, p1, p2);
	// FindAll passes several folders in turn, and a relative one has to resolve from the same
	// starting folder each time.
	if (n > 0 && n < MAX_PATH)
		SetCurrentDirectoryW(saved);
	SYS_CFileList::FreeList(&list);
	return matches;
}

namespace {
// The collected names sort through the maps' index sort, keyed by the case-insensitive compare.
struct NameKey
{
	TCStringW s;
};
struct NameEntry
{
	NameKey key;
};
} // namespace

// Must stand before SortNames, whose use of T_IndexSort would otherwise instantiate the general
// template.
template <> struct T_KeyCompare<NameKey>
{
	static int Cmp(const NameKey &a, const NameKey &b) { return a.s.Compare(b.s); }
};

void SYS_CFileSearch::SortNames()
{
	const int n = m_names.Count();
	if (n < 2)
		return;
	TCArray<NameEntry> tmp;
	tmp.SetMax(n);
	for (int i = 0; i < n; i++) {
		NameEntry e;
		// Moved out here and moved back by position below, so m_names keeps its count and only
		// changes order.
		e.key.s = std::move(m_names[i]);
		tmp.Add(std::move(e));
	}
	T_IndexSort<NameEntry, NameKey>::Sort(tmp, 0, n); // the whole range, last name included
	for (int i = 0; i < n; i++)
		m_names[i] = std::move(tmp[i].key.s);
}

int SYS_CFileSearch::FindAll(const char16_t *p1, const char16_t *p2)
{
	// Setting m_count alone releases no string, so each one is freed first. The set is cleared
	// with the array, or AddName would refuse names from the previous search.
	for (int i = 0; i < m_names.Count(); i++)
		m_names[i].Free();
	m_names.m_count = 0;
	m_nameSet.clear();

	// The order of the sources decides which spelling survives: current folder, then the entries
	// in list order, then the main folder.
	CollectDir(g_dirCurrent, p1, p2);
	for (int i = 0; i < m_entries.Count(); i++) {
		const filesearch_entry_s &e = m_entries[i];
		if (e.type == 2 && e.archive) {
			for (int k = 0; k < e.archive->Count(); k++) {
				char16_t name[MULTIFILE_NAME_UNITS + 1];
				e.archive->EntryName(k, name);
				MatchName(name, p1, p2);
			}
		} else if (e.type == 1) {
			CollectDir(e.path, p1, p2);
		}
	}
	CollectDir(g_dirMain, p1, p2);
	SortNames();
	// The number of distinct names; the match counts returned by CollectDir are not used.
	return m_names.Count();
}
