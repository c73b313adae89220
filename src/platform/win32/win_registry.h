// win_registry.h: the registry calls the engine makes, over a small persistent store.
// Platform layer (win32). One file per key under $XDG_CONFIG_HOME/fire/registry (default
// ~/.config), holding typed values (REG_DWORD, REG_SZ, any other type as raw bytes). Every
// write rewrites the key's file through a temporary file and a rename, under an advisory lock,
// so a crash or a second process never leaves a half-written store. Nothing is cached: a value
// written by one process is read by the next call of any other. Key and value names compare
// without regard to case, as on Windows.
#pragma once

#include "platform/win32/win_types.h"

#include <cstdint>

struct WIN_RegKey;
typedef WIN_RegKey *HKEY;
typedef DWORD REGSAM;

// Predefined roots. GAP: Linux has no machine-wide writable store; HKEY_LOCAL_MACHINE is a
// second tree beside the user's, in the same config folder.
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234
#endif
#define ERROR_REGISTRY_IO_FAILED 1016

// Opens `subKey` below `root` (a predefined root or an open key), creating it when missing.
// *result receives a new handle to close with RegCloseKey; *disposition (may be null) tells
// whether it was made. ERROR_SUCCESS; ERROR_INVALID_HANDLE for a bad root; ERROR_ACCESS_DENIED
// when the store folder cannot be made; ERROR_INVALID_PARAMETER for a null result or a subkey
// of 260 units or more.
LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM sam,
                     void *security, HKEY *result, DWORD *disposition);
// As RegCreateKeyExW, but ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM sam, HKEY *result);
// Reads a value (name null or "" is the key's default value). *type (may be null) gets its
// type. With data null only *dataSize is set; a buffer smaller than the value gives
// ERROR_MORE_DATA with the needed size in *dataSize. ERROR_FILE_NOT_FOUND when missing.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD *reserved, DWORD *type, BYTE *data, DWORD *dataSize);
// Writes a value, replacing one of the same name. REG_DWORD needs 4 bytes; REG_SZ data is
// UTF-16 bytes (its terminator included by the caller, as on Windows). ERROR_REGISTRY_IO_FAILED
// when the store cannot be written (nothing is lost: the old file stays).
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD dataSize);
// Removes a value; ERROR_FILE_NOT_FOUND when it was not there.
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// Closes a handle of RegCreateKeyExW / RegOpenKeyExW. Predefined roots are ignored.
LONG RegCloseKey(HKEY key);
