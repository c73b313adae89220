// win_folders.cpp: special folders over the XDG base directories.
// Platform layer (win32).
#include "platform/win32/win_folders.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/win32/win_file.h"

// mkdir -p, for the XDG base which may not exist on a fresh account.
static bool MakeDirs(const std::string &path)
{
	for (size_t i = 1; i <= path.size(); i++) {
		if (i == path.size() || path[i] == '/') {
			std::string part = path.substr(0, i);
			if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
				return false;
		}
	}
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path)
{
	if (!path)
		return E_INVALIDARG;
	path[0] = 0;
	std::string base;
	const char *xdg = getenv("XDG_DATA_HOME");
	if (xdg && xdg[0] == '/') {
		base = xdg;
	} else {
		const char *home = getenv("HOME");
		if (!home || home[0] != '/')
			return E_FAIL;
		base = std::string(home) + "/.local/share";
	}
	while (base.size() > 1 && base.back() == '/')
		base.pop_back();
	switch (folder & ~CSIDL_FLAG_CREATE) {
	case CSIDL_APPDATA:
	case CSIDL_LOCAL_APPDATA:
		break;
	// GAP: no writable machine-wide folder on Linux; all users share one below the user's.
	case CSIDL_COMMON_APPDATA:
		base += "/all-users";
		break;
	default:
		return E_INVALIDARG;
	}
	if (!MakeDirs(base))
		return E_FAIL;
	return WIN_PathFromLinux(base.c_str(), path, MAX_PATH) ? S_OK : E_FAIL;
}
