// s_zip.h: unpacking zip archives (from memory or a file) into a folder, and the in-memory zip
// writer's self-test, for the system script library.
// Foundation library; minizip with our own memory I/O, zlib. Items are unpacked in pieces, so an
// item costs memory and time by the data it holds, not by the size it declares. An item that is
// not written in full (a name that would leave the folder: "..", absolute names, drive letters; a
// path too long; data shorter than declared or unreadable; a CRC error; a declared size beyond
// the item limit; a file that cannot be written) adds a negative code to the result, logs one
// line naming it and changes nothing on disk: each file is written beside its target under a
// temporary name and renamed over the target only once whole, so a file of its name already
// there is kept. The temporary is the target's name plus ".unzip~"; when that would not fit in a
// path, a short name ("~", "~1", ...) made new in the item's folder or else the unpack's, so no
// file already there is touched and every item whose own path fits is written.
// Traditional PKWARE encryption is done here (the system's minizip is built without it). Main
// thread only.
#pragma once

#include <cstdint>

// What an item with an unsafe name adds to an unpack's result.
#define SYS_UNZIP_SKIPPED (-102)

// Unpacks every item of the zip in memory under `dir` (UTF-16, "\" or "/" separators; made with
// the folders above it when missing; null: every item is read and checked but nothing is
// written). The sum of the zip calls' result codes, each item not written in full adding its own
// (0 when everything succeeded); -1 when the data is no zip.
int SYS_UnZipMem(const void *data, unsigned size, const char16_t *dir);
// The same for a zip file found at `path`.
int SYS_UnZipFile(const char16_t *path, const char16_t *dir);
// True when an item name stays inside the folder it is unpacked into.
bool SYS_ZipNameIsSafe(const char *name);
// Builds a 100000-byte in-memory zip with one 1000-byte item "simple.dat" enciphered with the
// program's fixed password, and reads it back; true when the item came back intact.
bool SYS_ZipMemSelfTest();
