// s_dirlist.h: listing a folder into a list of names, and copying a folder's files.
// Foundation library. Nodes and names live in g_memWork; listing changes the process current
// directory and restores it. The search list's name collection (FindAll) is in s_dirlist.cpp
// too. Main thread only.
#pragma once

#include "platform/win32/win_types.h"

struct filelist_node_s
{
	char16_t *name; // folder prefix relative to the listed folder + file name
	filelist_node_s *next;
};

struct SYS_filelist_s
{
	int count = 0;
	filelist_node_s *first = nullptr;
};

// Listing modes.
#define FILELIST_ALL 0
#define FILELIST_FOLDERS 1
#define FILELIST_FILES 2

class SYS_CFileList
{
  public:
	// Empties `list` (its old nodes are not freed: FreeList them first) and lists `dir` for
	// `pattern` (Windows wildcards): mode 1 folders only, 2 files only, other both; with
	// `recurse`, matching subfolders are walked depth first, their items named "sub\name".
	// A folder that cannot be entered leaves the list empty and logs.
	void ListDir(const char16_t *dir, const char16_t *pattern, SYS_filelist_s *list, int mode, int recurse);
	// The same for the process current directory with "*.*".
	void ListCurrent(SYS_filelist_s *list, int mode, int recurse);
	// Gives every node and name back to g_memWork; the list is empty afterwards.
	static void FreeList(SYS_filelist_s *list);
	// Name i (an index below 0 gives the first); null when i >= count.
	static const char16_t *GetName(const SYS_filelist_s *list, int i);
	// Orders the names without regard to ASCII case: A to Z when `ascending` is non-zero.
	static void Sort(SYS_filelist_s *list, int ascending);

  private:
	void ProcessDir(const char16_t *prefix, const char16_t *pattern, SYS_filelist_s *list, int mode,
	                int recurse);
	void Append(SYS_filelist_s *list, const char16_t *prefix, const char16_t *name);

	filelist_node_s *m_last = nullptr;
};

// Copies every listed name of srcDir (ListDir, sorted ascending) to dstDir with SYS_FileCopy;
// failed copies are logged there and skipped. 0.
int SYS_DirCopy(const char16_t *dstDir, const char16_t *srcDir, const char16_t *pattern, int mode,
                int recurse);
