// app_registry.h: the application's registry values, the input-ownership key and the action-map
// GUID that scripts set through _App.
// Settings, below the subsystems (the shell and input read them). Values live under HKEY_CURRENT_USER (machine 0) or HKEY_LOCAL_MACHINE
// (machine non-zero) in the subkey set by APP_RegSetSubKey; each call opens (creating) the key
// and closes it again, so values persist between runs at once. Never raises, never throws.
#pragma once

#include "platform/win32/win_types.h"

// The value subkey (UTF-16, at most 259 units; longer is cut). Empty at start.
void APP_RegSetSubKey(const char16_t *subKey);
const char16_t *APP_RegGetSubKey();
// The DirectInput device-ownership key (UTF-16, at most 259 units), read by the input devices.
extern char16_t g_appRegInputKey[MAX_PATH];
// The action-map GUID of the input action format, and the keyboard setting of SetNewKeyboard.
extern GUID g_appActionMapGuid;
extern int g_appKeyboardSetting;

// Integers are REG_DWORD. Read: `def` when the key cannot be opened or the value is missing or
// of another type. Write: 1 when the key cannot be opened (or the store not written), else 0.
DWORD APP_RegReadInt(int machine, const char16_t *name, DWORD def);
int APP_RegWriteInt(int machine, const char16_t *name, DWORD value);
// Floats are REG_SZ written with "%f"; a value that does not read back as a number gives `def`.
float APP_RegReadFloat(int machine, const char16_t *name, float def);
int APP_RegWriteFloat(int machine, const char16_t *name, float value);
// Strings are REG_SZ. Read: false when the key cannot be opened; otherwise true, and `out`
// (cap units) takes the value (cut to cap - 1 units) when it exists as REG_SZ and is left as
// it was when not.
bool APP_RegReadString(int machine, const char16_t *name, char16_t *out, size_t cap);
int APP_RegWriteString(int machine, const char16_t *name, const char16_t *value);

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of either case); false and *guid
// unchanged for any other text.
bool APP_ParseGuid(const char *text, GUID *guid);
