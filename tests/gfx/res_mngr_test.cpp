// res_mngr_test.cpp: the resource manager inside one process with the shell's real device
// callbacks: a device loss forced with D3D9_ForceDeviceLost releases and reloads every record of
// groups 0 to 0xFFFFFF (group 0xFFFFFF and a record outside the script's range included), the
// state-block functions are called again, UV frames and fakes survive, records of negative
// groups are left alone, and the shutdown removes every record.
#include "common/mf_writer.h"
#include "common/shelldevice.h"
#include "common/testcommon.h"
#include "gfx/g_texturRES.h"
#include "gfx/res_mngr.h"
#include "lua/LUA_state.h"
#include "platform/dxut/DXUT.h"
#include "sys/s_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace fire_test;

namespace {

const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

std::string RunLua(lua_State *L, const std::string &chunk)
{
	const int top = lua_gettop(L);
	std::string out;
	if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
		ADD_FAILURE() << lua_tostring(L, -1);
		out = "error";
	} else {
		for (int i = top + 1; i <= lua_gettop(L); i++)
			out += (i > top + 1 ? " " : "") + std::string(lua_tostring(L, i) ? lua_tostring(L, i) : "?");
	}
	lua_settop(L, top);
	return out;
}

TEST(ResDevice, ForcedLossReloadsEveryGroupAndShutdownRemovesAll)
{
	TempDir dir;
	ASSERT_EQ(0, system(("cd '" + dir.Path() + "' && convert -size 8x4 xc:red t.png").c_str()));
	ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));

	ASSERT_TRUE(OpenShellDevice(64, 64, u"resource test"));
	lua_State *L = LUA_GetState();

	RunLua(L, R"(
		CALLS = 0
		function Block(n) CALLS = CALLS + 1 return 0 end
		_Sys.Res_SetId(0xFFFFFF)
		TOP = _Sys.Res_SetTexture({name = 'top', file = 't.png', uv_whxy = {{{0.5, 0.5, 0, 0}}}})
		SB = _Sys.Res_SetStateBlock({name = 'sb', lua_function = 'Block'})
		_Sys.Res_SetId(7)
		SEVEN = _Sys.Res_SetTexture({name = 'seven', file = 't.png'})
		FAKE = _Sys.Res_SetTexture({name = 'fake', fake = 1, fake_name = 'top'})
		_Sys.Res_SetId(-2)
		NEG = _Sys.Res_SetTexture({name = 'neg', file = 't.png'})
		_Sys.Res_Load()
		_Sys.Res_SetId(0xFFFFFF) _Sys.Res_Load()
		_Sys.Res_SetId(5, 7) _Sys.Res_Load()
	)");
	EXPECT_EQ("1 1 1 1 1 1",
	          RunLua(L, "return CALLS, _Sys.Res_IsLoaded(TOP), _Sys.Res_IsLoaded(SB), "
	                    "_Sys.Res_IsLoaded(SEVEN), _Sys.Res_IsLoaded(FAKE), _Sys.Res_IsLoaded(NEG)"));
	IDirect3DTexture9 *before = g_texManager.GetD3DTexture((uint32_t)atoi(RunLua(L, "return NEG").c_str()));
	ASSERT_NE(nullptr, before);

	D3D9_ForceDeviceLost(DXUTGetD3D9Device());
	DXUTPresentFrame();
	DXUTRender3DEnvironment();

	// Everything of groups 0..0xFFFFFF came back (group 7 although the script's range is 5..7);
	// the state-block function ran again; the negative group kept its texture object untouched.
	EXPECT_EQ("2 1 1 1 1 1",
	          RunLua(L, "return CALLS, _Sys.Res_IsLoaded(TOP), _Sys.Res_IsLoaded(SB), "
	                    "_Sys.Res_IsLoaded(SEVEN), _Sys.Res_IsLoaded(FAKE), _Sys.Res_IsLoaded(NEG)"));
	G_CTexture *top = g_texManager.GetObj("fake", true);
	ASSERT_NE(nullptr, top);
	EXPECT_NE(nullptr, top->GetTexture());
	EXPECT_EQ(1, top->FrameCount(0)); // the frames live as long as the record
	EXPECT_EQ(before, g_texManager.GetD3DTexture((uint32_t)atoi(RunLua(L, "return NEG").c_str())));

	// _Sys.Res_Delete with the range 5..7 removes groups 5 and 6 only.
	RunLua(L, "_Sys.Res_Delete()");
	EXPECT_NE("0", RunLua(L, "return (_Sys.Res_GetId('seven'))"));

	RES_Destroy();
	EXPECT_EQ(0, g_resManager.Count());
	EXPECT_EQ(0, g_texManager.Count());
	g_resGroup = 0;
	g_resGroupBound = -1;
	CloseShellDevice();
	std::u16string p = WinPath(dir.Path());
	g_fileSearch.RemovePath(&p[0]);
}

} // namespace
