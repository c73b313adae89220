// LuaF_gfx_add.cpp: the render-queue builders of the _Gfx script library (_Gfx.Add*). Each writes
// its fields into the active layer's staged item and appends it, returning the item number (0
// when nothing was appended: no active layer, a missing resource). Fields a builder does not name
// keep what the previous builder left. Userdata arguments that are not light userdata are stored
// as null. Never raises a Lua error.
#include "gfx/g_stateblocks.h"
#include "gfx/gs_renderLayer.h"
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "objects/LuaF_gfx_local.h"
#include "sys/dbg_console.h"

// The active layer's staged item, or null (logged) when no layer is active.
static RQ_item_s *GFX_Staged(const char *entry)
{
	// The layer pointer is tested here so that a script calling a builder before any layer has
	// been made active gets a logged 0 instead of a null dereference.
	if (!G_renderLayers.active) {
		S_LOG_ERR("%s: no active layer\n", entry);
		return nullptr;
	}
	// This points into the layer itself, so builders edit the staged item in place. Nothing joins
	// the queue until Append runs.
	return &G_renderLayers.active->staged;
}

// Last step of the builders: pushes the number Append returns as the single Lua result. It
// dereferences the active layer without testing it, so call it only after GFX_STAGED has succeeded
// in the same function.
static int GFX_Append(lua_State *L)
{
	lua_pushnumber(L, G_renderLayers.active->Append());
	return 1;
}

// Light userdata arguments checked before anything is staged: a pointer that is not a live block
// of the size the item reads (a matrix, a light, a colour), or not a live material, refuses the
// entry (logged, 0).
#define GFX_BLOCK(var, idx, bytes, entry)                                                                    \
	void *var = nullptr;                                                                                     \
	if (!LUA_ArgBlock(L, idx, bytes, entry, &var))                                                   \
		return LUA_ReturnNumber(L, 0);
// Declares two variables, the raw handle and the typed pointer, and returns from the enclosing
// function on refusal. It therefore needs a parameter named L and an int result, and being several
// statements it cannot serve as the body of an unbraced if.
#define GFX_MATERIAL(var, idx, entry)                                                                        \
	void *var##Handle = nullptr;                                                                             \
	if (!LUA_ArgHandle(L, idx, LUA_HANDLE_MATERIAL, entry, &var##Handle))                            \
		return LUA_ReturnNumber(L, 0);                                                                                  \
	CMeshMaterial *var = (CMeshMaterial *)var##Handle;

// Declares `it`, the staged item, or leaves the function with 0. Place it after the argument
// checks: a refused call then leaves the staged item as it was, which matters because later
// builders inherit fields they do not set.
#define GFX_STAGED(entry)                                                                                    \
	RQ_item_s *it = GFX_Staged(entry);                                                                       \
	if (!it)                                                                                                 \
		return LUA_ReturnNumber(L, 0);

// AddObjScene(name). The lookup comes before staging, so an unknown name returns 0 with the staged
// item unchanged.
static int luaF_Gfx_AddObjScene(lua_State *L)
{
	void **h = GFX_FindSceneHandle(LUA_ArgString(L, 1, nullptr));
	if (!h)
		return LUA_ReturnNumber(L, 0);
	GFX_STAGED("_Gfx.AddObjScene");
	it->type = RQT_scene;
	// The item keeps the void ** that the lookup returned, not the pointer stored behind it.
	it->scene.scene = h;
	// These are cleared explicitly because the staged item is reused. Without this line a scene
	// added after a mesh would carry that mesh's matrix and material.
	it->extra = nullptr, it->matrix = nullptr, it->material = nullptr;
	return GFX_Append(L);
}

// Works like AddObjScene with a group lookup. Both store their handle in scene.scene, so the type
// is what tells a reader of the item which kind of handle it holds.
static int luaF_Gfx_AddObjSceneGroup(lua_State *L)
{
	void **h = GFX_FindSceneGroupHandle(LUA_ArgString(L, 1, nullptr));
	if (!h)
		return LUA_ReturnNumber(L, 0);
	GFX_STAGED("_Gfx.AddObjSceneGroup");
	it->type = RQT_scene_group;
	it->scene.scene = h;
	it->extra = nullptr, it->matrix = nullptr, it->material = nullptr;
	return GFX_Append(L);
}

static int luaF_Gfx_AddObjSceneMesh(lua_State *L)
{
	void **h = GFX_FindSceneHandle(LUA_ArgString(L, 1, nullptr));
	// A missing scene also yields -1, so the one test below covers both failed lookups and the
	// mesh search is not run on a null handle.
	const int mesh = h ? GFX_FindMeshIndex(h, LUA_ArgString(L, 2, nullptr)) : -1;
	if (mesh < 0)
		return LUA_ReturnNumber(L, 0);
	GFX_BLOCK(matrix, 3, sizeof(D3DXMATRIX), "_Gfx.AddObjSceneMesh");
	GFX_MATERIAL(material, 4, "_Gfx.AddObjSceneMesh");
	GFX_STAGED("_Gfx.AddObjSceneMesh");
	it->type = RQT_scene_mesh;
	it->mesh.scene = h;
	it->mesh.index = (uintptr_t)mesh;
	// Only the address of the matrix goes into the item, not its sixteen floats, so the script's
	// block has to outlive the item's use.
	it->matrix = (const D3DXMATRIX *)matrix;
	// The shadow and bounds fields have no script argument here. They are reset so that values
	// left in the staged item do not leak into this mesh.
	it->mesh.shadow = 0;
	it->material = material;
	it->extra = nullptr;
	it->bounds = nullptr;
	return GFX_Append(L);
}

// AddObjWrite(text, font, align, matrix, size, material). The font, text, blocks and material are
// all resolved before staging, and a failure in one of them returns 0. The alignment is read
// afterwards because it has a default and cannot refuse the call.
static int luaF_Gfx_AddObjWrite(lua_State *L)
{
	void **font = GFX_FindFontHandle(LUA_ArgString(L, 2, nullptr));
	if (!font)
		return LUA_ReturnNumber(L, 0);
	const char *text = nullptr;
	if (!LUA_ArgBlockText(L, 1, "_Gfx.AddObjWrite", &text))
		return LUA_ReturnNumber(L, 0);
	GFX_BLOCK(matrix, 4, sizeof(D3DXMATRIX), "_Gfx.AddObjWrite");
	// The size arrives as a pointer to one float, not as a Lua number, and the item stores that
	// pointer.
	GFX_BLOCK(size, 5, sizeof(float), "_Gfx.AddObjWrite");
	GFX_MATERIAL(material, 6, "_Gfx.AddObjWrite");
	GFX_STAGED("_Gfx.AddObjWrite");
	it->type = RQT_write;
	it->write.text = text;
	it->write.font = font;
	it->write.align = (uintptr_t)LUA_ArgInt(L, 3, 0);
	it->matrix = (const D3DXMATRIX *)matrix;
	it->write.size = (const float *)size;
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
	// The callers pass 0 for sprites and 1 for planes. That index picks the shared plane, while
	// the type is passed separately.
	it->plane.plane = GFX_SharedPlane(plane);
	it->extra = nullptr;
	it->matrix = (const D3DXMATRIX *)matrix;
	it->material = material;
	return GFX_Append(L);
}

static int luaF_Gfx_AddObjSprite(lua_State *L)
{
	return GFX_AddPlaneItem(L, RQT_sprite, 0, "_Gfx.AddObjSprite");
}

static int luaF_Gfx_AddObjPlane(lua_State *L)
{
	return GFX_AddPlaneItem(L, RQT_plane, 1, "_Gfx.AddObjPlane");
}

static int luaF_Gfx_AddObjParticle(lua_State *L)
{
	GFX_BLOCK(matrix, 2, sizeof(D3DXMATRIX), "_Gfx.AddObjParticle");
	GFX_MATERIAL(material, 3, "_Gfx.AddObjParticle");
	GFX_STAGED("_Gfx.AddObjParticle");
	it->type = RQT_particle;
	// The cast through uint32_t stops sign extension: a missing argument gives -1, stored as
	// 0xFFFFFFFF even where uintptr_t has 64 bits.
	it->particle.emitter = (uintptr_t)(uint32_t)LUA_ArgInt(L, 1, -1);
	it->extra = nullptr;
	it->matrix = (const D3DXMATRIX *)matrix;
	it->material = material;
	return GFX_Append(L);
}

// Takes a raw D3DMATERIAL9 block of colours, not a CMeshMaterial handle, hence GFX_BLOCK rather
// than GFX_MATERIAL. The item's matrix, material and extra fields are left alone.
static int luaF_Gfx_AddMaterial(lua_State *L)
{
	GFX_BLOCK(material, 1, sizeof(D3DMATERIAL9), "_Gfx.AddMaterial");
	GFX_STAGED("_Gfx.AddMaterial");
	it->type = RQT_material;
	it->mat.colours = (const D3DMATERIAL9 *)material;
	return GFX_Append(L);
}

// Helper items with no payload.
static int GFX_AddBare(lua_State *L, int type, const char *entry)
{
	GFX_STAGED(entry);
	// Only the type changes, so the appended item still holds the payload of whatever was staged
	// before it. Code that reads such an item must go by the type alone.
	it->type = type;
	return GFX_Append(L);
}

static int luaF_Gfx_AddAllLightsClear(lua_State *L)
{
	return GFX_AddBare(L, RQT_all_lights_clear, "_Gfx.AddAllLightsClear");
}

static int luaF_Gfx_AddTexturesNull(lua_State *L)
{
	return GFX_AddBare(L, RQT_textures_null, "_Gfx.AddTexturesNull");
}

static int luaF_Gfx_AddDbgTexts(lua_State *L)
{
	return GFX_AddBare(L, RQT_dbg_texts, "_Gfx.AddDbgTexts");
}

static int luaF_Gfx_AddSceneHdrToSurf(lua_State *L)
{
	return GFX_AddBare(L, RQT_scene_hdr_to_surf, "_Gfx.AddSceneHdrToSurf");
}

static int luaF_Gfx_AddLight(lua_State *L)
{
	GFX_BLOCK(light, 4, sizeof(D3DLIGHT9), "_Gfx.AddLight");
	GFX_STAGED("_Gfx.AddLight");
	it->type = RQT_light;
	it->light.light = (const D3DLIGHT9 *)light; // the three numbers before it are not used
	return GFX_Append(L);
}

static int luaF_Gfx_AddClearScreen(lua_State *L)
{
	// The argument count decides below whether a rectangle is read.
	const int top = lua_gettop(L);
	GFX_STAGED("_Gfx.AddClearScreen");
	it->type = RQT_clear_screen;
	// Arguments 1, 3 and 5 switch the colour, depth and stencil clears on, and 2, 4 and 6 hold the
	// matching values. For example (1, colour, 1, 1.0, 0, 0) gives D3DCLEAR_TARGET |
	// D3DCLEAR_ZBUFFER. The values are stored even when their switch is off.
	it->clear.flags = (LUA_ArgInt(L, 1, 0) ? D3DCLEAR_TARGET : 0) | (LUA_ArgInt(L, 3, 0) ? D3DCLEAR_ZBUFFER : 0) |
	           (LUA_ArgInt(L, 5, 0) ? D3DCLEAR_STENCIL : 0);
	it->clear.colour = LUA_ArgDword(L, 2, 0);
	RQ_SetF(it->clear.z, LUA_ArgFloat(L, 4, 0.0));
	it->clear.stencil = LUA_ArgDword(L, 6, 0);
	void *rect = nullptr;
	// The rectangle, six floats, is read only when exactly seven arguments were passed. The result
	// of the check is not tested, so unlike GFX_BLOCK a refused rectangle does not stop the clear
	// from being appended.
	if (top == 7)
		LUA_ArgBlock(L, 7, 6 * sizeof(float), "_Gfx.AddClearScreen", &rect);
	it->clear.rect = (const float *)rect;
	return GFX_Append(L);
}

// Shared by scene begin and end. Both put argument 1 into sceneBegin.hdr, and only the type
// differs.
static int GFX_AddScene(lua_State *L, int type, const char *entry)
{
	GFX_STAGED(entry);
	it->type = type;
	it->sceneBegin.hdr = (uintptr_t)LUA_ArgInt(L, 1, 0);
	return GFX_Append(L);
}

static int luaF_Gfx_AddSceneBegin(lua_State *L)
{
	return GFX_AddScene(L, RQT_scene_begin, "_Gfx.AddSceneBegin");
}

static int luaF_Gfx_AddSceneEnd(lua_State *L)
{
	return GFX_AddScene(L, RQT_scene_end, "_Gfx.AddSceneEnd");
}

// Queues one matrix for the given Direct3D transform kind. The camera fields of the transform
// payload are not written here, so a reader must not rely on them for kinds other than D3DTS_VIEW.
static int GFX_AddTransform(lua_State *L, uint32_t kind, const char *entry)
{
	GFX_BLOCK(matrix, 1, sizeof(D3DXMATRIX), entry);
	GFX_STAGED(entry);
	it->type = RQT_transform;
	it->transform.kind = kind;
	it->transform.matrix = (const D3DXMATRIX *)matrix;
	return GFX_Append(L);
}

static int luaF_Gfx_AddSetProjection(lua_State *L)
{
	return GFX_AddTransform(L, D3DTS_PROJECTION, "_Gfx.AddSetProjection");
}

static int luaF_Gfx_AddSetWorld(lua_State *L)
{
	// 256 is the Direct3D 9 value of D3DTS_WORLD, that is D3DTS_WORLDMATRIX(0).
	return GFX_AddTransform(L, 256, "_Gfx.AddSetWorld");
}

// Uses the same item type as GFX_AddTransform, with the kind fixed to the view matrix and the
// camera position and two numbers added. Both blocks are checked before staging, so a bad position
// cannot leave a half-written camera behind.
static int luaF_Gfx_AddCamera(lua_State *L)
{
	GFX_BLOCK(matrix, 1, sizeof(D3DXMATRIX), "_Gfx.AddCamera");
	GFX_BLOCK(position, 2, sizeof(D3DXVECTOR3), "_Gfx.AddCamera");
	GFX_STAGED("_Gfx.AddCamera");
	it->type = RQT_transform;
	it->transform.kind = D3DTS_VIEW;
	it->transform.matrix = (const D3DXMATRIX *)matrix;
	it->transform.cameraPos = (const D3DXVECTOR3 *)position;
	it->transform.cameraLight = (uintptr_t)(uint32_t)LUA_ArgInt(L, 3, 0);
	it->transform.value4 = (uintptr_t)(uint32_t)LUA_ArgInt(L, 4, 0);
	return GFX_Append(L);
}

static int luaF_Gfx_AddSetViewPort(lua_State *L)
{
	GFX_STAGED("_Gfx.AddSetViewPort");
	it->type = RQT_viewport;
	it->viewport.x = (uintptr_t)(uint32_t)LUA_ArgInt(L, 1, 0);
	it->viewport.y = (uintptr_t)(uint32_t)LUA_ArgInt(L, 2, 0);
	it->viewport.width = (uintptr_t)(uint32_t)LUA_ArgInt(L, 3, 0);
	it->viewport.height = (uintptr_t)(uint32_t)LUA_ArgInt(L, 4, 0);
	// Both depth limits default to 0, so a call with four arguments describes a viewport with no
	// depth range. Scripts wanting the full range pass 0 and 1.
	RQ_SetF(it->viewport.minZ, LUA_ArgFloat(L, 5, 0.0));
	RQ_SetF(it->viewport.maxZ, LUA_ArgFloat(L, 6, 0.0));
	return GFX_Append(L);
}

static int luaF_Gfx_AddFog(lua_State *L)
{
	GFX_STAGED("_Gfx.AddFog");
	it->type = RQT_fog;
	// The two switches, on and rangeFog, are reduced to 0 or 1. The colour, mode and tableFog
	// values go through as given.
	it->fog.on = LUA_ArgInt(L, 1, 0) != 0 ? 1 : 0;
	it->fog.tableFog = LUA_ArgDword(L, 2, 0);
	it->fog.colour = LUA_ArgDword(L, 3, 0);
	it->fog.mode = LUA_ArgDword(L, 4, 0);
	it->fog.rangeFog = LUA_ArgInt(L, 5, 0) != 0 ? 1 : 0;
	RQ_SetF(it->fog.start, LUA_ArgFloat(L, 6, 0.0));
	RQ_SetF(it->fog.end, LUA_ArgFloat(L, 7, 0.0));
	RQ_SetF(it->fog.density, LUA_ArgFloat(L, 8, 0.0));
	return GFX_Append(L);
}

// AddStateBlock(state, value [, extra]): one render-state item, SetRenderState(state, value).
// AddStateBlock(name, ...): one item per name applying that named recorded block. Result: the
// number of the last item, 0 on an unknown name or a wrong argument.
static int luaF_Gfx_AddStateBlock(lua_State *L)
{
	// The test is on the actual Lua type, so a numeric string such as "7" is treated as a block
	// name, not as a state number.
	if (lua_type(L, 1) == LUA_TNUMBER) {
		GFX_STAGED("_Gfx.AddStateBlock");
		it->type = RQT_render_state;
		it->renderState.state = LUA_ArgDword(L, 1, 0);
		it->renderState.value = LUA_ArgDword(L, 2, 0);
		it->renderState.extra = LUA_ArgDword(L, 3, 0);
		return GFX_Append(L);
	}
	uint32_t last = 0;
	const int top = lua_gettop(L);
	// The `i == 1` part makes the loop run once even without arguments, so an empty call reports
	// the error below.
	for (int i = 1; i <= top || i == 1; i++) {
		const char *name = LUA_ArgString(L, i, nullptr);
		if (!name) {
			S_ConsolePrintfI("State Block Error\n");
			return LUA_ReturnNumber(L, 0);
		}
		const int id = G_CStateBlocks::GetId(name);
		// Items appended for earlier names stay in the queue. With a known name followed by an
		// unknown one, the first block is queued and the call still returns 0.
		if (id < 0)
			return LUA_ReturnNumber(L, 0);
		GFX_STAGED("_Gfx.AddStateBlock");
		it->type = RQT_state_block_id;
		it->stateBlockId.id = (uintptr_t)id;
		// Append is called directly, not through GFX_Append, because that would push a Lua result
		// for every name. Only the last number is pushed, after the loop.
		last = G_renderLayers.active->Append();
	}
	lua_pushnumber(L, last);
	return 1;
}

// Script names and their builders, ended by the null pair. AddSetViewPort and AddSetViewPortAuto
// share one function, so a change to it affects both names.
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
