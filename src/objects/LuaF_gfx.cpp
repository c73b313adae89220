// LuaF_gfx.cpp: the _Gfx script library: render layers, orders and targets, extended materials
// and the opener. The queue builders are in LuaF_gfx_add.cpp, the display entries (detail and
// caps, fades, screenshots, gamma, image conversion, picking, queries) in LuaF_gfx_display.cpp.
// Game objects and graphics script libraries. Reads arguments, calls the render pipeline
// (gfx/gs_render*), pushes results. Never raises a Lua error: failures are values and log lines.
#include "gfx/g_effect.h"
#include "gfx/g_hdr.h"
#include "gfx/g_material.h"
#include "gfx/g_textur.h"
#include "gfx/g_texturRES.h"
#include "gfx/res_mngr.h"
#include "gfx/gs_render.h"
#include "gfx/gs_renderLayer.h"
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_libs.h"
#include "objects/LuaF_gfx_local.h"
#include "objects/go_gfx_calls.h"
#include "objects/ud_blocks.h"
#include "platform/dxut/DXUT.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"


#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_set>
#include <vector>

// Keys of the entry tables of layers and orders.
enum
{
	GFX_KEY_NONE = -1,
	GFX_KEY_NAME,
	GFX_KEY_SORT_TYPE,
	GFX_KEY_REVERSE_SORT,
	GFX_KEY_REFLECT
};
static const LUA_option_s s_entryKeys[] = {{"name", GFX_KEY_NAME},
                                           {"sort_type", GFX_KEY_SORT_TYPE},
                                           {"reverse_sort", GFX_KEY_REVERSE_SORT},
                                           {"reflect", GFX_KEY_REFLECT},
                                           {nullptr, 0}};

// The string value of `key` (a GFX_KEY_*) in the entry table at `t`, or null.
static const char *GFX_EntryString(lua_State *L, int t, int key)
{
	const char *found = nullptr;
	LUA_ForEachOption(L, t, s_entryKeys, GFX_KEY_NONE, [&](int k, const char *, int v) {
		if (k == key && lua_type(L, v) == LUA_TSTRING)
			found = lua_tostring(L, v); // stays valid: the table holds it
	});
	return found;
}

//---------------------------------------------------------------- layers

static int luaF_Gfx_LayerSetActive(lua_State *L)
{
	lua_pushnumber(L, G_renderLayers.SetActiveLayer(LUA_ArgString(L, 1, nullptr)) ? 1 : 0);
	return 1;
}

static int luaF_Gfx_LayerClear(lua_State *L)
{
	if (lua_gettop(L) == 0) {
		if (G_renderLayers.active)
			G_renderLayers.active->queue.Clear();
		return LUA_ReturnNumber(L, 0);
	}
	lua_pushnumber(L, G_renderLayers.LayerClear(LUA_ArgString(L, 1, nullptr)));
	return 1;
}

static int luaF_Gfx_LayerInsert(lua_State *L)
{
	if (!lua_istable(L, 1))
		S_LOG_ERR("_Gfx.LayerInsert: no table\n");
	LUA_ForEachTable(L, 1, [L](int t) {
		const char *name = GFX_EntryString(L, t, GFX_KEY_NAME);
		const char *sort = GFX_EntryString(L, t, GFX_KEY_SORT_TYPE);
		if (!name)
			return;
		static const LUA_option_s sortModes[] = {{"asc", 1}, {"desc", 2}, {nullptr, 0}};
		const int mode = LUA_FindOptionIn(sort, sortModes, 0);
		G_renderLayers.LayerInsert(name, mode);
	});
	return 0;
}

static int luaF_Gfx_LayerRemove(lua_State *L)
{
	lua_pushnumber(L, G_renderLayers.LayerRemove(LUA_ArgString(L, 1, nullptr)));
	return 1;
}

static int luaF_Gfx_LayerClearAll(lua_State *L)
{
	if (lua_gettop(L) == 1) {
		LUA_ForEachTable(L, 1, [L](int t) {
			if (const char *name = GFX_EntryString(L, t, GFX_KEY_NAME))
				G_renderLayers.LayerRemove(name);
		});
		return LUA_ReturnNumber(L, 0);
	}
	lua_pushnumber(L, G_renderLayers.LayerClearAll());
	return 1;
}

static int luaF_Gfx_LayerDbg(lua_State *L)
{
	lua_pushnumber(L, G_renderLayers.DbgShow());
	return 1;
}

static int luaF_Gfx_SetObjMatrix(lua_State *L)
{
	G_CRenderLayer *l = G_renderLayers.active;
	if (!l)
		return LUA_ReturnNumber(L, 0);
	void *matrix = nullptr;
	if (!LUA_ArgBlock(L, 2, sizeof(D3DXMATRIX), "_Gfx.SetObjMatrix", &matrix))
		return LUA_ReturnNumber(L, 0);
	lua_pushnumber(L, l->SetObjMatrix(LUA_ArgDword(L, 1, 0), (const D3DXMATRIX *)matrix));
	return 1;
}

static int luaF_Gfx_SetObjMaterialEx(lua_State *L)
{
	G_CRenderLayer *l = G_renderLayers.active;
	if (!l)
		return LUA_ReturnNumber(L, 0);
	void *m = nullptr;
	if (!LUA_ArgHandle(L, 2, LUA_HANDLE_MATERIAL, "_Gfx.SetObjMaterialEx", &m))
		return LUA_ReturnNumber(L, 0);
	lua_pushnumber(L, l->SetObjMaterialEx(LUA_ArgDword(L, 1, 0), (CMeshMaterial *)m));
	return 1;
}

//---------------------------------------------------------------- orders

static G_CRenderOrderList &GFX_Orders()
{
	return G_render.orderList;
}

static int luaF_Gfx_OrderSetActive(lua_State *L)
{
	lua_pushnumber(L, GFX_Orders().OrderListSetActive(LUA_ArgString(L, 1, nullptr)) ? 1 : 0);
	return 1;
}

static int luaF_Gfx_OrderDbg(lua_State *L)
{
	G_CRenderOrder *o = GFX_Orders().active;
	lua_pushnumber(L, o ? o->OrderDbgShow() : 0);
	return 1;
}

static int luaF_Gfx_OrderClear(lua_State *L)
{
	G_CRenderOrder *o = GFX_Orders().active;
	lua_pushnumber(L, o ? o->OrderClear() : 0);
	return 1;
}

// One entry table of OrderInsert / OrderSet: "name", "reverse_sort" (a string containing
// "true"), "reflect" (a number); "render" and "clear" are read and not used.
struct GFX_order_entry_s
{
	const char *name;
	bool hasReverse, reverse, hasReflect, reflect;
};

static GFX_order_entry_s GFX_ReadOrderEntry(lua_State *L, int t)
{
	GFX_order_entry_s e = {GFX_EntryString(L, t, GFX_KEY_NAME), false, false, false, false};
	const char *rs = GFX_EntryString(L, t, GFX_KEY_REVERSE_SORT);
	e.hasReverse = rs != nullptr;
	e.reverse = rs && strstr(rs, "true");
	LUA_ForEachOption(L, t, s_entryKeys, GFX_KEY_NONE, [&](int k, const char *, int v) {
		if (k == GFX_KEY_REFLECT && lua_isnumber(L, v)) {
			e.hasReflect = true;
			e.reflect = lua_tonumber(L, v) != 0.0;
		}
	});
	return e;
}

static int luaF_Gfx_OrderInsert(lua_State *L)
{
	G_CRenderOrder *o = GFX_Orders().active;
	if (!o) {
		S_LOG_ERR("_Gfx.OrderInsert: no active order\n");
		return 0;
	}
	LUA_ForEachTable(L, 1, [L, o](int t) {
		const GFX_order_entry_s e = GFX_ReadOrderEntry(L, t);
		if (e.name)
			o->OrderInsert(e.name, e.reverse, e.reflect);
	});
	return 0;
}

// Changes existing entries in place (reverse sort and reflect, each when given); adds none.
static int luaF_Gfx_OrderSet(lua_State *L)
{
	G_CRenderOrder *o = GFX_Orders().active;
	if (!o) {
		S_LOG_ERR("_Gfx.OrderSet: no active order\n");
		return 0;
	}
	LUA_ForEachTable(L, 1, [L, o](int t) {
		const GFX_order_entry_s e = GFX_ReadOrderEntry(L, t);
		G_order_options_s *opt = e.name ? o->GetOptions(e.name) : nullptr;
		if (!opt)
			return;
		if (e.hasReverse)
			opt->reverse_sort = e.reverse ? 1 : 0;
		if (e.hasReflect)
			opt->reflect = e.reflect ? 1 : 0;
	});
	return 0;
}

static int luaF_Gfx_OrderRemove(lua_State *L)
{
	G_CRenderOrder *o = GFX_Orders().active;
	int failed = 0;
	LUA_ForEachTable(L, 1, [L, o, &failed](int t) {
		const char *name = GFX_EntryString(L, t, GFX_KEY_NAME);
		if (name && (!o || o->OrderRemove(name) != 0))
			failed++;
	});
	lua_pushnumber(L, failed);
	return 1;
}

static int luaF_Gfx_OrderListAdd(lua_State *L)
{
	const char *name = LUA_ArgString(L, 1, nullptr);
	if (!name) {
		S_LOG_ERR("_Gfx.OrderListAdd: no name\n");
		return LUA_ReturnNumber(L, 0);
	}
	lua_pushnumber(L, GFX_Orders().OrderListAdd(name));
	return 1;
}

static int luaF_Gfx_OrderListClear(lua_State *L)
{
	GFX_Orders().OrderListClear();
	return 0;
}

static int luaF_Gfx_RenderScene(lua_State *L)
{
	G_CRenderOrder *o = GFX_Orders().active;
	if (!o || !G_Device())
		return LUA_ReturnNumber(L, 0);
	lua_pushnumber(L, o->OrderRender(LUA_ArgInt(L, 1, 0) != 0));
	return 1;
}

//---------------------------------------------------------------- targets

static int luaF_Gfx_TargetClear(lua_State *L)
{
	G_render.TargetClear();
	return 0;
}

static int luaF_Gfx_TargetAdd(lua_State *L)
{
	if (!lua_istable(L, 1)) {
		S_LOG_ERR("_Gfx.TargetAdd: no table\n");
		return 0;
	}
	G_render_target_s t = {};
	t.kind = G_TARGET_NORMAL;
	// Keys 0 to 5 are the flags, in the order of `flags`.
	enum
	{
		TK_NONE = -1,
		TK_ORDER = 6,
		TK_TYPE,
		TK_ACTIVE_LIGHT,
		TK_PRESENT_HIDDEN_SCR
	};
	static const LUA_option_s keys[] = {{"render_with_volume_shadow", 0},
	                                    {"only_ambient", 1},
	                                    {"clrs_stencil_only", 2},
	                                    {"clrs_locked", 3},
	                                    {"fixed_function_only", 4},
	                                    {"use_shadow_mesh", 5},
	                                    {"order", TK_ORDER},
	                                    {"type", TK_TYPE},
	                                    {"active_light", TK_ACTIVE_LIGHT},
	                                    {"present_hidden_scr", TK_PRESENT_HIDDEN_SCR},
	                                    {nullptr, 0}};
	static uint8_t G_target_options_s::*const flags[] = {
	    &G_target_options_s::render_with_volume_shadow, &G_target_options_s::only_ambient,
	    &G_target_options_s::clrs_stencil_only,         &G_target_options_s::clrs_locked,
	    &G_target_options_s::fixed_function_only,       &G_target_options_s::use_shadow_mesh};
	LUA_ForEachOption(L, 1, keys, TK_NONE, [&](int k, const char *key, int v) {
		switch (k) {
		case TK_ORDER:
			t.order = GFX_Orders().GetByName(LUA_ArgString(L, v, nullptr));
			if (!t.order)
				S_LOG_ERR("_Gfx.TargetAdd: order %s not found\n", LUA_ArgString(L, v, "(not a string)"));
			break;
		case TK_TYPE: {
			static const LUA_option_s kinds[] = {{"normal", G_TARGET_NORMAL}, {"present", G_TARGET_PRESENT},
			                                     {"locked", G_TARGET_LOCKED}, {"map", G_TARGET_MAP},
			                                     {nullptr, 0}};
			t.kind = LUA_FindOptionIn(LUA_ArgString(L, v, ""), kinds, G_TARGET_NORMAL);
			break;
		}
		case TK_ACTIVE_LIGHT: t.options.active_light = LUA_ArgInt(L, v, 0); break;
		case TK_PRESENT_HIDDEN_SCR: {
			void *block = nullptr;
			LUA_ArgBlock(L, v, sizeof(float), "_Gfx.TargetAdd", &block);
			t.options.present_hidden_scr = (const float *)block;
			break;
		}
		default:
			if (strstr(key, "materialEx")) {
				void *m = nullptr;
				LUA_ArgHandle(L, v, LUA_HANDLE_MATERIAL, "_Gfx.TargetAdd", &m);
				t.options.materialEx = (CMeshMaterial *)m;
			} else if (k >= 0)
				t.options.*flags[k] = LUA_ArgNumber(L, v, 0) != 0 ? 1 : 0;
		}
	});
	G_render.TargetAdd(&t);
	return 0;
}

//---------------------------------------------------------------- extended materials

// What a new material's table asks of an effect: the resource name, the technique name and, once
// pushed, the stack index of the parameter table (0: none).
struct GFX_effect_keys_s
{
	const char *effect = nullptr;
	const char *technique = nullptr;
	int params = 0;
};

// Binds `m` to the effect the keys name, with the values of the parameter table (name = a live
// block of any library: the binding lets go of it when it is freed). Failures are logged and
// leave the material without an effect.
static void GFX_MaterialBindEffect(CMeshMaterial *m, lua_State *L, const GFX_effect_keys_s &keys)
{
	std::vector<G_material_param_s> params;
	if (keys.params) {
		// Nothing here can raise: keys are read only when they are strings already.
		lua_pushnil(L);
		while (lua_next(L, keys.params)) {
			const void *data = LUA_ArgPtr(L, -1);
			const uint32_t size = UD_Size(data); // 0: not a live block
			params.push_back({lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "", data, size});
			lua_pop(L, 1);
		}
	}
	G_MaterialBindEffect(m, keys.effect, keys.technique, params.data(), (int)params.size());
}

// Applies the keys of the material table at `idx` to `m`. `keys` (a new material): the keys only
// a new material takes (name, effect and its technique and parameters) are read too.
static void GFX_MaterialFromTable(CMeshMaterial *m, lua_State *L, int idx, GFX_effect_keys_s *keys,
                                  const char **name)
{
	enum
	{
		MK_NONE = -1,
		MK_MATERIAL,
		MK_NAME,
		MK_BUMPSIZE,
		MK_EFFECT,
		MK_EFFECT_TECH,
		MK_EFFECT_PARAM
	};
	static const LUA_option_s materialKeys[] = {{"material", MK_MATERIAL}, {"name", MK_NAME},
	                                            {"bumpsize", MK_BUMPSIZE}, {"effect", MK_EFFECT},
	                                            {"effect_tech", MK_EFFECT_TECH}, {"effect_param", MK_EFFECT_PARAM},
	                                            {nullptr, 0}};
	// Keys that contain these words, tested before the whole keys (none of which contains one).
	enum
	{
		MW_STATE_BLOCK = MK_EFFECT_PARAM + 1,
		MW_MAPMATRIX,
		MW_MAP
	};
	static const LUA_option_s keyWords[] = {{"state_block", MW_STATE_BLOCK}, {"mapmatrix_", MW_MAPMATRIX},
	                                        {"map_", MW_MAP}, {nullptr, 0}};
	// The texture slot of a "map_" key, by the word it contains.
	static G_CTexture *CMeshMaterial::*const slots[] = {&CMeshMaterial::diffuse, &CMeshMaterial::normal,
	                                                    &CMeshMaterial::specular, &CMeshMaterial::environment};
	static const LUA_option_s slotWords[] = {
	    {"_diffuse", 0}, {"_bump", 1}, {"_specular", 2}, {"_cube", 3}, {nullptr, 0}};
	const bool create = keys != nullptr;
	LUA_ForEachOption(L, idx, materialKeys, MK_NONE, [&](int k, const char *key, int v) {
		const char *text = LUA_ArgString(L, v, nullptr);
		k = LUA_FindOptionIn(key, keyWords, k);
		if (k == MW_STATE_BLOCK) {
			m->stateBlock = G_MaterialExStateBlock(text);
		} else if (k == MK_MATERIAL) {
			void *colours = nullptr;
			LUA_ArgBlock(L, v, sizeof(D3DMATERIAL9), "_Gfx.MaterialEx", &colours);
			m->colours = (D3DMATERIAL9 *)colours;
		} else if (k == MW_MAPMATRIX) {
			if (!create)
				S_ConsolePrintfI("MaterialExSet SKIP %s\n", key);
		} else if (k == MW_MAP) {
			G_CTexture *t = G_MaterialExTexture(text);
			const int slot = LUA_FindOptionIn(key, slotWords, -1);
			if (slot >= 0) {
				m->*slots[slot] = t;
				G_MaterialStopWaiting(m, &(m->*slots[slot])); // the script's choice stands
			}
		} else if (create && k == MK_NAME) {
			*name = text;
		} else if (!create && k == MK_BUMPSIZE) {
			m->bumpSize = LUA_ArgFloat(L, v, 0);
		} else if (create && k == MK_EFFECT) {
			keys->effect = text;
		} else if (create && k == MK_EFFECT_TECH) {
			keys->technique = text;
		} else if (create && k == MK_EFFECT_PARAM) {
			keys->params = lua_istable(L, v) ? 1 : 0; // pushed for the binding after the walk
		}
	});
}

static int luaF_Gfx_MaterialExCreate(lua_State *L)
{
	if (!lua_istable(L, 1)) {
		S_LOG_ERR("_Gfx.MaterialExCreate: no table\n");
		lua_pushlightuserdata(L, nullptr);
		return 1;
	}
	// On the heap: a raise inside the walk (memory error) would leak it, not skip a destructor.
	CMeshMaterial *made = new (std::nothrow) CMeshMaterial;
	const char *name = nullptr;
	GFX_effect_keys_s keys;
	if (made)
		GFX_MaterialFromTable(made, L, 1, &keys, &name);
	if (made && keys.effect) {
		if (keys.params) {
			// The parameter table, found again by its key in any letter case.
			keys.params = 0;
			static const LUA_option_s paramKey[] = {{"effect_param", 1}, {nullptr, 0}};
			lua_pushnil(L);
			while (!keys.params && lua_next(L, 1)) {
				if (lua_type(L, -2) == LUA_TSTRING && LUA_FindOption(lua_tostring(L, -2), paramKey, 0)) {
					lua_replace(L, -2);
					keys.params = lua_gettop(L);
				} else
					lua_pop(L, 1);
			}
		}
		GFX_MaterialBindEffect(made, L, keys);
	}
	CMeshMaterial *m = made ? G_MaterialExAdd(*made, name) : nullptr;
	if (made && made->effectRef && (!m || m->effectRef != made->effectRef)) {
		made->effectRef->FreeParams(); // a material of that name was kept: this binding is dropped
		delete made->effectRef;
	}
	delete made;
	if (m)
		LUA_Handles().Add(m, LUA_HANDLE_MATERIAL);
	lua_pushlightuserdata(L, m);
	return 1;
}

static int luaF_Gfx_MaterialExSet(lua_State *L)
{
	void *handle = nullptr;
	if (!LUA_ArgHandle(L, 1, LUA_HANDLE_MATERIAL, "_Gfx.MaterialExSet", &handle))
		return 0;
	CMeshMaterial *m = (CMeshMaterial *)handle;
	if (!m || !lua_istable(L, 2)) {
		S_LOG_ERR("_Gfx.MaterialExSet: %s\n", m ? "no table" : "no material");
		return 0;
	}
	GFX_MaterialFromTable(m, L, 2, nullptr, nullptr);
	return 0;
}

static int luaF_Gfx_MaterialExSetDiffuse(lua_State *L)
{
	void *handle = nullptr;
	if (!LUA_ArgHandle(L, 1, LUA_HANDLE_MATERIAL, "_Gfx.MaterialExSetDiffuse", &handle))
		return 0;
	CMeshMaterial *m = (CMeshMaterial *)handle;
	if (!m) {
		S_LOG_ERR("_Gfx.MaterialExSetDiffuse: no material\n");
		return 0;
	}
	if (m->colours)
		m->colours->Diffuse = {LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0),
		                       LUA_ArgFloat(L, 5, 0)};
	return 0;
}

static int luaF_Gfx_MaterialExDestroy(lua_State *L)
{
	const char *name = LUA_ArgString(L, 1, nullptr);
	RQ_ForgetMaterial(g_matMap.Get(name));
	lua_pushnumber(L, name && g_matMap.Remove(name) ? 1 : 0);
	return 1;
}

static const luaL_Reg s_functions[] = {{"Dlg", luaF_Gfx_Dlg},
                                       {"LayerSetActive", luaF_Gfx_LayerSetActive},
                                       {"LayerClear", luaF_Gfx_LayerClear},
                                       {"LayerInsert", luaF_Gfx_LayerInsert},
                                       {"LayerRemove", luaF_Gfx_LayerRemove},
                                       {"LayerClearAll", luaF_Gfx_LayerClearAll},
                                       {"LayerDbg", luaF_Gfx_LayerDbg},
                                       {"OrderSetActive", luaF_Gfx_OrderSetActive},
                                       {"OrderListSetActive", luaF_Gfx_OrderSetActive},
                                       {"OrderDbg", luaF_Gfx_OrderDbg},
                                       {"OrderClear", luaF_Gfx_OrderClear},
                                       {"OrderInsert", luaF_Gfx_OrderInsert},
                                       {"OrderRemove", luaF_Gfx_OrderRemove},
                                       {"OrderSet", luaF_Gfx_OrderSet},
                                       {"OrderListAdd", luaF_Gfx_OrderListAdd},
                                       {"OrderListClear", luaF_Gfx_OrderListClear},
                                       {"TargetClear", luaF_Gfx_TargetClear},
                                       {"TargetAdd", luaF_Gfx_TargetAdd},
                                       {"RenderScene", luaF_Gfx_RenderScene},
                                       {"SetObjMaterialEx", luaF_Gfx_SetObjMaterialEx},
                                       {"SetObjMatrix", luaF_Gfx_SetObjMatrix},
                                       {"MaterialExCreate", luaF_Gfx_MaterialExCreate},
                                       {"MaterialExSet", luaF_Gfx_MaterialExSet},
                                       {"MaterialExSetDiffuse", luaF_Gfx_MaterialExSetDiffuse},
                                       {"MaterialExDestroy", luaF_Gfx_MaterialExDestroy},
                                       {nullptr, nullptr}};

int luaopen_Gfx(lua_State *L)
{
	luaL_openlib(L, "_Gfx", s_functions, 0);
	luaL_openlib(L, nullptr, GFX_addFunctions, 0); // into the same table
	luaL_openlib(L, nullptr, GFX_displayFunctions, 0);
	lua_pop(L, 1);
	return 0;
}
