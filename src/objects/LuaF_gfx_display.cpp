// LuaF_gfx_display.cpp: the display part of the _Gfx script library: graphics detail and caps,
// the texture list, the GUI's reach (cursor, loading screen, dialog texture coordinates,
// resolution), scene queries, fades, screenshots, gamma, picking, image conversion and HDR
// parameters. Game objects and graphics script libraries. Never raises a Lua error.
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
#include <vector>

//---------------------------------------------------------------- detail, caps, textures

static int luaF_Gfx_GetScreenSize(lua_State *L)
{
	// Returns the back buffer's width and height as two numbers.
	int w = 0, h = 0;
	G_BackBufferSize(&w, &h);
	lua_pushnumber(L, w);
	lua_pushnumber(L, h);
	return 2;
}

// Maps script keys to slots of g_gfxDetail. SetGfxDetail reads and GetGfxDetail writes through
// this one table, so a key added here works in both directions. The null name ends the walk in
// GetGfxDetail and must stay last.
static const LUA_option_s s_detailKeys[] = {{"texture_only_diffuse", GFXDETAIL_TEXTURE_ONLY_DIFFUSE},
                                            {"texture_quality", GFXDETAIL_TEXTURE_QUALITY},
                                            {"texture_size_change", GFXDETAIL_TEXTURE_SIZE_CHANGE},
                                            {"mesh_detail", GFXDETAIL_MESH_DETAIL},
                                            {"shadow", GFXDETAIL_SHADOW},
                                            {"detail", GFXDETAIL_DETAIL},
                                            {"quality", GFXDETAIL_QUALITY},
                                            {nullptr, 0}};

static int luaF_Gfx_SetGfxDetail(lua_State *L)
{
	if (!lua_istable(L, 1)) {
		S_LOG_ERR("_Gfx.SetGfxDetail: no table\n");
		return 0;
	}
	// Keys missing from the script's table keep their current level, and unknown keys arrive with
	// slot -1 and are skipped. `v` is the stack index of the value, not the value itself.
	LUA_ForEachOption(L, 1, s_detailKeys, -1, [L](int slot, const char *, int v) {
		if (slot >= 0)
			g_gfxDetail[slot] = LUA_ArgInt(L, v, 0);
	});
	// The stencil setting is refreshed from the stored shadow level even when the table did not
	// name "shadow".
	SYS_SetStencil(g_gfxDetail[GFXDETAIL_SHADOW]);
	S_ConsolePrintfI(
	    "_Gfx_SetGfxDetail quality:%d detail:%d texture:%d texture_size:%d meshdetail:%d shadow:%d \n",
	    g_gfxDetail[GFXDETAIL_QUALITY], g_gfxDetail[GFXDETAIL_DETAIL], g_gfxDetail[GFXDETAIL_TEXTURE_QUALITY],
	    g_gfxDetail[GFXDETAIL_TEXTURE_SIZE_CHANGE], g_gfxDetail[GFXDETAIL_MESH_DETAIL],
	    g_gfxDetail[GFXDETAIL_SHADOW]);
	return 0;
}

// Expects the target table on top of the stack. After the push the table sits at -2, and
// lua_setfield pops the number again, so calls can follow one another without any stack handling.
static void GFX_SetField(lua_State *L, const char *key, double v)
{
	lua_pushnumber(L, v);
	lua_setfield(L, -2, key);
}

// Returns nothing to the caller. The result is a new table assigned to the global uc_gfx_detail,
// replacing the one from the previous call.
static int luaF_Gfx_GetGfxDetail(lua_State *L)
{
	lua_newtable(L);
	for (const LUA_option_s *k = s_detailKeys; k->name; k++)
		GFX_SetField(L, k->name, g_gfxDetail[k->value]);
	lua_setglobal(L, "uc_gfx_detail");
	return 0;
}

// Publishes hardware figures and capabilities as the global table uc_gfx_caps. Flags are written
// as 1 or 0 rather than booleans, and in Lua 0 counts as true, so scripts have to compare the
// number.
static int luaF_Gfx_GetMaxGfxDetail(lua_State *L)
{
	uint32_t total = 0, avail = 0, mhz = 0, video = 0, cores = 0;
	SYS_DetectHardware(DXUTGetD3D9DeviceCaps(), &total, &avail, &mhz, &video, &cores);
	const SYS_gfx_caps_s &c = g_gfxCaps;
	lua_newtable(L);
	GFX_SetField(L, "sys_memory_max", total);
	GFX_SetField(L, "sys_memory_free", avail);
	GFX_SetField(L, "sys_cpu_speed", mhz);
	// An undetected core count of 0 is reported as 1.
	GFX_SetField(L, "sys_cpu_cores", cores ? cores : 1);
	GFX_SetField(L, "screen_x", c.screenX);
	GFX_SetField(L, "screen_y", c.screenY);
	GFX_SetField(L, "screen_aspect", c.wideScreen);
	// The shift divides by 1048576, turning bytes into megabytes: 268435456 becomes 256. The
	// system memory figures above are passed on unshifted.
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

// Fills the global uc_res_textures with texture name to position. The position is a string counted
// from 1, so a texture "wall" at index 0 gives uc_res_textures["wall"] = "1". Unnamed entries are
// skipped but still use up their number, and of two entries with the same name the later one wins.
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
	RQP_CursorSetPos(LUA_ArgFloat(L, 1, 0), LUA_ArgFloat(L, 2, 0));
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

// DlgSetTextureCoords(row, col, numbers) copies a flat list of integers into the dialog coordinate
// grid, starting at the given cell and running on into the following cells.
static int luaF_Gfx_DlgSetTextureCoords(lua_State *L)
{
	const int row = LUA_ArgInt(L, 1, 0), col = LUA_ArgInt(L, 2, 0);
	if (row < 0 || col < 0 || !lua_istable(L, 3)) {
		S_LOG_ERR("_Gfx.DlgSetTextureCoords: bad arguments\n");
		return 0;
	}
	int *cells = RQP_DlgTextureCoords();
	// The grid has 11 rows of 12 cells with 4 integers each, 528 in total.
	const long total = 11L * 12 * 4;
	// Row 2, column 3 starts at (2 * 12 + 3) * 4 = 108, and a list of eight numbers then fills 108
	// to 115, the cells of columns 3 and 4. Only the resulting position is limited, so column 12
	// of row 0 means column 0 of row 1.
	long at = ((long)row * 12 + col) * 4;
	const int n = (int)lua_objlen(L, 3);
	// Stops at the end of the list or of the grid, whichever comes first. A row of 11 already
	// starts at 528 and writes nothing.
	for (int i = 1; i <= n && at < total; i++, at++) {
		lua_rawgeti(L, 3, i);
		cells[at] = LUA_ArgInt(L, -1, 0);
		lua_pop(L, 1);
	}
	return 0;
}

// Either reports the current resolution (key "check") or changes it. The two modes return
// different counts: three numbers for a check, one for a change.
static int luaF_Gfx_DlgHdwNewResolution(lua_State *L)
{
	if (!lua_istable(L, 1)) {
		S_LOG_ERR("_Gfx.DlgHdwNewResolution: no table\n");
		return LUA_ReturnNumber(L, 0);
	}
	enum
	{
		RK_FORMAT,
		RK_WIDTH,
		RK_HEIGHT,
		RK_SHADOW,
		RK_DEFAULT,
		RK_CHECK
	};
	static const LUA_option_s keys[] = {{"d3dcolor_format", RK_FORMAT}, {"width", RK_WIDTH}, {"height", RK_HEIGHT},
	                                    {"shadow", RK_SHADOW},          {"default", RK_DEFAULT}, {"check", RK_CHECK},
	                                    {nullptr, 0}};
	// Indexed by the enum above, so its size must grow with it. A key that is absent or not
	// numeric leaves its 0 here.
	double v[6] = {0, 0, 0, 0, 0, 0};
	LUA_ForEachOption(L, 1, keys, -1, [&](int k, const char *, int at) {
		// lua_isnumber also accepts numeric strings, so a width of "1024" works.
		if (k >= 0 && lua_isnumber(L, at))
			v[k] = lua_tonumber(L, at);
	});
	const int format = LUA_NumberToInt(v[RK_FORMAT]);
	const int width = LUA_NumberToInt(v[RK_WIDTH]), height = LUA_NumberToInt(v[RK_HEIGHT]);
	const int shadow = LUA_NumberToInt(v[RK_SHADOW]);
	const bool def = v[RK_DEFAULT] != 0, check = v[RK_CHECK] != 0;
	// A check is answered before anything is altered, and the other keys of the table are then
	// ignored.
	if (check) {
		int w = 0, h = 0;
		const bool ok = SYS_GetCurrentResolution(&w, &h);
		lua_pushnumber(L, ok ? 1 : 0);
		lua_pushnumber(L, w);
		lua_pushnumber(L, h);
		return 3;
	}
	// The detail reset comes first, so the shadow value from the table is applied after it. A
	// table without "shadow" passes 0 to SYS_SetStencil.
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
	// On failure the function returns no values at all, which a script sees as nil rather than as
	// sizes of 0.
	if (mesh < 0 || !GFX_SceneMeshSize(h, mesh, size))
		return 0;
	for (float s : size)
		lua_pushnumber(L, s);
	return 3;
}

static int luaF_Gfx_GetNoteTrack(lua_State *L)
{
	// The note index may be 0. A missing argument becomes -1 and is refused with a log entry,
	// while an unknown scene or note below returns nothing silently.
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
	// lua_pushstring would push nil for a null pointer. The empty string keeps the first result a
	// string whenever a note was found.
	lua_pushstring(L, text ? text : "");
	lua_pushnumber(L, time);
	return 2;
}

//---------------------------------------------------------------- display

static int luaF_Gfx_SetFadeScreen(lua_State *L)
{
	const int index = LUA_ArgInt(L, 1, -1);
	// There are two fade slots, 0 and 1. Other indices are ignored without a log entry, and since
	// the result is 0 on every path, scripts cannot tell success from failure by it.
	if (index != 0 && index != 1)
		return LUA_ReturnNumber(L, 0);
	G_fade_screen_s &f = G_render.fades[index];
	// A plain number changes the alpha alone, leaving colours and rectangle as they were. A
	// numeric string does not count as a number here and ends in the error branch.
	if (lua_type(L, 2) == LUA_TNUMBER) {
		f.alpha = LUA_ArgFloat(L, 2, 0);
	} else if (lua_istable(L, 2)) {
		// Keys 0 to 3 are the corner colours, 4 to 8 the numbers.
		static const LUA_option_s keys[] = {{"TopLeftColor", 0}, {"TopRightColor", 1}, {"BottomRightColor", 2},
		                                    {"BottomLeftColor", 3}, {"alpha", 4}, {"x", 5}, {"y", 6}, {"w", 7},
		                                    {"h", 8}, {nullptr, 0}};
		// Pointers to members, in the order of the key numbers 0 to 3. Reordering either table
		// without the other would send values to the wrong field.
		static uint32_t G_fade_screen_s::*const colours[] = {
		    &G_fade_screen_s::TopLeftColor, &G_fade_screen_s::TopRightColor, &G_fade_screen_s::BottomRightColor,
		    &G_fade_screen_s::BottomLeftColor};
		// Indexed by key number minus 4: "w" is 7, so it selects entry 3, the w member.
		static float G_fade_screen_s::*const values[] = {&G_fade_screen_s::alpha, &G_fade_screen_s::x,
		                                                 &G_fade_screen_s::y, &G_fade_screen_s::w,
		                                                 &G_fade_screen_s::h};
		LUA_ForEachOption(L, 2, keys, -1, [&](int k, const char *, int v) {
			// Numbers are accepted for keys 4 to 8 and tables for the colours. A value of the
			// wrong type, or an unknown key with k = -1, changes nothing.
			if (k >= 4 && lua_isnumber(L, v))
				f.*values[k - 4] = LUA_ArgFloat(L, v, 0);
			else if (k >= 0 && k < 4 && lua_istable(L, v))
				f.*colours[k] = LUA_ArgColour(L, v, LUA_COLOUR_KEYS, 0);
		});
	} else {
		S_LOG_ERR("_Gfx.SetFadeScreen: a number or a table expected\n");
	}
	return LUA_ReturnNumber(L, 0);
}

// The file name of a screenshot taken now in `folder` (UTF-16, may be empty).
static void GFX_ScreenShotName(const char16_t *folder, size_t folderLen, char16_t *out, size_t outMax)
{
	const time_t now = time(nullptr);
	struct tm lt;
	localtime_r(&now, &lt);
	char tail[32];
	// tm_mon counts from 0, hence the + 1. The name stops at whole seconds, so two shots within
	// the same second get the same name.
	snprintf(tail, sizeof tail, "%02d-%02d_%02d-%02d-%02d.bmp", lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
	         lt.tm_min, lt.tm_sec);
	size_t n = 0;
	// The folder is copied as it stands with no separator added, so it has to end in one. Both
	// loops keep one unit free for the terminator.
	for (size_t i = 0; i < folderLen && n + 1 < outMax; i++)
		out[n++] = folder[i];
	for (const char *c = tail; *c && n + 1 < outMax; c++)
		out[n++] = (char16_t)*c;
	out[n] = 0;
}

// The folder is a Lua string whose bytes are read as UTF-16, so its length is halved and an odd
// last byte is dropped.
static int luaF_Gfx_SaveScreenShot(lua_State *L)
{
	size_t bytes = 0;
	const char *raw = LUA_ArgLString(L, 1, &bytes, nullptr);
	char16_t folder[MAX_PATH];
	size_t len = 0;
	if (raw && bytes >= 2) {
		// The 24 units held back leave room for the 18-character file name and its terminator.
		len = bytes / 2 < MAX_PATH - 24 ? bytes / 2 : MAX_PATH - 24;
		memcpy(folder, raw, len * 2);
		// Trailing zero units are removed, since one left in the middle of the path would end it
		// before the file name.
		while (len > 0 && folder[len - 1] == 0)
			len--;
	}
	// Reached for a missing argument, fewer than two bytes, or nothing but zeros. The length set
	// below leaves out the terminator that the copy includes.
	if (len == 0) {
		static const char16_t def[] = u"logs\\pics\\";
		len = sizeof(def) / 2 - 1;
		memcpy(folder, def, sizeof def);
	}
	char16_t path[MAX_PATH];
	GFX_ScreenShotName(folder, len, path, MAX_PATH);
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
	// The direction is reversed first, then its angles are taken in degrees: one in the x/y plane,
	// one in the z/y plane. For (-1, -1, 0) the reversed vector points along (1, 1, 0), giving 45
	// and 90.
	D3DXVECTOR3 d(-LUA_ArgFloat(L, 1, 0), -LUA_ArgFloat(L, 2, 0),
	              -LUA_ArgFloat(L, 3, 0));
	D3DXVec3Normalize(&d, &d);
	lua_pushnumber(L, atan2f(d.y, d.x) * 57.295776f);
	lua_pushnumber(L, atan2f(d.y, d.z) * 57.295776f);
	return 2;
}

// Entry i of a channel's ramp = min(i × step, 65535), step = int(factor × 257) clamped to 16 bits.
static void GFX_GammaRamp(float factor, WORD *ramp)
{
	// A factor of 1 gives a step of 257, and entry 255 is then exactly 65535, the unchanged ramp.
	// A factor of 2 gives 514: entry 127 is 65278, and from entry 128 on the ramp stays at 65535.
	double s = std::floor((double)factor * 257.0);
	// Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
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
	// Without a device or the full-screen gamma capability the call does nothing, and the script
	// is not told.
	if (!dev || FAILED(dev->GetDeviceCaps(&caps)) || !(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA))
		return 0;
	D3DGAMMARAMP ramp;
	GFX_GammaRamp(LUA_ArgFloat(L, 1, 0), ramp.red);
	GFX_GammaRamp(LUA_ArgFloat(L, 2, 0), ramp.green);
	GFX_GammaRamp(LUA_ArgFloat(L, 3, 0), ramp.blue);
	dev->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
	return 0;
}

static int luaF_Gfx_SetAspectMul(lua_State *L)
{
	// The current value is the default, so a call without an argument changes nothing.
	g_gfxCaps.desktopAspect = LUA_ArgFloat(L, 1, g_gfxCaps.desktopAspect);
	return 0;
}

// IsMeshPicked(projection, view, viewport, objects) builds a ray from the cursor and tests the
// objects in list order. It stops at the first one hit, which need not be the nearest.
static int luaF_Gfx_IsMeshPicked(lua_State *L)
{
	void *projBlock = nullptr, *viewBlock = nullptr, *vpBlock = nullptr;
	// The results of these checks are not used, as the three pointers are tested together below.
	LUA_ArgBlock(L, 1, sizeof(D3DXMATRIX), "_Gfx.IsMeshPicked", &projBlock);
	LUA_ArgBlock(L, 2, sizeof(D3DXMATRIX), "_Gfx.IsMeshPicked", &viewBlock);
	LUA_ArgBlock(L, 3, 4 * sizeof(float), "_Gfx.IsMeshPicked", &vpBlock);
	const D3DXMATRIX *proj = (const D3DXMATRIX *)projBlock, *view = (const D3DXMATRIX *)viewBlock;
	const float *vp = (const float *)vpBlock;
	if (!proj || !view || !vp || !lua_istable(L, 4)) {
		S_LOG_ERR("_Gfx.IsMeshPicked: bad arguments\n");
		return LUA_ReturnNumber(L, 0);
	}
	float cx = 0, cy = 0;
	RQP_CursorGetPos(&cx, &cy);
	// A cursor outside the viewport on any side picks nothing.
	if (cx < vp[0] || cy < vp[1] || cx >= vp[0] + vp[2] || cy >= vp[1] + vp[3] || vp[2] <= 0 || vp[3] <= 0)
		return LUA_ReturnNumber(L, 0);
	// Maps the cursor to -1..1 across the viewport, then undoes the projection scale. In an 800
	// wide viewport at x = 0, a cursor at 600 gives 600 * 2 / 800 - 1 = 0.5 before the division.
	// The y value is negated because screen y grows downwards.
	const float sx = ((cx - vp[0]) * 2.0f / vp[2] - 1.0f) / proj->_11;
	const float sy = -(((cy - vp[1]) * 2.0f / vp[3] - 1.0f) / proj->_22);
	D3DXMATRIX v;
	// The inverse of the view matrix holds the camera's axes in rows 1 to 3 and its position in
	// row 4. A view matrix that cannot be inverted picks nothing.
	if (!D3DXMatrixInverse(&v, nullptr, view))
		return LUA_ReturnNumber(L, 0);
	// Turns the view-space direction (sx, sy, 1) into world space using the three axis rows.
	D3DXVECTOR3 dir(sx * v._11 + sy * v._21 + v._31, sx * v._12 + sy * v._22 + v._32,
	                sx * v._13 + sy * v._23 + v._33);
	D3DXVec3Normalize(&dir, &dir);
	// The ray starts one unit in front of the camera, not at the camera itself.
	const D3DXVECTOR3 origin(v._41 + dir.x, v._42 + dir.y, v._43 + dir.z);
	const int n = (int)lua_objlen(L, 4);
	int count = 0;
	for (int i = 1; i <= n; i++) {
		lua_rawgeti(L, 4, i);
		void *obj = LUA_ArgPtr(L, -1);
		lua_pop(L, 1);
		bool tested = false;
		// An entry that holds no pointer skips the call and leaves `tested` false.
		const bool hit = obj && RQP_ObjectPicked(obj, &origin, &dir, &tested);
		if (!tested)
			continue;
		// Counts only the objects really tested, so the result is not the index in the script's
		// table: if entry 1 was skipped and entry 2 is hit, the answer is 1.
		count++;
		if (hit) {
			lua_pushnumber(L, count);
			return 1;
		}
	}
	return LUA_ReturnNumber(L, 0);
}

// Blocks handed out by StartConvertImgInMemory and not yet given back.
static std::unordered_set<void *> s_convertBlocks;

// Returns three values: a success flag, the size in bytes and the converted block. The script owns
// the block until it passes it to StopConvertImgInMemory. Argument 4 is not read.
static int luaF_Gfx_StartConvertImgInMemory(lua_State *L)
{
	const void *data = LUA_ArgPtr(L, 1);
	const int size = LUA_ArgInt(L, 2, 0), edge = LUA_ArgInt(L, 3, 0), format = LUA_ArgInt(L, 5, 0);
	ID3DXBuffer *buf = nullptr;
	void *block = nullptr;
	size_t bytes = 0;
	// The size comes from the script, so the handle registry is asked about that many bytes at the
	// address before the converter reads them.
	if (!data || size <= 0 || edge <= 0 || !LUA_Handles().Bytes(data, (size_t)size)) {
		S_LOG_ERR("_Gfx.StartConvertImgInMemory: bad image block or size\n");
	} else if (G_StartConvertImgInMemory(&buf, data, (unsigned)size, (unsigned)edge,
	                                     (D3DXIMAGE_FILEFORMAT)format) &&
	           buf) {
		bytes = buf->GetBufferSize();
		// malloc(0) may return null, which would look like a failure, so at least one byte is
		// requested. The size reported stays 0.
		block = malloc(bytes ? bytes : 1);
		if (block) {
			// The image is copied out so that the D3DX buffer can be released below. The block is
			// then entered in the set, which StopConvertImgInMemory checks, and in the handle
			// registry as an image of this size.
			memcpy(block, buf->GetBufferPointer(), bytes);
			s_convertBlocks.insert(block);
			LUA_Handles().AddBlock(block, LUA_HANDLE_IMAGE, bytes);
		}
	}
	// Outside the branches above, so a buffer is also released when the conversion or the
	// allocation failed.
	if (buf)
		buf->Release();
	lua_pushnumber(L, block ? 1 : 0);
	lua_pushnumber(L, block ? (double)bytes : 0);
	// On failure this is a null light userdata, which Lua treats as true. Scripts should test the
	// first result instead.
	lua_pushlightuserdata(L, block);
	return 3;
}

static int luaF_Gfx_StopConvertImgInMemory(lua_State *L)
{
	void *block = LUA_ArgPtr(L, 1);
	if (!block)
		return 0;
	// Erasing doubles as the ownership test. A second call with the same block finds nothing in
	// the set and returns before free.
	if (!s_convertBlocks.erase(block)) {
		S_LOG_ERR("_Gfx.StopConvertImgInMemory: %p was not handed out by StartConvertImgInMemory\n", block);
		return 0;
	}
	// The registry entry has to go before the memory does, otherwise it would still list an
	// address that has been freed.
	LUA_Handles().Release(block, LUA_HANDLE_IMAGE); // whatever holds it lets go
	free(block);
	return 0;
}

static int luaF_Gfx_SetEffectReflectLerp(lua_State *L)
{
	g_effectReflectLerp = LUA_ArgFloat(L, 1, 0);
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
		// lua_tostring converts a number in place, and changing a key that way would confuse
		// lua_next, so it is used on real strings only. Other keys become "" and fail the length
		// test below.
		const char *k = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
		const float v = LUA_ArgFloat(L, -1, 0);
		if (strlen(k) >= 8) {
			// "exposure" has 'e' in that place and "brightThreshold" has 'h'. The rest of the key
			// is not compared, so a different key with the same eighth character sets the same
			// parameter.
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
		// Removes the value and leaves the key, which lua_next needs to find the following entry.
		lua_pop(L, 1);
	}
	return 0;
}

// Script names of the functions above. The null pair marks the end and must stay last.
const luaL_Reg GFX_displayFunctions[] = {{"DlgSetTextureCoords", luaF_Gfx_DlgSetTextureCoords},
                                         {"HdrApply", luaF_Gfx_HdrApply},
                                         {"HdrParam", luaF_Gfx_HdrParam},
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
