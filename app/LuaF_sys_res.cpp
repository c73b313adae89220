// LuaF_sys_res.cpp: the resource entries of the _Sys library (Res_*): registration of every kind
// of resource, group ranges, loading and freeing, lookups and the statistics text.
// Application shell. Reads arguments, calls the resource manager, pushes results; never raises a
// Lua error. Ids go back as unsigned numbers, 0 when the add was refused.
#include "app/LuaF_sys.h"
#include "app/LuaF_text.h"
#include "gfx/g_texturRES.h"
#include "gfx/res_mngr.h"
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "sys/dbg_console.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// File arguments are read longer than a path may be, so that the manager sees an overlong
// name and refuses it rather than registering a cut one.
#define RES_ARG_TEXT 1024

namespace {

// A key containing `part`, without regard to case.
bool KeyHas(const char *key, const char *part)
{
	if (!key)
		return false;
	const size_t n = strlen(part);
	for (const char *k = key; *k; k++)
		if (strncasecmp(k, part, n) == 0)
			return true;
	return false;
}

// Keys of the resource tables (compared without regard to case).
enum
{
	RK_NONE = -1,
	RK_NAME,
	RK_FILE,
	RK_TIME,
	RK_NO_HIDET,
	RK_NO_SHADOW,
	RK_NO_OPTIMIZE,
	RK_NO_BBOX,
	RK_LUA_FUNCTION,
	RK_MEMORY_PTR,
	RK_MEMORY_SIZE,
	RK_MIP_MAPS,
	RK_HEIGHT,
	RK_WIDTH,
	RK_USE_NORMAL_MAP,
	RK_BUMPINES,
	RK_FAKE_NAME,
	RK_FAKE,
	RK_FORMAT
};
const LUA_option_s kResKeys[] = {{"name", RK_NAME},
                                 {"file", RK_FILE},
                                 {"time", RK_TIME},
                                 {"no_hidet", RK_NO_HIDET},
                                 {"no_shadow", RK_NO_SHADOW},
                                 {"no_optimize", RK_NO_OPTIMIZE},
                                 {"no_bbox", RK_NO_BBOX},
                                 {"lua_function", RK_LUA_FUNCTION},
                                 {"memory_ptr", RK_MEMORY_PTR},
                                 {"memory_size", RK_MEMORY_SIZE},
                                 {"mip_maps", RK_MIP_MAPS},
                                 {"height", RK_HEIGHT},
                                 {"width", RK_WIDTH},
                                 {"use_normal_map", RK_USE_NORMAL_MAP},
                                 {"bumpines", RK_BUMPINES},
                                 {"fake_name", RK_FAKE_NAME},
                                 {"fake", RK_FAKE},
                                 {"format", RK_FORMAT},
                                 {nullptr, 0}};

// Texture types by a word of the "type" text, tested in this order; normal maps are refused.
const int kTexNormalMap = -2;
const LUA_option_s kTexTypes[] = {{"diffuse", G_TEX_DIFFUSE},
                                  {"bumpmap", G_TEX_BUMPMAP},
                                  {"cubemap", G_TEX_CUBEMAP},
                                  {"normalmap", kTexNormalMap},
                                  {nullptr, 0}};

// Walks the string keys of the resource table at `idx`: fn(key's RK_ value, key, value index).
template <class F> void ForEachResKey(lua_State *L, int idx, F fn)
{
	LUA_ForEachOption(L, idx, kResKeys, RK_NONE, fn);
}

// The frame lists at `at` ({{{a, b, c, d}, ...}, ...}) appended to `desc`; frames that are not
// tables are skipped, lists that are not tables too.
void ReadFrameLists(lua_State *L, int at, bool corners, SYS_texture_desc_s &desc)
{
	if (lua_type(L, at) != LUA_TTABLE)
		return;
	const int lists = (int)lua_objlen(L, at);
	for (int i = 1; i <= lists; i++) {
		lua_rawgeti(L, at, i);
		if (lua_type(L, -1) == LUA_TTABLE) {
			desc.lists.push_back({0, corners});
			const int list = lua_gettop(L);
			const int frames = (int)lua_objlen(L, list);
			for (int j = 1; j <= frames; j++) {
				lua_rawgeti(L, list, j);
				std::array<float, 4> f;
				if (LUA_ArgFloats(L, -1, f.data(), 4)) {
					desc.frames.push_back(f);
					desc.lists.back().count++;
				}
				lua_pop(L, 1);
			}
		}
		lua_pop(L, 1);
	}
}

// Texture formats a texture made without a file can take (the "format" key): by name, or the
// number of the format.
const LUA_option_s kTexFormats[] = {{"X8R8G8B8", D3DFMT_X8R8G8B8}, {"A8R8G8B8", D3DFMT_A8R8G8B8},
                                    {"R5G6B5", D3DFMT_R5G6B5},     {"X1R5G5B5", D3DFMT_X1R5G5B5},
                                    {"A1R5G5B5", D3DFMT_A1R5G5B5}, {"A4R4G4B4", D3DFMT_A4R4G4B4},
                                    {nullptr, 0}};

// The value at `idx` as a log line shows it: a string quoted (cut to fit), a number, else the
// name of its type.
void DescribeValue(lua_State *L, int idx, char *out, size_t cap)
{
	const int t = lua_type(L, idx);
	if (t == LUA_TSTRING)
		snprintf(out, cap, "\"%s\"", lua_tostring(L, idx));
	else if (t == LUA_TNUMBER)
		snprintf(out, cap, "%.14g", lua_tonumber(L, idx));
	else
		snprintf(out, cap, "%s", lua_typename(L, t));
}

} // namespace

// Res_SetId(a [, b]): with exactly two arguments group a and bound b; else group a, bound -1.
static int luaF_Sys_Res_SetId(lua_State *L)
{
	const int a = LUA_ArgInt(L, 1, 0);
	const bool two = lua_gettop(L) == 2;
	const int b = two ? LUA_ArgInt(L, 2, -1) : -1;
	g_resGroup = a;
	g_resGroupBound = b;
	return 0;
}

static int luaF_Sys_Res_Load(lua_State *L)
{
	lua_pushnumber(L, g_resManager.LoadDeviceObjects());
	return 1;
}

static int luaF_Sys_Res_Delete(lua_State *L)
{
	lua_pushnumber(L, g_resManager.FreeDeviceObjects(true));
	return 1;
}

static int AddSound(lua_State *L, const char *name, const char *flags, int bufArg, int minArg, int maxArg)
{
	char16_t file[RES_ARG_TEXT];
	LUA_ArgWide(L, 2, file, RES_ARG_TEXT);
	const uint32_t buffers = LUA_NumberToUInt(LUA_ArgNumber(L, bufArg, 0));
	const float minD = minArg ? LUA_ArgFloat(L, minArg, 0) : 1.0f;
	const float maxD = maxArg ? LUA_ArgFloat(L, maxArg, 0) : 10.0f;
	lua_pushnumber(L, g_resManager.AddSound(name, file, flags, buffers, minD, maxD));
	return 1;
}

// Res_SetSound(name, file, flag words, buffer count, minimum distance, maximum distance) -> id.
static int luaF_Sys_Res_SetSound(lua_State *L)
{
	return AddSound(L, LUA_ArgString(L, 1, nullptr), LUA_ArgString(L, 3, ""), 4, 5, 6);
}

// Res_SetSound2d(name, file, buffer count) -> id.
static int luaF_Sys_Res_SetSound2d(lua_State *L)
{
	return AddSound(L, LUA_ArgString(L, 1, nullptr), "cpan cfreq cvol virt_null", 3, 0, 0);
}

// Res_SetSound3d(name, file, buffer count, minimum distance, maximum distance) -> id.
static int luaF_Sys_Res_SetSound3d(lua_State *L)
{
	return AddSound(L, LUA_ArgString(L, 1, nullptr), "buff_alloc_soft use3d cfreq cvol", 3, 4, 5);
}

// Res_SetFont(name, scene name, size, weight, face) -> id.
static int luaF_Sys_Res_SetFont(lua_State *L)
{
	char16_t scene[RES_ARG_TEXT];
	LUA_ArgWide(L, 2, scene, RES_ARG_TEXT);
	const uint32_t id =
	    g_resManager.AddFont(LUA_ArgString(L, 1, nullptr), scene, LUA_ArgFloat(L, 3, 0),
	                         LUA_ArgFloat(L, 4, 0), LUA_ArgString(L, 5, ""));
	lua_pushnumber(L, id);
	return 1;
}

// Res_SetMesh({name, file, time}) or Res_SetMesh(name, file, time) -> id.
static int luaF_Sys_Res_SetMesh(lua_State *L)
{
	char16_t file[RES_ARG_TEXT] = {};
	const char *name = "";
	float time = 0;
	if (lua_gettop(L) >= 2) {
		name = LUA_ArgString(L, 1, "");
		LUA_ArgWide(L, 2, file, RES_ARG_TEXT);
		time = LUA_ArgFloat(L, 3, 0);
	} else {
		ForEachResKey(L, 1, [&](int k, const char *, int v) {
			if (k == RK_NAME)
				name = LUA_ArgString(L, v, "");
			else if (k == RK_FILE)
				LUA_ArgWide(L, v, file, RES_ARG_TEXT);
			else if (k == RK_TIME)
				time = LUA_ArgFloat(L, v, 0);
		});
	}
	lua_pushnumber(L, g_resManager.AddMesh(name, file, time));
	return 1;
}

// Res_SetEffect({name, file}) -> id, 0 without both.
static int luaF_Sys_Res_SetEffect(lua_State *L)
{
	const char *name = nullptr;
	char16_t file[RES_ARG_TEXT] = {};
	bool hasFile = false;
	ForEachResKey(L, 1, [&](int k, const char *, int v) {
		if (k == RK_NAME)
			name = LUA_ArgString(L, v, nullptr);
		else if (k == RK_FILE && lua_type(L, v) == LUA_TSTRING) {
			LUA_ArgWide(L, v, file, RES_ARG_TEXT);
			hasFile = true;
		}
	});
	lua_pushnumber(L, name && hasFile ? g_resManager.AddEffect(name, file) : 0);
	return 1;
}

// Res_SetScene({name, file, no_shadow, no_optimize, no_bbox, no_hidet}) -> id.
static int luaF_Sys_Res_SetScene(lua_State *L)
{
	const char *name = "";
	char16_t file[RES_ARG_TEXT] = {};
	uint32_t flags = 0xF;
	ForEachResKey(L, 1, [&](int k, const char *, int v) {
		const bool on = LUA_ArgNumber(L, v, 0) != 0.0;
		if (k == RK_NAME)
			name = LUA_ArgString(L, v, "");
		else if (k == RK_FILE)
			LUA_ArgWide(L, v, file, RES_ARG_TEXT);
		else if (k == RK_NO_HIDET && on)
			flags &= ~0x1u;
		else if (k == RK_NO_SHADOW && on)
			flags &= ~0x2u;
		else if (k == RK_NO_OPTIMIZE && on)
			flags &= ~0x4u;
		else if (k == RK_NO_BBOX && on)
			flags &= ~0x8u;
	});
	lua_pushnumber(L, g_resManager.AddScene(name, file, flags));
	return 1;
}

// Res_SetStateBlock({name, lua_function}) -> id, 0 without both.
static int luaF_Sys_Res_SetStateBlock(lua_State *L)
{
	const char *name = nullptr, *func = nullptr;
	ForEachResKey(L, 1, [&](int k, const char *, int v) {
		if (k == RK_NAME)
			name = LUA_ArgString(L, v, nullptr);
		else if (k == RK_LUA_FUNCTION)
			func = LUA_ArgString(L, v, nullptr);
	});
	lua_pushnumber(L, name && func ? g_resManager.AddStateBlock(name, func) : 0);
	return 1;
}

// Res_SetTexture(table) -> id, 0 when refused.
static int luaF_Sys_Res_SetTexture(lua_State *L)
{
	if (lua_type(L, 1) != LUA_TTABLE)
		return LUA_ReturnNumber(L, 0);
	SYS_texture_desc_s desc;
	desc.params.bumpiness = 1.0f;
	desc.params.mipLevels = 0xFFFFFFFFu;
	const char *name = nullptr;
	char16_t file[RES_ARG_TEXT] = {};
	void *image = nullptr;
	char badFormat[80] = {}; // an unknown "format" value, logged once the walk has the name
	ForEachResKey(L, 1, [&](int k, const char *key, int at) {
		const double num = LUA_ArgNumber(L, at, 0);
		switch (k) {
		case RK_MEMORY_PTR: image = LUA_ArgPtr(L, at); break;
		case RK_MEMORY_SIZE: desc.imageSize = LUA_NumberToUInt(num); break;
		case RK_MIP_MAPS: desc.params.mipLevels = LUA_NumberToUInt(num); break;
		case RK_FILE: LUA_ArgWide(L, at, file, RES_ARG_TEXT); break;
		case RK_HEIGHT: desc.params.height = LUA_NumberToFloat(num); break;
		case RK_WIDTH: desc.params.width = LUA_NumberToFloat(num); break;
		case RK_FORMAT: {
			const int format = LUA_ArgOption(L, at, kTexFormats, -1);
			desc.params.format = format >= 0 ? (uint32_t)format : 0;
			if (format < 0)
				DescribeValue(L, at, badFormat, sizeof badFormat);
			break;
		}
		case RK_USE_NORMAL_MAP: break; // read; nothing hands a normal-map source to script textures
		case RK_BUMPINES: desc.params.bumpiness = LUA_NumberToFloat(num); break;
		case RK_FAKE_NAME: desc.targetName = LUA_ArgString(L, at, nullptr); break;
		case RK_FAKE: desc.fake = num != 0.0; break;
		case RK_NAME: name = LUA_ArgString(L, at, nullptr); break;
		default:
			// Keys that contain these names, in this order.
			if (KeyHas(key, "type")) {
				const int type = LUA_FindOptionIn(LUA_ArgString(L, at, ""), kTexTypes, -1);
				if (type == kTexNormalMap)
					S_ConsolePrintfE("not supported now\n");
				else if (type >= 0)
					desc.params.type = (uint32_t)type;
			} else if (KeyHas(key, "uv_whxy"))
				ReadFrameLists(L, at, false, desc);
			else if (KeyHas(key, "uv_xy"))
				ReadFrameLists(L, at, true, desc);
			else if (KeyHas(key, "color_key"))
				desc.params.colorKey = LUA_ArgColour(L, at, LUA_COLOUR_LIST, desc.params.colorKey);
		}
	});
	if (badFormat[0])
		S_LOG_ERR("Res_SetTexture: unknown format %s, X8R8G8B8 used [name:%s]\n", badFormat, name ? name : "");
	// Only a live block handed to scripts (a loaded file, a reply) is read, never past its end.
	if (image) {
		size_t have = 0;
		if (!LUA_Handles().BlockSize(image, &have)) {
			S_LOG_ERR("Res_SetTexture: memory_ptr is not a loaded block [name:%s]\n", name ? name : "");
			return LUA_ReturnNumber(L, 0);
		}
		if (desc.imageSize > have) {
			S_LOG_ERR("Res_SetTexture: memory_size %u beyond the block's %u bytes [name:%s]\n",
			          (unsigned)desc.imageSize, (unsigned)have, name ? name : "");
			return LUA_ReturnNumber(L, 0);
		}
		desc.imageData = image;
	}
	return LUA_ReturnNumber(L, g_texManager.AddScriptTexture(name, file, desc));
}

// Res_SetSceneGroup(name, scene name, filter, ignored) -> -1 whatever happened.
static int luaF_Sys_Res_SetSceneGroup(lua_State *L)
{
	g_resManager.AddSceneGroup(LUA_ArgString(L, 1, nullptr), LUA_ArgString(L, 2, nullptr),
	                           LUA_ArgString(L, 3, ""));
	lua_pushnumber(L, -1);
	return 1;
}

// Res_AddSceneGroup(group name, filter) -> 4294967295 whatever happened.
static int luaF_Sys_Res_AddSceneGroup(lua_State *L)
{
	g_resManager.AddSceneGroupItems(LUA_ArgString(L, 1, nullptr), LUA_ArgString(L, 2, ""));
	lua_pushnumber(L, 4294967295.0);
	return 1;
}

static int luaF_Sys_Res_SetAlternateEffect(lua_State *L)
{
	g_resManager.SetAlternateEffect(LUA_ArgString(L, 1, nullptr), LUA_ArgString(L, 2, nullptr));
	return 0;
}

static int luaF_Sys_Res_Stats(lua_State *L)
{
	S_ConsolePrintfI("%s", g_resManager.DbgFullInfo());
	return 0;
}

static int luaF_Sys_Res_StatsStr(lua_State *L)
{
	lua_pushstring(L, g_resManager.DbgFullInfo());
	return 1;
}

// Res_GetId(name) -> id, loaded (1/0); 0, 0 when there is none.
static int luaF_Sys_Res_GetId(lua_State *L)
{
	const CRes *rec = g_resManager.GetByName(LUA_ArgString(L, 1, nullptr), false);
	lua_pushnumber(L, rec ? rec->id : 0);
	lua_pushnumber(L, rec && rec->loaded ? 1 : 0);
	return 2;
}

static int luaF_Sys_Res_IsLoaded(lua_State *L)
{
	const CRes *rec = g_resManager.GetById(LUA_NumberToUInt(LUA_ArgNumber(L, 1, 0)), false);
	lua_pushnumber(L, rec && rec->loaded ? 1 : 0);
	return 1;
}

// The scene object of the scene resource named by argument 1, or null (no messages).
static CScene *SceneArg(lua_State *L)
{
	CRes *rec = g_resManager.GetByName(LUA_ArgString(L, 1, nullptr), false);
	return rec && rec->kind == RES_SCENE ? rec->scene : nullptr;
}

static int PushNameOrNothing(lua_State *L, const char *name)
{
	if (!name)
		return 0;
	lua_pushstring(L, name);
	return 1;
}

static int luaF_Sys_Res_GetFirstGroupFromScene(lua_State *L)
{
	CScene *scene = SceneArg(L);
	return PushNameOrNothing(L, scene ? scene->GetFirstGroup() : nullptr);
}

static int luaF_Sys_Res_GetNextGroupFromScene(lua_State *L)
{
	CScene *scene = SceneArg(L);
	return PushNameOrNothing(L, scene ? scene->GetNextGroup() : nullptr);
}

static int luaF_Sys_Res_GetMeshFromScene(lua_State *L)
{
	CScene *scene = SceneArg(L);
	return PushNameOrNothing(L, scene ? scene->GetMeshName(LUA_ArgInt(L, 2, -1)) : nullptr);
}

extern const luaL_Reg g_sysResFunctions[] = {
    {"Res_SetId", luaF_Sys_Res_SetId},
    {"Res_Load", luaF_Sys_Res_Load},
    {"Res_Delete", luaF_Sys_Res_Delete},
    {"Res_SetSound", luaF_Sys_Res_SetSound},
    {"Res_SetSound2d", luaF_Sys_Res_SetSound2d},
    {"Res_SetSound3d", luaF_Sys_Res_SetSound3d},
    {"Res_SetFont", luaF_Sys_Res_SetFont},
    {"Res_SetMesh", luaF_Sys_Res_SetMesh},
    {"Res_SetEffect", luaF_Sys_Res_SetEffect},
    {"Res_SetScene", luaF_Sys_Res_SetScene},
    {"Res_SetStateBlock", luaF_Sys_Res_SetStateBlock},
    {"Res_SetTexture", luaF_Sys_Res_SetTexture},
    {"Res_SetSceneGroup", luaF_Sys_Res_SetSceneGroup},
    {"Res_AddSceneGroup", luaF_Sys_Res_AddSceneGroup},
    {"Res_SetAlternateEffect", luaF_Sys_Res_SetAlternateEffect},
    {"Res_Stats", luaF_Sys_Res_Stats},
    {"Res_StatsStr", luaF_Sys_Res_StatsStr},
    {"Res_GetId", luaF_Sys_Res_GetId},
    {"Res_IsLoaded", luaF_Sys_Res_IsLoaded},
    {"Res_GetFirstGroupFromScene", luaF_Sys_Res_GetFirstGroupFromScene},
    {"Res_GetNextGroupFromScene", luaF_Sys_Res_GetNextGroupFromScene},
    {"Res_GetMeshFromScene", luaF_Sys_Res_GetMeshFromScene},
    {nullptr, nullptr}};
