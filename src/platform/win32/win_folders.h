// win_folders.h: the shell's special folders, as the engine asks for them.
// Platform layer (win32). The local application-data folder is $XDG_DATA_HOME (default
// ~/.local/share); the all-users folder is "all-users" below it, since Linux has no writable
// machine-wide one. The environment is the override tests use to keep away from the real home.
#pragma once

#include "platform/win32/win_types.h"

#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

// Fills `path` (MAX_PATH units) with the folder in Windows form ("C:\home\me\.local\share"),
// without a trailing "\", creating it when missing. S_OK; E_INVALIDARG for an unknown folder;
// E_FAIL when it cannot be made or does not fit.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
