// LuaF_gfx.cpp: the _Gfx script library: render layers, orders and targets, extended materials,
// graphics detail and caps, fades, screenshots, gamma, image conversion, picking and small display
// queries. The queue builders are in LuaF_gfx_add.cpp. Game objects and graphics script
// libraries. Reads arguments, calls the render pipeline (gfx/gs_render*), pushes results. Never
// raises a Lua error: failures are values and log lines.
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

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_set>

const float *GFX_FloatBlock(lua_State *L, int idx, int floats, const char *entry)
{
	const void *p = nullptr;
	return GFX_BlockArg(L, idx, (size_t)floats * 4, entry, &p) ? (const float *)p : nullptr;
}

bool GFX_BlockArg(lua_State *L, int idx, size_t bytes, const char *entry, const void **out)
{
	const void *p = LUA_ArgPtr(L, idx);
	*out = nullptr;
	if (!p)
		return true;
	size_t have = 0;
	if (!LUA_Handles().BlockSize(p, &have)) {
		S_LOG_ERR("_Gfx.%s: %p is not a live block\n", entry, p);
		return false;
	}
	if (have < bytes) {
		S_LOG_ERR("_Gfx.%s: a block of %zu bytes where %zu belong\n", entry, have, bytes);
		return false;
	}
	*out = p;
	return true;
}

bool GFX_TextArg(lua_State *L, int idx, const char *entry, const char **out)
{
	const void *p = LUA_ArgPtr(L, idx);
	*out = nullptr;
	if (!p)
		return true;
	size_t have = 0;
	if (!LUA_Handles().BlockSize(p, &have) || !memchr(p, 0, have)) {
		S_LOG_ERR("_Gfx.%s: %p is not a live block holding a text\n", entry, p);
		return false;
	}
	*out = (const char *)p;
	return true;
}

bool GFX_MaterialArg(lua_State *L, int idx, const char *entry, CMeshMaterial **out)
{
	void *p = LUA_ArgPtr(L, idx);
	*out = nullptr;
	if (!p)
		return true;
	if (!LUA_Handles().Has(p, LUA_HANDLE_MATERIAL)) {
		S_LOG_ERR("_Gfx.%s: %p is not a live material\n", entry, p);
		return false;
	}
	*out = (CMeshMaterial *)p;
	return true;
}

static bool GFX_KeyIs(lua_State *L, int keyIdx, const char *name)
{
	return lua_type(L, keyIdx) == LUA_TSTRING && strcasecmp(lua_tostring(L, keyIdx), name) == 0;
}

// For each value of the table at `idx` that is itself a table, pushes it and calls fn(L) with it on
// top; fn must leave the stack as it found it.
template <class Fn> static void GFX_ForEachEntry(lua_State *L, int idx, Fn fn)
{
	if (!lua_istable(L, idx))
		return;
	lua_pushnil(L);
	while (lua_next(L, idx)) {
		if (lua_istable(L, -1))
			fn(L);
		lua_pop(L, 1);
	}
}

// The string field `key` (any letter case) of the table on top, or null.
static const char *GFX_FieldString(lua_State *L, const char *key)
{
	const char *found = nullptr;
	lua_pushnil(L);
	while (lua_next(L, -2)) {
		if (GFX_KeyIs(L, -2, key) && lua_type(L, -1) == LUA_TSTRING)
			found = lua_tostring(L, -1); // stays valid: the table holds it
		lua_pop(L, 1);
	}
	return found;
}

static double GFX_FieldNumber(lua_State *L, const char *key, double def)
{
	double v = def;
	lua_pushnil(L);
	while (lua_next(L, -2)) {
		if (GFX_KeyIs(L, -2, key) && lua_isnumber(L, -1))
			v = lua_tonumber(L, -1);
		lua_pop(L, 1);
	}
	return v;
}

static int GFX_Push0(lua_State *L)
{
	lua_pushnumber(L, 0);
	return 1;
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
		return GFX_Push0(L);
	}
	lua_pushnumber(L, G_renderLayers.LayerClear(LUA_ArgString(L, 1, nullptr)));
	return 1;
}

static int luaF_Gfx_LayerInsert(lua_State *L)
{
	if (!lua_istable(L, 1))
		S_LOG_ERR("_Gfx.LayerInsert: no table\n");
	GFX_ForEachEntry(L, 1, [](lua_State *L) {
		const char *name = GFX_FieldString(L, "name");
		const char *sort = GFX_FieldString(L, "sort_type");
		if (!name)
			return;
		const int mode = sort && strstr(sort, "asc") ? 1 : (sort && strstr(sort, "desc") ? 2 : 0);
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
		GFX_ForEachEntry(L, 1, [](lua_State *L) {
			if (const char *name = GFX_FieldString(L, "name"))
				G_renderLayers.LayerRemove(name);
		});
		return GFX_Push0(L);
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
		return GFX_Push0(L);
	const void *matrix = nullptr;
	if (!GFX_BlockArg(L, 2, sizeof(D3DXMATRIX), "SetObjMatrix", &matrix))
		return GFX_Push0(L);
	lua_pushnumber(L, l->SetObjMatrix(LUA_NumberToUInt(LUA_ArgNumber(L, 1, 0)), (const D3DXMATRIX *)matrix));
	return 1;
}

static int luaF_Gfx_SetObjMaterialEx(lua_State *L)
{
	G_CRenderLayer *l = G_renderLayers.active;
	if (!l)
		return GFX_Push0(L);
	CMeshMaterial *m = nullptr;
	if (!GFX_MaterialArg(L, 2, "SetObjMaterialEx", &m))
		return GFX_Push0(L);
	lua_pushnumber(L, l->SetObjMaterialEx(LUA_NumberToUInt(LUA_ArgNumber(L, 1, 0)), m));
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

static GFX_order_entry_s GFX_ReadOrderEntry(lua_State *L)
{
	GFX_order_entry_s e = {GFX_FieldString(L, "name"), false, false, false, false};
	const char *rs = GFX_FieldString(L, "reverse_sort");
	e.hasReverse = rs != nullptr;
	e.reverse = rs && strstr(rs, "true");
	const double rf = GFX_FieldNumber(L, "reflect", NAN);
	e.hasReflect = rf == rf;
	e.reflect = e.hasReflect && rf != 0.0;
	return e;
}

static int luaF_Gfx_OrderInsert(lua_State *L)
{
	G_CRenderOrder *o = GFX_Orders().active;
	if (!o) {
		S_LOG_ERR("_Gfx.OrderInsert: no active order\n");
		return 0;
	}
	GFX_ForEachEntry(L, 1, [o](lua_State *L) {
		const GFX_order_entry_s e = GFX_ReadOrderEntry(L);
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
	GFX_ForEachEntry(L, 1, [o](lua_State *L) {
		const GFX_order_entry_s e = GFX_ReadOrderEntry(L);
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
	GFX_ForEachEntry(L, 1, [o, &failed](lua_State *L) {
		const char *name = GFX_FieldString(L, "name");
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
		return GFX_Push0(L);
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
		return GFX_Push0(L);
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
	static const struct
	{
		const char *key;
		uint8_t G_target_options_s::*flag;
	} flags[] = {{"render_with_volume_shadow", &G_target_options_s::render_with_volume_shadow},
	             {"only_ambient", &G_target_options_s::only_ambient},
	             {"clrs_stencil_only", &G_target_options_s::clrs_stencil_only},
	             {"clrs_locked", &G_target_options_s::clrs_locked},
	             {"fixed_function_only", &G_target_options_s::fixed_function_only},
	             {"use_shadow_mesh", &G_target_options_s::use_shadow_mesh}};
	lua_pushnil(L);
	while (lua_next(L, 1)) {
		const char *key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
		if (strcasecmp(key, "order") == 0) {
			t.order = GFX_Orders().GetByName(LUA_ArgString(L, -1, nullptr));
			if (!t.order)
				S_LOG_ERR("_Gfx.TargetAdd: order %s not found\n", LUA_ArgString(L, -1, "(not a string)"));
		} else if (strcasecmp(key, "type") == 0) {
			const char *v = LUA_ArgString(L, -1, "");
			t.kind = strstr(v, "normal")    ? G_TARGET_NORMAL
			         : strstr(v, "present") ? G_TARGET_PRESENT
			         : strstr(v, "locked")  ? G_TARGET_LOCKED
			         : strstr(v, "map")     ? G_TARGET_MAP
			                                : G_TARGET_NORMAL;
		} else if (strcasecmp(key, "active_light") == 0) {
			t.options.active_light = LUA_ArgInt(L, -1, 0);
		} else if (strcasecmp(key, "present_hidden_scr") == 0) {
			t.options.present_hidden_scr = GFX_FloatBlock(L, lua_gettop(L), 1, "TargetAdd");
		} else if (strstr(key, "materialEx")) {
			GFX_MaterialArg(L, lua_gettop(L), "TargetAdd", &t.options.materialEx);
		} else {
			for (const auto &f : flags)
				if (strcasecmp(key, f.key) == 0)
					t.options.*f.flag = LUA_ArgNumber(L, -1, 0) != 0 ? 1 : 0;
		}
		lua_pop(L, 1);
	}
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

// Binds `m` to technique keys.technique (else the first valid one) of effect resource keys.effect
// with the values of the parameter table (name = _UD block). Failures are logged and leave the
// material without an effect.
static void GFX_MaterialBindEffect(CMeshMaterial *m, lua_State *L, const GFX_effect_keys_s &keys)
{
	CRes *rec = g_resManager.GetByName(keys.effect, false);
	if (!rec || rec->kind != RES_EFFECT) {
		S_ConsolePrintfI("SetMateExFromTable no %s effect ffound\n", keys.effect);
		return;
	}
	G_CEffectRef *ref = new (std::nothrow) G_CEffectRef;
	if (!ref)
		return;
	ref->effect = &rec->effect;
	const char *tech = keys.technique;
	if (!tech) {
		TCArray<G_technique_s> *table = rec->effect.GetTechniqueTable();
		tech = table && table->Count() > 0 ? (*table)[0].name.Str() : nullptr;
		if (!tech) {
			S_LOG_ERR("Init effect error NO NAME\n");
			delete ref;
			return;
		}
		S_ConsolePrintfI("Set tech name: %s\n", tech);
	}
	int index = 0;
	G_technique_s *technique = ref->FindTechnique(tech, &index);
	if (!technique) {
		S_LOG_ERR("Effect %s not found\n", tech);
		delete ref;
		return;
	}
	if (!technique->handle)
		S_ConsolePrintfE("MateEx Can't find technique %s\n", tech);
	ref->technique = index;
	if (keys.params) {
		lua_pushnil(L);
		while (lua_next(L, keys.params)) {
			const char *name = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
			CTechniqueParam *param = CTechniqueParam::FindByName(technique, name);
			const void *data = LUA_ArgPtr(L, -1);
			const uint32_t size = LUA_Handles().Has(data, LUA_HANDLE_UD_BLOCK) ? UD_Size(data) : 0;
			if (!param)
				S_ConsolePrintfE("effect could not found parameter %s for technique %s\n", name, tech);
			else if (!data || size == 0)
				S_LOG_ERR("_Gfx.MaterialExCreate: parameter %s is not a _UD block\n", name);
			else {
				G_effect_value_s v;
				v.param = param;
				v.data = data;
				v.size = size < param->size ? size : param->size; // never read past the block
				ref->values.Add(v, 4);
			}
			lua_pop(L, 1);
		}
	}
	if (ref->SelectTechnique() != 0) {
		S_ConsolePrintfE("EffectInitApplyStruct \n");
		ref->FreeParams();
		delete ref;
		return;
	}
	m->effectRef = ref;
}

// Applies the keys of the material table at `idx` to `m`. `keys` (a new material): the keys only
// a new material takes (name, effect and its technique and parameters) are read too.
static void GFX_MaterialFromTable(CMeshMaterial *m, lua_State *L, int idx, GFX_effect_keys_s *keys,
                                  const char **name)
{
	const bool create = keys != nullptr;
	lua_pushnil(L);
	while (lua_next(L, idx)) {
		const char *key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
		const char *text = LUA_ArgString(L, -1, nullptr);
		if (strstr(key, "state_block")) {
			m->stateBlock = GFX_StateBlockHandle(text);
		} else if (strcasecmp(key, "material") == 0) {
			m->colours = (D3DMATERIAL9 *)GFX_FloatBlock(L, lua_gettop(L), 17, "MaterialEx");
		} else if (strstr(key, "mapmatrix_")) {
			if (!create)
				S_ConsolePrintfI("MaterialExSet SKIP %s\n", key);
		} else if (strstr(key, "map_")) {
			G_CTexture *t = GFX_MaterialTexture(text);
			if (strstr(key, "_diffuse"))
				m->diffuse = t;
			else if (strstr(key, "_bump"))
				m->normal = t;
			else if (strstr(key, "_specular"))
				m->specular = t;
			else if (strstr(key, "_cube"))
				m->environment = t;
		} else if (create && strcasecmp(key, "name") == 0) {
			*name = text;
		} else if (!create && strcasecmp(key, "bumpsize") == 0) {
			m->bumpSize = (float)LUA_ArgNumber(L, -1, 0);
		} else if (create && strcasecmp(key, "effect") == 0) {
			keys->effect = text;
		} else if (create && strcasecmp(key, "effect_tech") == 0) {
			keys->technique = text;
		} else if (create && strcasecmp(key, "effect_param") == 0) {
			keys->params = lua_istable(L, -1) ? 1 : 0; // pushed for the binding after the walk
		}
		lua_pop(L, 1);
	}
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
			lua_pushnil(L);
			while (!keys.params && lua_next(L, 1)) {
				if (lua_type(L, -2) == LUA_TSTRING && strcasecmp(lua_tostring(L, -2), "effect_param") == 0) {
					lua_replace(L, -2);
					keys.params = lua_gettop(L);
				} else
					lua_pop(L, 1);
			}
		}
		GFX_MaterialBindEffect(made, L, keys);
	}
	CMeshMaterial *m = made ? GFX_MaterialExAdd(*made, name) : nullptr;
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
	CMeshMaterial *m = nullptr;
	if (!GFX_MaterialArg(L, 1, "MaterialExSet", &m))
		return 0;
	if (!m || !lua_istable(L, 2)) {
		S_LOG_ERR("_Gfx.MaterialExSet: %s\n", m ? "no table" : "no material");
		return 0;
	}
	GFX_MaterialFromTable(m, L, 2, nullptr, nullptr);
	return 0;
}

static int luaF_Gfx_MaterialExSetDiffuse(lua_State *L)
{
	CMeshMaterial *m = nullptr;
	if (!GFX_MaterialArg(L, 1, "MaterialExSetDiffuse", &m))
		return 0;
	if (!m) {
		S_LOG_ERR("_Gfx.MaterialExSetDiffuse: no material\n");
		return 0;
	}
	if (m->colours)
		m->colours->Diffuse = {(float)LUA_ArgNumber(L, 2, 0), (float)LUA_ArgNumber(L, 3, 0),
		                       (float)LUA_ArgNumber(L, 4, 0), (float)LUA_ArgNumber(L, 5, 0)};
	return 0;
}

static int luaF_Gfx_MaterialExDestroy(lua_State *L)
{
	const char *name = LUA_ArgString(L, 1, nullptr);
	RQ_ForgetMaterial(g_matMap.Get(name));
	lua_pushnumber(L, name && g_matMap.Remove(name) ? 1 : 0);
	return 1;
}

//---------------------------------------------------------------- detail, caps, textures

static int luaF_Gfx_GetScreenSize(lua_State *L)
{
	int w = 0, h = 0;
	G_BackBufferSize(&w, &h);
	lua_pushnumber(L, w);
	lua_pushnumber(L, h);
	return 2;
}

static const struct
{
	const char *key;
	int slot;
} s_detailKeys[] = {{"texture_only_diffuse", GFXDETAIL_TEXTURE_ONLY_DIFFUSE},
                    {"texture_quality", GFXDETAIL_TEXTURE_QUALITY},
                    {"texture_size_change", GFXDETAIL_TEXTURE_SIZE_CHANGE},
                    {"mesh_detail", GFXDETAIL_MESH_DETAIL},
                    {"shadow", GFXDETAIL_SHADOW},
                    {"detail", GFXDETAIL_DETAIL},
                    {"quality", GFXDETAIL_QUALITY}};

static int luaF_Gfx_SetGfxDetail(lua_State *L)
{
	if (!lua_istable(L, 1)) {
		S_LOG_ERR("_Gfx.SetGfxDetail: no table\n");
		return 0;
	}
	lua_pushnil(L);
	while (lua_next(L, 1)) {
		for (const auto &k : s_detailKeys)
			if (GFX_KeyIs(L, -2, k.key))
				g_gfxDetail[k.slot] = LUA_ArgInt(L, -1, 0);
		lua_pop(L, 1);
	}
	SYS_SetStencil(g_gfxDetail[GFXDETAIL_SHADOW]);
	S_ConsolePrintfI(
	    "_Gfx_SetGfxDetail quality:%d detail:%d texture:%d texture_size:%d meshdetail:%d shadow:%d \n",
	    g_gfxDetail[GFXDETAIL_QUALITY], g_gfxDetail[GFXDETAIL_DETAIL], g_gfxDetail[GFXDETAIL_TEXTURE_QUALITY],
	    g_gfxDetail[GFXDETAIL_TEXTURE_SIZE_CHANGE], g_gfxDetail[GFXDETAIL_MESH_DETAIL],
	    g_gfxDetail[GFXDETAIL_SHADOW]);
	return 0;
}

static void GFX_SetField(lua_State *L, const char *key, double v)
{
	lua_pushnumber(L, v);
	lua_setfield(L, -2, key);
}

static int luaF_Gfx_GetGfxDetail(lua_State *L)
{
	lua_newtable(L);
	for (const auto &k : s_detailKeys)
		GFX_SetField(L, k.key, g_gfxDetail[k.slot]);
	lua_setglobal(L, "uc_gfx_detail");
	return 0;
}

static int luaF_Gfx_GetMaxGfxDetail(lua_State *L)
{
	uint32_t total = 0, avail = 0, mhz = 0, video = 0, cores = 0;
	SYS_DetectHardware(DXUTGetD3D9DeviceCaps(), &total, &avail, &mhz, &video, &cores);
	const SYS_gfx_caps_s &c = g_gfxCaps;
	lua_newtable(L);
	GFX_SetField(L, "sys_memory_max", total);
	GFX_SetField(L, "sys_memory_free", avail);
	GFX_SetField(L, "sys_cpu_speed", mhz);
	GFX_SetField(L, "sys_cpu_cores", cores ? cores : 1);
	GFX_SetField(L, "screen_x", c.screenX);
	GFX_SetField(L, "screen_y", c.screenY);
	GFX_SetField(L, "screen_aspect", c.wideScreen);
	GFX_SetField(L, "video_memory_texture", c.textureMemory >> 20);
	GFX_SetField(L, "video_memory_card", video >> 20);
	GFX_SetField(L, "texture_max_x", (unsigned)c.textureMaxX);
	GFX_SetField(L, "texture_max_y", (unsigned)c.textureMaxY);
	GFX_SetField(L, "texture_size_shift", c.textureSizeShift);
	GFX_SetField(L, "texture_dxt1", c.dxt1 ? 1 : 0);
	GFX_SetField(L, "texture_dxt5", c.dxt5 ? 1 : 0);
	GFX_SetField(L, "texture_cube_map", c.cubeMap ? 1 : 0);
	GFX_SetField(L, "texture_cube_map_rendertarget", c.cubeMapRenderTarget ? 1 : 0);
	GFX_SetField(L, "hdw_lights_max", c.maxLights);
	GFX_SetField(L, "hdw_TandL", c.hwTandL ? 1 : 0);
	GFX_SetField(L, "hdw_shadow", c.hwShadow ? 1 : 0);
	GFX_SetField(L, "hdr_support", g_hdrSupport ? 1 : 0);
	GFX_SetField(L, "hdr_cubemap", g_hdrCubemap ? 1 : 0);
	GFX_SetField(L, "shader_pixel", c.shaderPixel);
	GFX_SetField(L, "shader_vertex", c.shaderVertex);
	GFX_SetField(L, "no_config_file", g_hdwSet.noConfig ? 1 : 0);
	lua_setglobal(L, "uc_gfx_caps");
	return 0;
}

static int luaF_Gfx_GetTextures(lua_State *L)
{
	lua_newtable(L);
	char pos[16];
	for (int i = 0; i < g_texManager.Count(); i++) {
		const char *name = g_texManager.NameOf(g_texManager.At(i));
		if (!name)
			continue;
		snprintf(pos, sizeof pos, "%d", i + 1);
		lua_pushstring(L, pos);
		lua_setfield(L, -2, name);
	}
	lua_setglobal(L, "uc_res_textures");
	return 0;
}

//---------------------------------------------------------------- GUI reach

static int luaF_Gfx_CursorSetPos(lua_State *L)
{
	RQP_CursorSetPos((float)LUA_ArgNumber(L, 1, 0), (float)LUA_ArgNumber(L, 2, 0));
	return 0;
}

static int luaF_Gfx_CursorShow(lua_State *L)
{
	RQP_CursorShow(LUA_ArgInt(L, 1, 0) != 0);
	return 0;
}

static int luaF_Gfx_LoadingScreenInfoState(lua_State *L)
{
	RQP_LoadingScreenInfoState(LUA_ArgInt(L, 1, 0) != 0);
	return 0;
}

static int luaF_Gfx_DlgSetTextureCoords(lua_State *L)
{
	const int row = LUA_ArgInt(L, 1, 0), col = LUA_ArgInt(L, 2, 0);
	if (row < 0 || col < 0 || !lua_istable(L, 3)) {
		S_LOG_ERR("_Gfx.DlgSetTextureCoords: bad arguments\n");
		return 0;
	}
	int *cells = RQP_DlgTextureCoords();
	const long total = 11L * 12 * 4;
	long at = ((long)row * 12 + col) * 4;
	const int n = (int)lua_objlen(L, 3);
	for (int i = 1; i <= n && at < total; i++, at++) {
		lua_rawgeti(L, 3, i);
		cells[at] = LUA_ArgInt(L, -1, 0);
		lua_pop(L, 1);
	}
	return 0;
}

static int luaF_Gfx_DlgHdwNewResolution(lua_State *L)
{
	if (!lua_istable(L, 1)) {
		S_LOG_ERR("_Gfx.DlgHdwNewResolution: no table\n");
		return GFX_Push0(L);
	}
	lua_pushvalue(L, 1);
	const int format = (int)GFX_FieldNumber(L, "d3dcolor_format", 0);
	const int width = (int)GFX_FieldNumber(L, "width", 0), height = (int)GFX_FieldNumber(L, "height", 0);
	const int shadow = (int)GFX_FieldNumber(L, "shadow", 0);
	const bool def = GFX_FieldNumber(L, "default", 0) != 0, check = GFX_FieldNumber(L, "check", 0) != 0;
	lua_pop(L, 1);
	if (check) {
		int w = 0, h = 0;
		const bool ok = SYS_GetCurrentResolution(&w, &h);
		lua_pushnumber(L, ok ? 1 : 0);
		lua_pushnumber(L, w);
		lua_pushnumber(L, h);
		return 3;
	}
	if (def)
		SYS_ClearGfxDetail();
	SYS_SetStencil(shadow);
	lua_pushnumber(L, SYS_ChangeResolution((D3DFORMAT)format, width, height));
	return 1;
}

//---------------------------------------------------------------- scene queries

static int luaF_Gfx_GetObjSceneMeshSize(lua_State *L)
{
	void **h = GFX_FindSceneHandle(LUA_ArgString(L, 1, nullptr));
	const int mesh = h ? GFX_FindMeshIndex(h, LUA_ArgString(L, 2, nullptr)) : -1;
	float size[3];
	if (mesh < 0 || !GFX_SceneMeshSize(h, mesh, size))
		return 0;
	for (float s : size)
		lua_pushnumber(L, s);
	return 3;
}

static int luaF_Gfx_GetNoteTrack(lua_State *L)
{
	const int index = LUA_ArgInt(L, 3, -1);
	if (index < 0) {
		S_LOG_ERR("_Gfx.GetNoteTrack: bad note index %d\n", index);
		return 0;
	}
	void **h = GFX_FindSceneHandle(LUA_ArgString(L, 1, nullptr));
	const char *text = nullptr;
	float time = 0;
	if (!h || !GFX_SceneNote(h, LUA_ArgString(L, 2, nullptr), index, &text, &time))
		return 0;
	lua_pushstring(L, text ? text : "");
	lua_pushnumber(L, time);
	return 2;
}

//---------------------------------------------------------------- display

static uint32_t GFX_Colour(lua_State *L)
{
	// {r, g, b, a} by the first character of the keys, values 0 to 1.
	int ch[4] = {0, 0, 0, 0};
	lua_pushnil(L);
	while (lua_next(L, -2)) {
		const char *k = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
		const char *slot = strchr("rgba", k[0] | 0x20);
		if (k[0] && slot)
			ch[slot - "rgba"] = LUA_NumberToInt(LUA_ArgNumber(L, -1, 0) * 255.0) & 0xFF;
		lua_pop(L, 1);
	}
	return ((uint32_t)ch[3] << 24) | ((uint32_t)ch[0] << 16) | ((uint32_t)ch[1] << 8) | (uint32_t)ch[2];
}

static int luaF_Gfx_SetFadeScreen(lua_State *L)
{
	const int index = LUA_ArgInt(L, 1, -1);
	if (index != 0 && index != 1)
		return GFX_Push0(L);
	G_fade_screen_s &f = G_render.fades[index];
	if (lua_type(L, 2) == LUA_TNUMBER) {
		f.alpha = (float)lua_tonumber(L, 2);
	} else if (lua_istable(L, 2)) {
		static const struct
		{
			const char *key;
			uint32_t G_fade_screen_s::*colour;
		} colours[] = {{"TopLeftColor", &G_fade_screen_s::TopLeftColor},
		               {"TopRightColor", &G_fade_screen_s::TopRightColor},
		               {"BottomRightColor", &G_fade_screen_s::BottomRightColor},
		               {"BottomLeftColor", &G_fade_screen_s::BottomLeftColor}};
		static const struct
		{
			const char *key;
			float G_fade_screen_s::*value;
		} values[] = {{"alpha", &G_fade_screen_s::alpha},
		              {"x", &G_fade_screen_s::x},
		              {"y", &G_fade_screen_s::y},
		              {"w", &G_fade_screen_s::w},
		              {"h", &G_fade_screen_s::h}};
		lua_pushnil(L);
		while (lua_next(L, 2)) {
			for (const auto &v : values)
				if (GFX_KeyIs(L, -2, v.key) && lua_isnumber(L, -1))
					f.*v.value = (float)lua_tonumber(L, -1);
			for (const auto &c : colours)
				if (GFX_KeyIs(L, -2, c.key) && lua_istable(L, -1))
					f.*c.colour = GFX_Colour(L);
			lua_pop(L, 1);
		}
	} else {
		S_LOG_ERR("_Gfx.SetFadeScreen: a number or a table expected\n");
	}
	return GFX_Push0(L);
}

// The file name of a screenshot taken now in `folder` (UTF-16, may be empty).
static void GFX_ScreenShotName(const char16_t *folder, size_t folderLen, char16_t *out, size_t outMax)
{
	const time_t now = time(nullptr);
	struct tm lt;
	localtime_r(&now, &lt);
	char tail[32];
	snprintf(tail, sizeof tail, "%02d-%02d_%02d-%02d-%02d.bmp", lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
	         lt.tm_min, lt.tm_sec);
	size_t n = 0;
	for (size_t i = 0; i < folderLen && n + 1 < outMax; i++)
		out[n++] = folder[i];
	for (const char *c = tail; *c && n + 1 < outMax; c++)
		out[n++] = (char16_t)*c;
	out[n] = 0;
}

static int luaF_Gfx_SaveScreenShot(lua_State *L)
{
	size_t bytes = 0;
	const char *raw = LUA_ArgLString(L, 1, &bytes, nullptr);
	char16_t folder[MAX_PATH];
	size_t len = 0;
	if (raw && bytes >= 2) {
		len = bytes / 2 < MAX_PATH - 24 ? bytes / 2 : MAX_PATH - 24;
		memcpy(folder, raw, len * 2);
		while (len > 0 && folder[len - 1] == 0)
			len--;
	}
	if (len == 0) {
		static const char16_t def[] = u"logs\\pics\\";
		len = sizeof(def) / 2 - 1;
		memcpy(folder, def, sizeof def);
	}
	char16_t path[MAX_PATH];
	GFX_ScreenShotName(folder, len, path, MAX_PATH);
	S_ConsolePrintfI(u"%s\n", path);
	G_SaveScreenShot(path, D3DXIFF_BMP);
	return 0;
}

static int luaF_Gfx_IsWindowed(lua_State *L)
{
	lua_pushnumber(L, DXUTIsWindowed() ? 1 : 0);
	return 1;
}

static int luaF_Gfx_GetAngleFromDir(lua_State *L)
{
	D3DXVECTOR3 d(-(float)LUA_ArgNumber(L, 1, 0), -(float)LUA_ArgNumber(L, 2, 0),
	              -(float)LUA_ArgNumber(L, 3, 0));
	D3DXVec3Normalize(&d, &d);
	lua_pushnumber(L, atan2f(d.y, d.x) * 57.295776f);
	lua_pushnumber(L, atan2f(d.y, d.z) * 57.295776f);
	return 2;
}

// Entry i of a channel's ramp = min(i × step, 65535), step = int(factor × 257) clamped to 16 bits.
static void GFX_GammaRamp(float factor, WORD *ramp)
{
	double s = std::floor((double)factor * 257.0);
	if (!(s >= 0.0))
		s = 0.0;
	if (s > 65535.0)
		s = 65535.0;
	for (int i = 0; i < 256; i++) {
		const double v = i * s;
		ramp[i] = (WORD)(v > 65535.0 ? 65535.0 : v);
	}
}

static int luaF_Gfx_SetGamma(lua_State *L)
{
	IDirect3DDevice9 *dev = G_Device();
	D3DCAPS9 caps = {};
	if (!dev || FAILED(dev->GetDeviceCaps(&caps)) || !(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA))
		return 0;
	D3DGAMMARAMP ramp;
	GFX_GammaRamp((float)LUA_ArgNumber(L, 1, 0), ramp.red);
	GFX_GammaRamp((float)LUA_ArgNumber(L, 2, 0), ramp.green);
	GFX_GammaRamp((float)LUA_ArgNumber(L, 3, 0), ramp.blue);
	dev->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
	return 0;
}

static int luaF_Gfx_SetAspectMul(lua_State *L)
{
	g_gfxCaps.desktopAspect = (float)LUA_ArgNumber(L, 1, g_gfxCaps.desktopAspect);
	return 0;
}

static int luaF_Gfx_IsMeshPicked(lua_State *L)
{
	const D3DXMATRIX *proj = (const D3DXMATRIX *)GFX_FloatBlock(L, 1, 16, "IsMeshPicked");
	const D3DXMATRIX *view = (const D3DXMATRIX *)GFX_FloatBlock(L, 2, 16, "IsMeshPicked");
	const float *vp = GFX_FloatBlock(L, 3, 4, "IsMeshPicked");
	if (!proj || !view || !vp || !lua_istable(L, 4)) {
		S_LOG_ERR("_Gfx.IsMeshPicked: bad arguments\n");
		return GFX_Push0(L);
	}
	float cx = 0, cy = 0;
	RQP_CursorGetPos(&cx, &cy);
	// A cursor outside the viewport on any side picks nothing.
	if (cx < vp[0] || cy < vp[1] || cx >= vp[0] + vp[2] || cy >= vp[1] + vp[3] || vp[2] <= 0 || vp[3] <= 0)
		return GFX_Push0(L);
	const float sx = ((cx - vp[0]) * 2.0f / vp[2] - 1.0f) / proj->_11;
	const float sy = -(((cy - vp[1]) * 2.0f / vp[3] - 1.0f) / proj->_22);
	D3DXMATRIX v;
	if (!D3DXMatrixInverse(&v, nullptr, view))
		return GFX_Push0(L);
	D3DXVECTOR3 dir(sx * v._11 + sy * v._21 + v._31, sx * v._12 + sy * v._22 + v._32,
	                sx * v._13 + sy * v._23 + v._33);
	D3DXVec3Normalize(&dir, &dir);
	const D3DXVECTOR3 origin(v._41 + dir.x, v._42 + dir.y, v._43 + dir.z);
	const int n = (int)lua_objlen(L, 4);
	int count = 0;
	for (int i = 1; i <= n; i++) {
		lua_rawgeti(L, 4, i);
		void *obj = LUA_ArgPtr(L, -1);
		lua_pop(L, 1);
		bool tested = false;
		const bool hit = obj && RQP_ObjectPicked(obj, &origin, &dir, &tested);
		if (!tested)
			continue;
		count++;
		if (hit) {
			lua_pushnumber(L, count);
			return 1;
		}
	}
	return GFX_Push0(L);
}

// Blocks handed out by StartConvertImgInMemory and not yet given back.
static std::unordered_set<void *> s_convertBlocks;

static int luaF_Gfx_StartConvertImgInMemory(lua_State *L)
{
	const void *data = LUA_ArgPtr(L, 1);
	const int size = LUA_ArgInt(L, 2, 0), edge = LUA_ArgInt(L, 3, 0), format = LUA_ArgInt(L, 5, 0);
	ID3DXBuffer *buf = nullptr;
	void *block = nullptr;
	size_t bytes = 0;
	if (!data || size <= 0 || edge <= 0 || !LUA_Handles().Bytes(data, (size_t)size)) {
		S_LOG_ERR("_Gfx.StartConvertImgInMemory: bad image block or size\n");
	} else if (G_StartConvertImgInMemory(&buf, data, (unsigned)size, (unsigned)edge,
	                                     (D3DXIMAGE_FILEFORMAT)format) &&
	           buf) {
		bytes = buf->GetBufferSize();
		block = malloc(bytes ? bytes : 1);
		if (block) {
			memcpy(block, buf->GetBufferPointer(), bytes);
			s_convertBlocks.insert(block);
			LUA_Handles().AddBlock(block, LUA_HANDLE_IMAGE, bytes);
		}
	}
	if (buf)
		buf->Release();
	lua_pushnumber(L, block ? 1 : 0);
	lua_pushnumber(L, block ? (double)bytes : 0);
	lua_pushlightuserdata(L, block);
	return 3;
}

static int luaF_Gfx_StopConvertImgInMemory(lua_State *L)
{
	void *block = LUA_ArgPtr(L, 1);
	if (!block)
		return 0;
	if (!s_convertBlocks.erase(block)) {
		S_LOG_ERR("_Gfx.StopConvertImgInMemory: %p was not handed out by StartConvertImgInMemory\n", block);
		return 0;
	}
	LUA_Handles().Drop(block, LUA_HANDLE_IMAGE);
	free(block);
	return 0;
}

static int luaF_Gfx_SetEffectReflectLerp(lua_State *L)
{
	g_effectReflectLerp = (float)LUA_ArgNumber(L, 1, 0);
	return 0;
}

static int luaF_Gfx_HdrApply(lua_State *L)
{
	G_hdrApply = LUA_ArgInt(L, 1, 0);
	return 0;
}

// Keys are told apart by their eighth character.
static int luaF_Gfx_HdrParam(lua_State *L)
{
	if (!lua_istable(L, 1)) {
		S_LOG_ERR("_Gfx.HdrParam: no table\n");
		return 0;
	}
	lua_pushnil(L);
	while (lua_next(L, 1)) {
		const char *k = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
		const float v = (float)LUA_ArgNumber(L, -1, 0);
		if (strlen(k) >= 8) {
			switch (k[7]) {
			case 'e':
				G_hdrParams.exposure = v;
				break;
			case 'h':
				G_hdrParams.brightThreshold = v;
				break;
			case 'l':
				G_hdrParams.gaussianScalar = v;
				break;
			case 'd':
				G_hdrParams.bloomDeviation = v;
				break;
			case 'a':
				G_hdrParams.bloomMean = v;
				break;
			default:
				break;
			}
		}
		lua_pop(L, 1);
	}
	return 0;
}

static const luaL_Reg s_functions[] = {{"DlgSetTextureCoords", luaF_Gfx_DlgSetTextureCoords},
                                       {"Dlg", luaF_Gfx_Dlg},
                                       {"HdrApply", luaF_Gfx_HdrApply},
                                       {"HdrParam", luaF_Gfx_HdrParam},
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
                                       {"GetScreenSize", luaF_Gfx_GetScreenSize},
                                       {"SetGfxDetail", luaF_Gfx_SetGfxDetail},
                                       {"GetGfxDetail", luaF_Gfx_GetGfxDetail},
                                       {"GetMaxGfxDetail", luaF_Gfx_GetMaxGfxDetail},
                                       {"GetTextures", luaF_Gfx_GetTextures},
                                       {"CursorSetPos", luaF_Gfx_CursorSetPos},
                                       {"CursorShow", luaF_Gfx_CursorShow},
                                       {"GetObjSceneMeshSize", luaF_Gfx_GetObjSceneMeshSize},
                                       {"SetFadeScreen", luaF_Gfx_SetFadeScreen},
                                       {"GetNoteTrack", luaF_Gfx_GetNoteTrack},
                                       {"DlgHdwNewResolution", luaF_Gfx_DlgHdwNewResolution},
                                       {"LoadingScreenInfoState", luaF_Gfx_LoadingScreenInfoState},
                                       {"SaveScreenShot", luaF_Gfx_SaveScreenShot},
                                       {"IsWindowed", luaF_Gfx_IsWindowed},
                                       {"GetAngleFromDir", luaF_Gfx_GetAngleFromDir},
                                       {"SetGamma", luaF_Gfx_SetGamma},
                                       {"SetAspectMul", luaF_Gfx_SetAspectMul},
                                       {"IsMeshPicked", luaF_Gfx_IsMeshPicked},
                                       {"StartConvertImgInMemory", luaF_Gfx_StartConvertImgInMemory},
                                       {"StopConvertImgInMemory", luaF_Gfx_StopConvertImgInMemory},
                                       {"SetEffectReflectLerp", luaF_Gfx_SetEffectReflectLerp},
                                       {nullptr, nullptr}};

int luaopen_Gfx(lua_State *L)
{
	luaL_openlib(L, "_Gfx", s_functions, 0);
	luaL_openlib(L, nullptr, GFX_addFunctions, 0); // into the same table
	lua_pop(L, 1);
	return 0;
}
