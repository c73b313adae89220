// app_registry.cpp: registry helpers of the application shell over the platform's store.
// Settings, below the subsystems. Depends on platform/win32/win_registry (the store) and the formatter.
#include "settings/app_registry.h"

#include "platform/win32/win_registry.h"
#include "platform/win32/win_wformat.h"
#include "sys/s_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Stores and reads the application's settings as numbers and text under one registry subkey, and
// turns GUID text into a GUID. APP_RegSetSubKey must choose the subkey first, since it is shared
// by all the read and write helpers. Each of them opens the key through Open and closes it before
// returning. Floats travel as text through the string helpers. The write helpers answer 0 for
// success and 1 for failure.
char16_t g_appRegInputKey[MAX_PATH];
GUID g_appActionMapGuid;
int g_appKeyboardSetting;

static char16_t s_subKey[MAX_PATH];

void APP_RegSetSubKey(const char16_t *subKey)
{
	size_t n = 0;
	// Null gives an empty subkey, and longer text is cut to MAX_PATH - 1 units.
	for (; subKey && subKey[n] && n < MAX_PATH - 1; n++)
		s_subKey[n] = subKey[n];
	s_subKey[n] = 0;
}

const char16_t *APP_RegGetSubKey()
{
	return s_subKey;
}

static HKEY Open(int machine)
{
	HKEY key = nullptr;
	// Creates the key when it is missing, so even a read can add an empty key. The caller must
	// close the result.
	if (RegCreateKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, s_subKey, 0, nullptr,
	                    REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
		return nullptr;
	return key;
}

DWORD APP_RegReadInt(int machine, const char16_t *name, DWORD def)
{
	HKEY key = Open(machine);
	if (!key)
		return def;
	DWORD type = 0, value = 0, size = sizeof(value);
	const LONG r = RegQueryValueExW(key, name, nullptr, &type, (BYTE *)&value, &size);
	RegCloseKey(key);
	return r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) ? value : def;
}

int APP_RegWriteInt(int machine, const char16_t *name, DWORD value)
{
	HKEY key = Open(machine);
	if (!key)
		return 1;
	const LONG r = RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE *)&value, sizeof(value));
	RegCloseKey(key);
	return r == ERROR_SUCCESS ? 0 : 1;
}

bool APP_RegReadString(int machine, const char16_t *name, char16_t *out, size_t cap)
{
	HKEY key = Open(machine);
	if (!key)
		return false;
	DWORD type = 0, size = 0;
	// Asks only for type and byte size first. A missing or non-REG_SZ value leaves `out` untouched
	// while the function still answers true, so callers must preset it, as APP_RegReadFloat does.
	if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
		// Read whole, then cut: a value longer than the caller's buffer is truncated, not lost.
		char16_t *buf = (char16_t *)calloc(size / 2 + 1, sizeof(char16_t));
		DWORD got = size;
		if (buf && RegQueryValueExW(key, name, nullptr, &type, (BYTE *)buf, &got) == ERROR_SUCCESS &&
		    cap > 0) {
			size_t n = 0;
			// Sizes are in bytes, hence the halving: "abc" takes 8 bytes, and with cap 3 it comes
			// out as "ab".
			for (; n < got / 2 && buf[n] && n + 1 < cap; n++)
				out[n] = buf[n];
			out[n] = 0;
		}
		free(buf);
	}
	RegCloseKey(key);
	return true;
}

int APP_RegWriteString(int machine, const char16_t *name, const char16_t *value)
{
	HKEY key = Open(machine);
	if (!key)
		return 1;
	const char16_t *v = value ? value : u"";
	// The byte count includes the terminator: "ab" gives (2 + 1) * 2 = 6.
	const LONG r = RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)v, (DWORD)(SYS_StrLenW(v) + 1) * 2);
	RegCloseKey(key);
	return r == ERROR_SUCCESS ? 0 : 1;
}

float APP_RegReadFloat(int machine, const char16_t *name, float def)
{
	char16_t text[66];
	text[0] = 0;
	if (!APP_RegReadString(machine, name, text, 66) || !text[0])
		return def;
	char narrow[66];
	size_t n = 0;
	// Units outside ASCII become '?', where sscanf stops; a leading number still counts.
	for (; text[n] && n < 65; n++)
		narrow[n] = text[n] < 0x80 ? (char)text[n] : '?';
	narrow[n] = 0;
	float f;
	return sscanf(narrow, "%f", &f) == 1 ? f : def;
}

int APP_RegWriteFloat(int machine, const char16_t *name, float value)
{
	char16_t text[64];
	// Six decimals are kept, so 0.0000001 is stored as "0.000000".
	WIN_snwprintf(text, 64, u"%f", (double)value);
	return APP_RegWriteString(machine, name, text);
}

static int Hex(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

bool APP_ParseGuid(const char *text, GUID *guid)
{
	// {8-4-4-4-12}
	if (!text || strlen(text) != 38 || text[0] != '{' || text[37] != '}')
		return false;
	uint8_t b[16];
	int nb = 0;
	for (int i = 1; i < 37;) {
		// These are the dash positions; the other 32 characters pair up into 16 bytes.
		if (i == 9 || i == 14 || i == 19 || i == 24) {
			if (text[i] != '-')
				return false;
			i++;
			continue;
		}
		const int hi = Hex(text[i]), lo = Hex(text[i + 1]);
		if (hi < 0 || lo < 0)
			return false;
		b[nb++] = (uint8_t)(hi * 16 + lo);
		i += 2;
	}
	// The first three fields are read high byte first, so "00112233" becomes 0x00112233. `guid` is
	// written only after the whole text has parsed.
	guid->Data1 = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
	guid->Data2 = (uint16_t)((b[4] << 8) | b[5]);
	guid->Data3 = (uint16_t)((b[6] << 8) | b[7]);
	memcpy(guid->Data4, b + 8, 8);
	return true;
}
