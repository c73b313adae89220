// LuaF_gfx_add.cpp: the render-queue builders of the _Gfx script library (_Gfx.Add*). Each writes
// its fields into the active layer's staged item and appends it, returning the item number (0
// when nothing was appended: no active layer, a missing resource). Fields a builder does not name
// keep what the previous builder left. Userdata arguments that are not light userdata are stored
// as null. Never raises a Lua error.
#include "gfx/g_stateblocks.h"
#include "gfx/gs_renderLayer.h"
#include "lua/LUA_args.h"
#include "objects/LuaF_gfx_local.h"
#include "sys/dbg_console.h"

// The active layer's staged item, or null (logged) when no layer is active.
static RQ_item_s *GFX_Staged(const char *entry)
{
	if (!G_renderLayers.active) {
		S_LOG_ERR("_Gfx.%s: no active layer\n", entry);
		return nullptr;
	}
	return &G_renderLayers.active->staged;
}

static int GFX_Append(lua_State *L)
{
	lua_pushnumber(L, G_renderLayers.active->Append());
	return 1;
}

static int GFX_Zero(lua_State *L)
{
	lua_pushnumber(L, 0);
	return 1;
}

static uintptr_t GFX_Word(lua_State *L, int idx)
{
	return (uintptr_t)LUA_NumberToUInt(LUA_ArgNumber(L, idx, 0.0));
}

// Light userdata arguments checked before anything is staged: a pointer that is not a live block
// of the size the item reads (a matrix, a light, a colour), or not a live material, refuses the
// entry (logged, 0).
#define GFX_BLOCK(var, idx, bytes, entry)                                                                    \
	const void *var = nullptr;                                                                               \
	if (!GFX_BlockArg(L, idx, bytes, entry, &var))                                                           \
		return GFX_Zero(L);
#define GFX_MATERIAL(var, idx, entry)                                                                        \
	CMeshMaterial *var = nullptr;                                                                            \
	if (!GFX_MaterialArg(L, idx, entry, &var))                                                               \
		return GFX_Zero(L);

#define GFX_STAGED(entry)                                                                                    \
	RQ_item_s *it = GFX_Staged(entry);                                                                       \
	if (!it)                                                                                                 \
		return GFX_Zero(L);

static int luaF_Gfx_AddObjScene(lua_State *L)
{
	void **h = GFX_FindSceneHandle(LUA_ArgString(L, 1, nullptr));
	if (!h)
		return GFX_Zero(L);
	GFX_STAGED("AddObjScene");
	it->type = RQT_scene;
	it->p[0] = (uintptr_t)h;
	it->extra = nullptr, it->matrix = nullptr, it->material = nullptr;
	return GFX_Append(L);
}

static int luaF_Gfx_AddObjSceneGroup(lua_State *L)
{
	void **h = GFX_FindSceneGroupHandle(LUA_ArgString(L, 1, nullptr));
	if (!h)
		return GFX_Zero(L);
	GFX_STAGED("AddObjSceneGroup");
	it->type = RQT_scene_group;
	it->p[0] = (uintptr_t)h;
	it->extra = nullptr, it->matrix = nullptr, it->material = nullptr;
	return GFX_Append(L);
}

static int luaF_Gfx_AddObjSceneMesh(lua_State *L)
{
	void **h = GFX_FindSceneHandle(LUA_ArgString(L, 1, nullptr));
	const int mesh = h ? GFX_FindMeshIndex(h, LUA_ArgString(L, 2, nullptr)) : -1;
	if (mesh < 0)
		return GFX_Zero(L);
	GFX_BLOCK(matrix, 3, sizeof(D3DXMATRIX), "AddObjSceneMesh");
	GFX_MATERIAL(material, 4, "AddObjSceneMesh");
	GFX_STAGED("AddObjSceneMesh");
	it->type = RQT_scene_mesh;
	it->p[0] = (uintptr_t)h;
	it->p[1] = (uintptr_t)mesh;
	it->matrix = (const D3DXMATRIX *)matrix;
	it->p[2] = 0;
	it->material = material;
	it->extra = nullptr;
	it->bounds = nullptr;
	return GFX_Append(L);
}

static int luaF_Gfx_AddObjWrite(lua_State *L)
{
	void **font = GFX_FindFontHandle(LUA_ArgString(L, 2, nullptr));
	if (!font)
		return GFX_Zero(L);
	const char *text = nullptr;
	if (!GFX_TextArg(L, 1, "AddObjWrite", &text))
		return GFX_Zero(L);
	GFX_BLOCK(matrix, 4, sizeof(D3DXMATRIX), "AddObjWrite");
	GFX_BLOCK(size, 5, sizeof(float), "AddObjWrite");
	GFX_MATERIAL(material, 6, "AddObjWrite");
	GFX_STAGED("AddObjWrite");
	it->type = RQT_write;
	it->p[0] = (uintptr_t)text;
	it->p[1] = (uintptr_t)font;
	it->p[2] = (uintptr_t)LUA_ArgInt(L, 3, 0);
	it->matrix = (const D3DXMATRIX *)matrix;
	it->p[4] = (uintptr_t)size;
	it->material = material;
	it->extra = nullptr;
	return GFX_Append(L);
}

// Sprites and planes draw the resource manager's shared planes.
static int GFX_AddPlaneItem(lua_State *L, int type, int plane, const char *entry)
{
	GFX_BLOCK(matrix, 1, sizeof(D3DXMATRIX), entry);
	GFX_MATERIAL(material, 2, entry);
	GFX_STAGED(entry);
	it->type = type;
	it->p[0] = (uintptr_t)GFX_SharedPlane(plane);
	it->extra = nullptr;
	it->matrix = (const D3DXMATRIX *)matrix;
	it->material = material;
	return GFX_Append(L);
}

static int luaF_Gfx_AddObjSprite(lua_State *L)
{
	return GFX_AddPlaneItem(L, RQT_sprite, 0, "AddObjSprite");
}

static int luaF_Gfx_AddObjPlane(lua_State *L)
{
	return GFX_AddPlaneItem(L, RQT_plane, 1, "AddObjPlane");
}

static int luaF_Gfx_AddObjParticle(lua_State *L)
{
	GFX_BLOCK(matrix, 2, sizeof(D3DXMATRIX), "AddObjParticle");
	GFX_MATERIAL(material, 3, "AddObjParticle");
	GFX_STAGED("AddObjParticle");
	it->type = RQT_particle;
	it->p[0] = (uintptr_t)(uint32_t)LUA_ArgInt(L, 1, -1);
	it->extra = nullptr;
	it->matrix = (const D3DXMATRIX *)matrix;
	it->material = material;
	return GFX_Append(L);
}

static int luaF_Gfx_AddMaterial(lua_State *L)
{
	GFX_BLOCK(material, 1, sizeof(D3DMATERIAL9), "AddMaterial");
	GFX_STAGED("AddMaterial");
	it->type = RQT_material;
	it->p[0] = (uintptr_t)material;
	return GFX_Append(L);
}

// Helper items with no payload.
static int GFX_AddBare(lua_State *L, int type, const char *entry)
{
	GFX_STAGED(entry);
	it->type = type;
	return GFX_Append(L);
}

static int luaF_Gfx_AddAllLightsClear(lua_State *L)
{
	return GFX_AddBare(L, RQT_all_lights_clear, "AddAllLightsClear");
}

static int luaF_Gfx_AddTexturesNull(lua_State *L)
{
	return GFX_AddBare(L, RQT_textures_null, "AddTexturesNull");
}

static int luaF_Gfx_AddDbgTexts(lua_State *L)
{
	return GFX_AddBare(L, RQT_dbg_texts, "AddDbgTexts");
}

static int luaF_Gfx_AddSceneHdrToSurf(lua_State *L)
{
	return GFX_AddBare(L, RQT_scene_hdr_to_surf, "AddSceneHdrToSurf");
}

static int luaF_Gfx_AddLight(lua_State *L)
{
	GFX_BLOCK(light, 4, sizeof(D3DLIGHT9), "AddLight");
	GFX_STAGED("AddLight");
	it->type = RQT_light;
	it->p[2] = (uintptr_t)light; // the three numbers before it are not used
	return GFX_Append(L);
}

static int luaF_Gfx_AddClearScreen(lua_State *L)
{
	const int top = lua_gettop(L);
	GFX_STAGED("AddClearScreen");
	it->type = RQT_clear_screen;
	it->p[0] = (LUA_ArgInt(L, 1, 0) ? D3DCLEAR_TARGET : 0) | (LUA_ArgInt(L, 3, 0) ? D3DCLEAR_ZBUFFER : 0) |
	           (LUA_ArgInt(L, 5, 0) ? D3DCLEAR_STENCIL : 0);
	it->p[1] = GFX_Word(L, 2);
	RQ_SetF(it->p[2], (float)LUA_ArgNumber(L, 4, 0.0));
	it->p[3] = GFX_Word(L, 6);
	it->p[4] = top == 7 ? (uintptr_t)GFX_FloatBlock(L, 7, 6, "AddClearScreen") : 0;
	return GFX_Append(L);
}

static int GFX_AddScene(lua_State *L, int type, const char *entry)
{
	GFX_STAGED(entry);
	it->type = type;
	it->p[0] = (uintptr_t)LUA_ArgInt(L, 1, 0);
	return GFX_Append(L);
}

static int luaF_Gfx_AddSceneBegin(lua_State *L)
{
	return GFX_AddScene(L, RQT_scene_begin, "AddSceneBegin");
}

static int luaF_Gfx_AddSceneEnd(lua_State *L)
{
	return GFX_AddScene(L, RQT_scene_end, "AddSceneEnd");
}

static int GFX_AddTransform(lua_State *L, uint32_t kind, const char *entry)
{
	GFX_BLOCK(matrix, 1, sizeof(D3DXMATRIX), entry);
	GFX_STAGED(entry);
	it->type = RQT_transform;
	it->p[0] = kind;
	it->p[1] = (uintptr_t)matrix;
	return GFX_Append(L);
}

static int luaF_Gfx_AddSetProjection(lua_State *L)
{
	return GFX_AddTransform(L, D3DTS_PROJECTION, "AddSetProjection");
}

static int luaF_Gfx_AddSetWorld(lua_State *L)
{
	return GFX_AddTransform(L, 256, "AddSetWorld");
}

static int luaF_Gfx_AddCamera(lua_State *L)
{
	GFX_BLOCK(matrix, 1, sizeof(D3DXMATRIX), "AddCamera");
	GFX_BLOCK(position, 2, sizeof(D3DXVECTOR3), "AddCamera");
	GFX_STAGED("AddCamera");
	it->type = RQT_transform;
	it->p[0] = D3DTS_VIEW;
	it->p[1] = (uintptr_t)matrix;
	it->p[2] = (uintptr_t)position;
	it->p[3] = (uintptr_t)(uint32_t)LUA_ArgInt(L, 3, 0);
	it->p[4] = (uintptr_t)(uint32_t)LUA_ArgInt(L, 4, 0);
	return GFX_Append(L);
}

static int luaF_Gfx_AddSetViewPort(lua_State *L)
{
	GFX_STAGED("AddSetViewPort");
	it->type = RQT_viewport;
	for (int i = 0; i < 4; i++)
		it->p[i] = (uintptr_t)(uint32_t)LUA_ArgInt(L, i + 1, 0);
	RQ_SetF(it->p[4], (float)LUA_ArgNumber(L, 5, 0.0));
	RQ_SetF(it->p[5], (float)LUA_ArgNumber(L, 6, 0.0));
	return GFX_Append(L);
}

static int luaF_Gfx_AddFog(lua_State *L)
{
	GFX_STAGED("AddFog");
	it->type = RQT_fog;
	it->p[0] = LUA_ArgInt(L, 1, 0) != 0 ? 1 : 0;
	it->p[1] = (uintptr_t)(uint32_t)LUA_ArgInt(L, 2, 0);
	it->p[2] = GFX_Word(L, 3);
	it->p[3] = (uintptr_t)(uint32_t)LUA_ArgInt(L, 4, 0);
	it->p[4] = LUA_ArgInt(L, 5, 0) != 0 ? 1 : 0;
	for (int i = 0; i < 3; i++)
		RQ_SetF(it->p[5 + i], (float)LUA_ArgNumber(L, 6 + i, 0.0));
	return GFX_Append(L);
}

// AddStateBlock(state, value [, extra]): one render-state item, SetRenderState(state, value).
// AddStateBlock(name, ...): one item per name applying that named recorded block. Result: the
// number of the last item, 0 on an unknown name or a wrong argument.
static int luaF_Gfx_AddStateBlock(lua_State *L)
{
	if (lua_type(L, 1) == LUA_TNUMBER) {
		GFX_STAGED("AddStateBlock");
		it->type = RQT_render_state;
		it->p[0] = (uintptr_t)(uint32_t)LUA_ArgInt(L, 1, 0);
		it->p[1] = GFX_Word(L, 2);
		it->p[2] = GFX_Word(L, 3);
		return GFX_Append(L);
	}
	uint32_t last = 0;
	const int top = lua_gettop(L);
	for (int i = 1; i <= top || i == 1; i++) {
		const char *name = LUA_ArgString(L, i, nullptr);
		if (!name) {
			S_ConsolePrintfI("State Block Error\n");
			return GFX_Zero(L);
		}
		const int id = G_CStateBlocks::GetId(name);
		if (id < 0)
			return GFX_Zero(L);
		GFX_STAGED("AddStateBlock");
		it->type = RQT_state_block_id;
		it->p[0] = (uintptr_t)id;
		last = G_renderLayers.active->Append();
	}
	lua_pushnumber(L, last);
	return 1;
}

const luaL_Reg GFX_addFunctions[] = {{"AddAllLightsClear", luaF_Gfx_AddAllLightsClear},
                                     {"AddCamera", luaF_Gfx_AddCamera},
                                     {"AddClearScreen", luaF_Gfx_AddClearScreen},
                                     {"AddDbgTexts", luaF_Gfx_AddDbgTexts},
                                     {"AddFog", luaF_Gfx_AddFog},
                                     {"AddLight", luaF_Gfx_AddLight},
                                     {"AddMaterial", luaF_Gfx_AddMaterial},
                                     {"AddObjParticle", luaF_Gfx_AddObjParticle},
                                     {"AddObjPlane", luaF_Gfx_AddObjPlane},
                                     {"AddObjScene", luaF_Gfx_AddObjScene},
                                     {"AddObjSceneGroup", luaF_Gfx_AddObjSceneGroup},
                                     {"AddObjSceneMesh", luaF_Gfx_AddObjSceneMesh},
                                     {"AddObjSprite", luaF_Gfx_AddObjSprite},
                                     {"AddObjWrite", luaF_Gfx_AddObjWrite},
                                     {"AddSceneBegin", luaF_Gfx_AddSceneBegin},
                                     {"AddSceneEnd", luaF_Gfx_AddSceneEnd},
                                     {"AddSceneHdrToSurf", luaF_Gfx_AddSceneHdrToSurf},
                                     {"AddSetProjection", luaF_Gfx_AddSetProjection},
                                     {"AddSetViewPort", luaF_Gfx_AddSetViewPort},
                                     {"AddSetViewPortAuto", luaF_Gfx_AddSetViewPort},
                                     {"AddSetWorld", luaF_Gfx_AddSetWorld},
                                     {"AddStateBlock", luaF_Gfx_AddStateBlock},
                                     {"AddTexturesNull", luaF_Gfx_AddTexturesNull},
                                     {nullptr, nullptr}};
