/*
 * Registers the app's Direct3D callbacks, opens Lua with luaopen_Sys run in it, then brings up the
 * DXUT window and device. The callbacks go in first because DXUT calls them while it creates the
 * device. CloseShellDevice resets DXUT before it closes Lua.
 */
#include "common/shelldevice.h"

#include "app/app_main.h"
#include "lua/LUA_libs.h"
#include "platform/dxut/DXUT.h"

#include <gtest/gtest.h>

namespace fire_test {

bool OpenShellDevice(int width, int height, const char16_t *title)
{
	DXUTSetCallbackD3D9DeviceCreated(APP_OnD3D9CreateDevice);
	DXUTSetCallbackD3D9DeviceReset(APP_OnD3D9ResetDevice);
	DXUTSetCallbackD3D9DeviceLost(APP_OnD3D9LostDevice);
	DXUTSetCallbackD3D9DeviceDestroyed(APP_OnD3D9DestroyDevice);
	if (!LUA_Open(0)) {
		ADD_FAILURE() << "LUA_Open";
		return false;
	}
	lua_State *L = LUA_GetState();
	lua_pushcfunction(L, luaopen_Sys);
	if (lua_pcall(L, 0, 0, 0) != 0) {
		ADD_FAILURE() << "luaopen_Sys";
		return false;
	}
	// The chain stops at the first call that does not return S_OK, so no device is requested
	// without a window.
	const bool ok = DXUTInit(true, true, nullptr, false) == S_OK && DXUTCreateWindow(title) == S_OK &&
	                DXUTCreateDevice(D3DADAPTER_DEFAULT, true, width, height) == S_OK;
	if (!ok)
		ADD_FAILURE() << "the window or the device";
	return ok;
}

void CloseShellDevice()
{
	DXUTResetForTest();
	LUA_CloseAll();
}

} // namespace fire_test
