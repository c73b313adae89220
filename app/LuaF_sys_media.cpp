// LuaF_sys_media.cpp: the _Sys entries for interpolation tracks, video streams and decoders, zip
// archives and the MD5 digest.
// Application shell. Reads arguments, calls the subsystem, pushes results; never raises a Lua
// error. Slots outside 0..255 and missing tracks give the failure values.
#include "app/LuaF_sys.h"
#include "app/LuaF_text.h"
#include "gfx/g_interpolator.h"
#include "gfx/g_texturRES.h"
#include "gfx/res_mngr.h"
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "snd/vid_decoder.h"
#include "sys/s_md5.h"
#include "sys/s_zip.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Track types by a word of the type text, the first listed one it contains; 6 for none.
static const LUA_option_s s_interpTypes[] = {{"f1", 0},    {"f2", 1},     {"f3", 2},    {"f4", 3},
                                             {"color", 4}, {"matrix", 5}, {nullptr, 0}};

// InterpLoad({name = file, type = text}): nothing without a name. The type is read as before
// but every tagged object of the file is loaded whatever it says.
static int luaF_Sys_InterpLoad(lua_State *L)
{
	if (lua_type(L, 1) != LUA_TTABLE)
		return 0;
	lua_getfield(L, 1, "name");
	const bool hasName = lua_type(L, -1) == LUA_TSTRING;
	char16_t file[MAX_PATH];
	LUA_ArgWide(L, lua_gettop(L), file, MAX_PATH);
	lua_getfield(L, 1, "type");
	(void)LUA_FindOptionIn(LUA_ArgString(L, -1, nullptr), s_interpTypes, 6);
	lua_pop(L, 2);
	if (hasName)
		G_CInterpolatorLib::Load(file);
	return 0;
}

static int luaF_Sys_InterpFind(lua_State *L)
{
	void *track = G_CInterpolatorLib::Find(LUA_ArgString(L, 1, nullptr));
	if (track)
		lua_pushlightuserdata(L, track);
	else
		lua_pushnil(L);
	return 1;
}

float SYS_InterpSample(const float *keys, int count, int stride, int c, double t, bool loop)
{
	if (count <= 0 || !keys)
		return 0.0f;
	if (!loop) {
		// Without blending: the key at trunc(min(t, 1) x last); a negative t counts as 0.
		if (!(t > 0.0))
			t = 0.0;
		if (t > 1.0)
			t = 1.0;
		return keys[(int)(t * (double)(count - 1)) * stride + c];
	}
	if (count == 1 || !std::isfinite(t))
		return keys[c];
	double u = std::fmod(t, 1.0);
	if (u < 0)
		u += 1.0;
	const double x = u * (double)(count - 1);
	int i = (int)std::floor(x);
	if (i > count - 2)
		i = count - 2;
	const float a = keys[i * stride + c], b = keys[(i + 1) * stride + c];
	return a + (b - a) * (float)(x - i);
}

// The keys of the track at argument 1 as floats: a float track of the library (stride 1) or a
// 3-vector one (stride 3); anything else is no track.
struct InterpKeys
{
	int count;
	const float *keys;
};
static InterpKeys TrackArg(lua_State *L, int stride)
{
	void *track = LUA_ArgPtr(L, 1);
	const int map = G_CInterpolatorLib::MapOf(track);
	if (stride == 1 && map == INTERP_F1) {
		const TCInterpolator<float> *t = (const TCInterpolator<float> *)track;
		return {t->keys.Count(), t->keys.Data()};
	}
	if (stride == 3 && map == INTERP_F3) {
		const TCInterpolator<D3DXVECTOR3> *t = (const TCInterpolator<D3DXVECTOR3> *)track;
		return {t->keys.Count(), t->keys.Count() ? &t->keys.Data()->x : nullptr};
	}
	return {0, nullptr};
}

// InterpGet / InterpGetLoop (track, t) -> number; InterpGet3 / InterpGetLoop3 -> x, y, z.
static int InterpGet(lua_State *L, int stride, bool loop)
{
	const InterpKeys k = TrackArg(L, stride);
	const double t = LUA_ArgNumber(L, 2, 0);
	for (int c = 0; c < stride; c++)
		lua_pushnumber(L, SYS_InterpSample(k.keys, k.count, stride, c, t, loop));
	return stride;
}

static int luaF_Sys_InterpGet(lua_State *L)
{
	return InterpGet(L, 1, false);
}

static int luaF_Sys_InterpGetLoop(lua_State *L)
{
	return InterpGet(L, 1, true);
}

static int luaF_Sys_InterpGet3(lua_State *L)
{
	return InterpGet(L, 3, false);
}

static int luaF_Sys_InterpGetLoop3(lua_State *L)
{
	return InterpGet(L, 3, true);
}

// InitInterpolatorsTabs(): uc_interp_f1 .. uc_interp_c, each {"1" = name, ...} in map order.
static int luaF_Sys_InitInterpolatorsTabs(lua_State *L)
{
	static const char *const tables[6] = {"uc_interp_f1", "uc_interp_f2", "uc_interp_f3",
	                                      "uc_interp_f4", "uc_interp_m",  "uc_interp_c"};
	for (int type = 0; type < 6; type++) {
		const int n = G_CInterpolatorLib::Count(type);
		lua_newtable(L);
		for (int i = 0; i < n; i++) {
			char key[16];
			snprintf(key, sizeof key, "%d", i + 1);
			lua_pushstring(L, G_CInterpolatorLib::Name(type, i));
			lua_setfield(L, -2, key);
		}
		lua_setglobal(L, tables[type]);
	}
	return 0;
}

static bool SlotOk(int slot)
{
	return slot >= 0 && slot < 256;
}

// TStreamOpen(stream slot, file (UTF-16), flag (whole file into memory)) -> 0, or 1 when it cannot
// be opened (also for a slot outside 0..255).
static int luaF_Sys_TStreamOpen(lua_State *L)
{
	const int slot = LUA_ArgInt(L, 1, -1);
	char16_t file[MAX_PATH];
	LUA_ArgWideBytes(L, 2, file, MAX_PATH);
	lua_pushnumber(L, SlotOk(slot) ? VID_StreamOpen(slot, file, LUA_ArgBool(L, 3, false)) : 1);
	return 1;
}

static int luaF_Sys_TStreamClose(lua_State *L)
{
	const int slot = LUA_ArgInt(L, 1, -1);
	if (SlotOk(slot))
		VID_StreamClose(slot);
	lua_pushnumber(L, 0);
	return 1;
}

// VidDecodeOpen(stream slot, decoder slot, loop) -> status, width, height, frames per second.
static int luaF_Sys_VidDecodeOpen(lua_State *L)
{
	const int stream = LUA_ArgInt(L, 1, -1), decoder = LUA_ArgInt(L, 2, -1);
	int w = 0, h = 0;
	float fps = 0;
	int status = 1;
	if (SlotOk(stream) && SlotOk(decoder))
		status = VID_DecodeOpen(stream, decoder, LUA_ArgBool(L, 3, false), &w, &h, &fps) == 0 ? 0 : 1;
	if (status)
		w = h = 0, fps = 0;
	lua_pushnumber(L, status);
	lua_pushnumber(L, w);
	lua_pushnumber(L, h);
	lua_pushnumber(L, fps);
	return 4;
}

static int luaF_Sys_VidDecodeFrame(lua_State *L)
{
	const int decoder = LUA_ArgInt(L, 1, -1);
	lua_pushnumber(L, SlotOk(decoder) ? VID_DecodeFrame(decoder) : 0);
	return 1;
}

static int luaF_Sys_VidDecodeFrameShow(lua_State *L)
{
	const int decoder = LUA_ArgInt(L, 1, -1);
	lua_pushnumber(L, SlotOk(decoder) && VID_DecodeFrameShow(decoder) ? 1 : 0);
	return 1;
}

// VidDecodeSetTexture(texture resource id, decoder slot) -> 1 when the texture was found.
static int luaF_Sys_VidDecodeSetTexture(lua_State *L)
{
	CRes *rec = g_resManager.GetById(LUA_NumberToUInt(LUA_ArgNumber(L, 1, 0)), true);
	const int decoder = LUA_ArgInt(L, 2, -1);
	const bool ok = rec && rec->kind == RES_TEXTURE && SlotOk(decoder) && VID_DecodeSetTexture(decoder, rec);
	lua_pushnumber(L, ok ? 1 : 0);
	return 1;
}

static int luaF_Sys_VidDecodeStop(lua_State *L)
{
	const int decoder = LUA_ArgInt(L, 1, -1);
	if (SlotOk(decoder))
		VID_DecodeStop(decoder);
	return 0;
}

static int luaF_Sys_VidDecodeClose(lua_State *L)
{
	const int decoder = LUA_ArgInt(L, 1, -1);
	if (SlotOk(decoder))
		VID_DecodeClose(decoder);
	return 0;
}

// UnZipMem(light userdata, size, folder (UTF-16)) -> sum of the zip codes (0: all went well; an
// item not written in full adds a negative code and a log line naming it); -1 when the data is
// no zip, not a live block handed to scripts or shorter than the size.
static int luaF_Sys_UnZipMem(lua_State *L)
{
	const void *data = LUA_ArgPtr(L, 1);
	const double size = LUA_ArgNumber(L, 2, 0);
	char16_t dir[MAX_PATH];
	LUA_ArgWideBytes(L, 3, dir, MAX_PATH);
	const unsigned bytes = size > 0 ? LUA_NumberToUInt(size) : 0;
	// Only a live block handed to scripts (a loaded file, a reply) is read, never past its end.
	size_t have = 0;
	if (data && !LUA_Handles().BlockSize(data, &have)) {
		S_LOG_ERR("UnZipMem: not a loaded block\n");
		data = nullptr;
	} else if (data && bytes > have) {
		S_LOG_ERR("UnZipMem: size %u beyond the block's %u bytes\n", bytes, (unsigned)have);
		data = nullptr;
	}
	lua_pushnumber(L, data && bytes ? SYS_UnZipMem(data, bytes, dir) : -1);
	return 1;
}

// UnZipFile(zip path (UTF-16), folder (UTF-16)) -> sum of the zip codes, as UnZipMem.
static int luaF_Sys_UnZipFile(lua_State *L)
{
	char16_t path[MAX_PATH], dir[MAX_PATH];
	LUA_ArgWideBytes(L, 1, path, MAX_PATH);
	LUA_ArgWideBytes(L, 2, dir, MAX_PATH);
	lua_pushnumber(L, SYS_UnZipFile(path, dir));
	return 1;
}

static int luaF_Sys_ZipMem(lua_State *L)
{
	SYS_ZipMemSelfTest();
	lua_pushnumber(L, 1);
	return 1;
}

// CryptStr(text) -> the MD5 digest of its bytes as 32 hex digits.
static int luaF_Sys_CryptStr(lua_State *L)
{
	size_t n = 0;
	const char *text = LUA_ArgLString(L, 1, &n, "");
	char digest[33];
	MD5String(text, (unsigned)n, digest);
	lua_pushstring(L, digest);
	return 1;
}

extern const luaL_Reg g_sysMediaFunctions[] = {{"InterpLoad", luaF_Sys_InterpLoad},
                                               {"InterpFind", luaF_Sys_InterpFind},
                                               {"InterpGet", luaF_Sys_InterpGet},
                                               {"InterpGetLoop", luaF_Sys_InterpGetLoop},
                                               {"InterpGet3", luaF_Sys_InterpGet3},
                                               {"InterpGetLoop3", luaF_Sys_InterpGetLoop3},
                                               {"InitInterpolatorsTabs", luaF_Sys_InitInterpolatorsTabs},
                                               {"TStreamOpen", luaF_Sys_TStreamOpen},
                                               {"TStreamClose", luaF_Sys_TStreamClose},
                                               {"VidDecodeOpen", luaF_Sys_VidDecodeOpen},
                                               {"VidDecodeFrame", luaF_Sys_VidDecodeFrame},
                                               {"VidDecodeFrameShow", luaF_Sys_VidDecodeFrameShow},
                                               {"VidDecodeSetTexture", luaF_Sys_VidDecodeSetTexture},
                                               {"VidDecodeStop", luaF_Sys_VidDecodeStop},
                                               {"VidDecodeClose", luaF_Sys_VidDecodeClose},
                                               {"UnZipMem", luaF_Sys_UnZipMem},
                                               {"UnZipFile", luaF_Sys_UnZipFile},
                                               {"ZipMem", luaF_Sys_ZipMem},
                                               {"CryptStr", luaF_Sys_CryptStr},
                                               {nullptr, nullptr}};
