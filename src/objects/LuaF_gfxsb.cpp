// LuaF_gfxsb.cpp: the _GfxSb script library: device states set at once (meant for state-block
// functions recorded by the resource manager) and recorded state-block resources queued in the
// active render layer. Game objects and graphics script libraries. Never raises a Lua error.
#include "gfx/gs_renderLayer.h"
#include "gfx/res_mngr.h"
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_libs.h"
#include "objects/LuaF_gfx_local.h"
#include "sys/dbg_console.h"

#include <cstring>

// The value as the bits of a 32-bit float (float states), else as a DWORD.
static DWORD SB_Value(lua_State *L, int idx, bool isFloat)
{
	// An integer value goes straight through; a missing or unusable argument falls back to 0.
	if (!isFloat)
		return LUA_ArgDword(L, idx, 0);
	// Direct3D 9 takes float states through a DWORD parameter that must hold the float's bit
	// pattern. A script's 1.0 therefore leaves here as 0x3F800000, while the integer path would
	// send 1.
	const float f = LUA_ArgFloat(L, idx, 0.0f);
	DWORD d;
	// Copying the bytes keeps the bit pattern, where a cast to DWORD would convert the number and
	// drop its fraction.
	memcpy(&d, &f, 4);
	return d;
}

// Decides for SetRenderState how its value argument is encoded. A state not named here is sent as
// a plain DWORD.
static bool SB_IsFloatRenderState(int state)
{
	return state == D3DRS_POINTSIZE || state == D3DRS_POINTSIZE_MIN || state == D3DRS_POINTSCALE_A ||
	       state == D3DRS_POINTSCALE_B || state == D3DRS_POINTSCALE_C;
}

static bool SB_IsFloatStageType(int type)
{
	// The range test works because the four bump matrix entries have consecutive enum values, 7 to
	// 10. The luminance scale and offset lie apart from them, at 22 and 23, so they are compared
	// singly.
	return (type >= (int)D3DTSS_BUMPENVMAT00 && type <= (int)D3DTSS_BUMPENVMAT11) ||
	       type == (int)D3DTSS_BUMPENVLSCALE || type == (int)D3DTSS_BUMPENVLOFFSET;
}

static int luaF_GfxSb_SetRenderState(lua_State *L)
{
	IDirect3DDevice9 *dev = G_Device();
	if (!lua_isnumber(L, 1) || !dev) {
		S_LOG_ERR("_GfxSb.SetRenderState: %s\n", dev ? "no state" : "no device");
		return 0;
	}
	// The state has to be known before the value is read, because it selects the float or the
	// integer reading of argument 2.
	const int state = LUA_ArgInt(L, 1, 0);
	const DWORD value = SB_Value(L, 2, SB_IsFloatRenderState(state));
	dev->SetRenderState((D3DRENDERSTATETYPE)state, value);
	return 0;
}

static int luaF_GfxSb_SetTextureStageState(lua_State *L)
{
	IDirect3DDevice9 *dev = G_Device();
	if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2) || !dev) {
		S_LOG_ERR("_GfxSb.SetTextureStageState: %s\n", dev ? "no stage or type" : "no device");
		return 0;
	}
	const int stage = LUA_ArgInt(L, 1, 0), type = LUA_ArgInt(L, 2, 0);
	const bool isFloat = SB_IsFloatStageType(type);
	const DWORD value = SB_Value(L, 3, isFloat);
	// The text logged on failure also tells which encoding was used: F2DW marks a value sent as
	// float bits.
	if (FAILED(dev->SetTextureStageState((DWORD)stage, (D3DTEXTURESTAGESTATETYPE)type, value)))
		S_ConsolePrintfE(isFloat ? "SetTextureStageStateF2DW \n" : "SetTextureStageState\n");
	return 0;
}

// Queues the named blocks in argument order and returns what the last Append gave. The first bad
// name ends the call with 0, but blocks before it stay queued: for ("a", "missing", "b"), a is
// queued and b is never looked up.
static int luaF_GfxSb_AddStateBlock(lua_State *L)
{
	uint32_t last = 0;
	const int top = lua_gettop(L);
	for (int i = 1; i <= top; i++) {
		const char *name = LUA_ArgString(L, i, nullptr);
		if (!name) {
			S_ConsolePrintfE("state block res\n");
			lua_pushnumber(L, 0);
			return 1;
		}
		CRes *rec = g_resManager.GetByName(name, true);
		if (!rec || rec->kind != RES_STATEBLOCK) {
			S_ConsolePrintfE("state block res >> not found:%s\n", name);
			lua_pushnumber(L, 0);
			return 1;
		}
		G_CRenderLayer *layer = G_renderLayers.active;
		if (!layer) {
			S_LOG_ERR("_GfxSb.AddStateBlock: no active layer\n");
			lua_pushnumber(L, 0);
			return 1;
		}
		// An empty resource is no error and leaves `last` as it was, so a result of 0 can also
		// mean that no name had a recorded block.
		if (!rec->stateBlock)
			continue; // nothing recorded: nothing to apply
		layer->staged.type = RQT_state_block_res;
		// The address of the record's own field is staged, not the block pointer in it, so the
		// record must stay in place for as long as the queued entry is used.
		layer->staged.stateBlock.block = &rec->stateBlock;
		last = layer->Append();
	}
	lua_pushnumber(L, last);
	return 1;
}

static int luaF_GfxSb_SetTexture(lua_State *L)
{
	IDirect3DDevice9 *dev = G_Device();
	if (!lua_isnumber(L, 1) || !dev) {
		S_LOG_ERR("_GfxSb.SetTexture: %s\n", dev ? "no stage" : "no device");
		return 0;
	}
	IDirect3DBaseTexture9 *tex = nullptr;
	// The exact type is tested because lua_isstring would also accept numbers. An argument that is
	// neither a string nor a non-null userdata leaves `tex` null, which unbinds the stage.
	if (lua_type(L, 2) == LUA_TSTRING)
		tex = GFX_FindTexture(lua_tostring(L, 2));
	else if (lua_touserdata(L, 2)) {
		// A pointer is called through: only a texture handed to scripts as one is taken.
		tex = (IDirect3DBaseTexture9 *)lua_touserdata(L, 2);
		// lua_touserdata also returns an address for full userdata, hence the separate test for a
		// light one.
		if (!lua_islightuserdata(L, 2) || !LUA_Handles().Has(tex, LUA_HANDLE_TEXTURE)) {
			S_LOG_ERR("_GfxSb.SetTexture: %p is not a live texture\n", (void *)tex);
			return 0;
		}
	}
	dev->SetTexture((DWORD)LUA_ArgInt(L, 1, 0), tex);
	return 0;
}

static const luaL_Reg s_functions[] = {{"SetRenderState", luaF_GfxSb_SetRenderState},
                                       {"SetTextureStageState", luaF_GfxSb_SetTextureStageState},
                                       {"AddStateBlock", luaF_GfxSb_AddStateBlock},
                                       {"SetTexture", luaF_GfxSb_SetTexture},
                                       {nullptr, nullptr}};

int luaopen_GfxSb(lua_State *L)
{
	// luaL_openlib leaves the library table on the stack, and the pop after it restores the
	// balance.
	luaL_openlib(L, "_GfxSb", s_functions, 0);
	lua_pop(L, 1);
	return 0;
}
