// LuaF_ud.cpp: the _UD script library (user-data blocks and the named-pointer registry), with the
// global functions _Mat_ToDegree and _Mat_ToRadian: the registry, colours, floats, strings and
// bounding blocks, and the opener. Vectors, matrices, materials and lights are in LuaF_ud_geom.cpp.
// Game objects and graphics script libraries. Reads arguments, calls the block layer
// (objects/ud_blocks) and the D3DX maths, pushes results. Never raises a Lua error: a missing
// block or a wrong argument is logged and the entry returns its failure value (nil or nothing).
// Blocks carry their size, so indexes and lengths outside a block are refused (logged).
#include "gfx/g_matrix.h"
#include "gfx/g_particle.h"
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_tableReader.h"
#include "objects/LuaF_ud_local.h"
#include "objects/ud_blocks.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "sys/dbg_console.h"


#include <cstdio>
#include <cstring>
#include <new>

// The block at `idx` of at least `need` bytes, or null (logged): the one rule of block arguments.
void *UD_Arg(lua_State *L, int idx, uint32_t need, const char *entry, const char *what)
{
	// A live block of the size needed, the usual case, is taken without building the log's name.
	void *p = LUA_ArgPtr(L, idx);
	size_t have = 0;
	if (p && LUA_Handles().BlockSize(p, &have) && have >= need)
		return p;
	char where[64];
	snprintf(where, sizeof where, "_UD.%s", entry);
	return LUA_NeedBlock(L, idx, need, where, what);
}

// Pushes a block (a null light userdata when it is null) and returns 1.
int UD_Push(lua_State *L, void *block)
{
	lua_pushlightuserdata(L, block);
	return 1;
}

// Reads the numbers of a positional table in order, descending into nested tables (a colour may
// be given as four numbers or as a table of four). At most `max` numbers; the count read.
int UD_FlattenNumbers(lua_State *L, int idx, float *out, int max, int depth)
{
	if (!lua_istable(L, idx) || depth > 2)
		return 0;
	if (idx < 0)
		idx = lua_gettop(L) + idx + 1;
	int n = 0;
	const int len = (int)lua_objlen(L, idx);
	for (int i = 1; i <= len && n < max; i++) {
		lua_rawgeti(L, idx, i);
		if (lua_type(L, -1) == LUA_TNUMBER)
			out[n++] = LUA_NumberToFloat(lua_tonumber(L, -1));
		else if (lua_istable(L, -1))
			n += UD_FlattenNumbers(L, -1, out + n, max - n, depth + 1);
		lua_pop(L, 1);
	}
	return n;
}

//---------------------------------------------------------------- general and registry

// ParticleCreateTab(table) -> a particle description (a handle, freed with the state), or
// nothing when no memory is left.
static int luaF_UD_ParticleCreateTab(lua_State *L)
{
	void *mem = UD_AllocHandle(L, sizeof(G_particle_desc_s), LUA_HANDLE_PARTICLE);
	if (!mem)
		return 0;
	G_particle_desc_s *d = new (mem) G_particle_desc_s();
	LUA_CTableReader r(L, 1, lua_gettop(L));
	G_ParticleDescRead(r, d);
	lua_pushlightuserdata(L, d);
	return 1;
}

static int luaF_UD_CreateNULL(lua_State *L)
{
	return UD_Push(L, nullptr);
}

static int luaF_UD_Destroy(lua_State *L)
{
	void *p = LUA_ArgPtr(L, 1);
	if (!UD_Free(p))
		S_LOG_ERR("_UD.Destroy: %p is not a block of a script\n", p);
	return 0;
}

static int luaF_UD_ToString(lua_State *L)
{
	const char *p = (const char *)LUA_ArgPtr(L, 1);
	const int n = LUA_ArgInt(L, 2, 0);
	if (!p)
		return 0;
	const uint32_t size = UD_Size(p);
	if (n < 0 || (uint32_t)n > size) {
		S_LOG_ERR("_UD.ToString: %d bytes asked of a block of %u\n", n, size);
		return 0;
	}
	const void *nul = memchr(p, 0, (size_t)n);
	lua_pushlstring(L, p, nul ? (size_t)((const char *)nul - p) : (size_t)n);
	return 1;
}

static int luaF_UD_LudInsert(lua_State *L)
{
	const char *name = LUA_ArgString(L, 1, nullptr);
	void *p = LUA_ArgPtr(L, 2);
	if (!name) {
		S_LOG_ERR("_UD.LudInsert: no name\n");
		return 0;
	}
	Lud.Insert(name, p);
	return 0;
}

static int luaF_UD_LudGet(lua_State *L)
{
	const char *name = LUA_ArgString(L, 1, nullptr);
	return UD_Push(L, name ? Lud.Get(name) : nullptr);
}

static int luaF_UD_LudRemove(lua_State *L)
{
	const char *name = LUA_ArgString(L, 1, nullptr);
	if (name)
		Lud.Remove(name);
	else
		S_LOG_ERR("_UD.LudRemove: no name\n");
	return 0;
}

static int luaF_UD_LudRemoveLud(lua_State *L)
{
	void *p = LUA_ArgPtr(L, 1);
	if (p)
		Lud.RemoveBlock(p);
	return 0;
}

static int luaF_UD_LudClearAll(lua_State *L)
{
	Lud.Clear();
	return 0;
}

static int luaF_Mat_ToDegree(lua_State *L)
{
	const float a = LUA_ArgFloat(L, 1, 0);
	lua_pushnumber(L, (float)(a * 57.2957763671875f));
	return 1;
}

static int luaF_Mat_ToRadian(lua_State *L)
{
	const float a = LUA_ArgFloat(L, 1, 0);
	lua_pushnumber(L, (float)(a * 0.01745329238474369f));
	return 1;
}

//---------------------------------------------------------------- colours (a, r, g, b)

static void UD_ReadARGB(lua_State *L, int idx, D3DXCOLOR *c)
{
	c->a = LUA_ArgFloat(L, idx, 0);
	c->r = LUA_ArgFloat(L, idx + 1, 0);
	c->g = LUA_ArgFloat(L, idx + 2, 0);
	c->b = LUA_ArgFloat(L, idx + 3, 0);
}

static int luaF_UD_ColorCreate(lua_State *L)
{
	D3DXCOLOR c;
	UD_ReadARGB(L, 1, &c);
	D3DXCOLOR *p = UD_New<D3DXCOLOR>(L);
	if (p)
		*p = c;
	return UD_Push(L, p);
}

static int luaF_UD_ColorClone(lua_State *L)
{
	D3DXCOLOR *src = UD_COLOR(1);
	D3DXCOLOR *p = src ? UD_New<D3DXCOLOR>(L) : nullptr;
	if (p)
		*p = *src;
	return UD_Push(L, p);
}

static int luaF_UD_ColorSet(lua_State *L)
{
	D3DXCOLOR *p = UD_COLOR(1);
	if (p)
		UD_ReadARGB(L, 2, p);
	return UD_Push(L, p);
}

static int luaF_UD_ColorAdd(lua_State *L)
{
	D3DXCOLOR *p = UD_COLOR(1);
	D3DXCOLOR c;
	UD_ReadARGB(L, 2, &c);
	if (p) {
		p->a += c.a, p->r += c.r, p->g += c.g, p->b += c.b;
	}
	return UD_Push(L, p);
}

static int luaF_UD_ColorMul(lua_State *L)
{
	D3DXCOLOR *p = UD_COLOR(1);
	D3DXCOLOR c;
	UD_ReadARGB(L, 2, &c);
	if (p) {
		p->a *= c.a, p->r *= c.r, p->g *= c.g, p->b *= c.b;
	}
	return UD_Push(L, p);
}

//---------------------------------------------------------------- floats and float tables

static int luaF_UD_FloatCreate(lua_State *L)
{
	return UD_Push(L, UD_New<float>(L));
}

static int luaF_UD_FloatWrite(lua_State *L)
{
	float *p = (float *)UD_Arg(L, 1, 4, "FloatWrite", "float");
	if (p)
		*p = LUA_ArgFloat(L, 2, 0);
	return 0;
}

// Writes the values from stack position `from` on (a script table there, or numbers) into the
// table of `count` floats; at most `count` values. The number written.
static int UD_FillFloats(lua_State *L, float *t, int count, int from)
{
	if (lua_istable(L, from))
		return UD_FlattenNumbers(L, from, t, count, 2);
	int n = 0;
	for (int i = from; i <= lua_gettop(L) && n < count; i++)
		t[n++] = LUA_ArgFloat(L, i, 0);
	return n;
}

static int luaF_UD_FloatTabCreate(lua_State *L)
{
	const int n = LUA_ArgInt(L, 1, 0);
	if (n <= 0 || n > (1 << 26)) {
		S_LOG_ERR("_UD.FloatTabCreate: bad size %d\n", n);
		return UD_Push(L, nullptr);
	}
	float *t = (float *)UD_Alloc(L, (uint32_t)n * 4);
	if (t && lua_gettop(L) >= 2)
		UD_FillFloats(L, t, n, 2);
	return UD_Push(L, t);
}

// The float table at 1 and the element index at 2, or null (logged) when the index lies
// outside the block.
static float *UD_FloatAt(lua_State *L, const char *entry)
{
	float *t = (float *)LUA_ArgPtr(L, 1);
	const int i = LUA_ArgInt(L, 2, -1);
	if (!t) {
		S_LOG_ERR("_UD.%s: no float table\n", entry);
		return nullptr;
	}
	const uint32_t size = UD_Size(t);
	if (i < 0 || (uint32_t)i >= size / 4) {
		S_LOG_ERR("_UD.%s: index %d outside a table of %u floats\n", entry, i, size / 4);
		return nullptr;
	}
	return t + i;
}

static int luaF_UD_FloatTabWrite(lua_State *L)
{
	float *p = UD_FloatAt(L, "FloatTabWrite");
	if (p)
		*p = LUA_ArgFloat(L, 3, 0);
	return 0;
}

static int luaF_UD_FloatTabRead(lua_State *L)
{
	if (!LUA_ArgPtr(L, 1))
		return 0;
	float *p = UD_FloatAt(L, "FloatTabRead");
	if (!p)
		return 0;
	lua_pushnumber(L, *p);
	return 1;
}

static int luaF_UD_FloatTabSet(lua_State *L)
{
	float *t = (float *)LUA_ArgPtr(L, 1);
	const uint32_t count = UD_Size(t) / 4;
	if (!t || count == 0) {
		S_LOG_ERR("_UD.FloatTabSet: no float table\n");
		return 0;
	}
	const int given = lua_istable(L, 2) ? (int)lua_objlen(L, 2) : lua_gettop(L) - 1;
	if (given > (int)count)
		S_LOG_ERR("_UD.FloatTabSet: %d values for a table of %u floats; the rest dropped\n", given, count);
	UD_FillFloats(L, t, (int)count, 2);
	return 0;
}

//---------------------------------------------------------------- strings

static int luaF_UD_StringCreate(lua_State *L)
{
	if (lua_type(L, 1) == LUA_TNUMBER) {
		const int n = LUA_ArgInt(L, 1, 0);
		if (n <= 0 || n > (1 << 28)) {
			S_LOG_ERR("_UD.StringCreate: bad size %d\n", n);
			return UD_Push(L, nullptr);
		}
		return UD_Push(L, UD_Alloc(L, (uint32_t)n));
	}
	if (lua_type(L, 1) == LUA_TSTRING) {
		size_t len = 0;
		const char *s = lua_tolstring(L, 1, &len);
		char *p = (char *)UD_Alloc(L, (uint32_t)len + 1);
		if (p)
			memcpy(p, s, len);
		return UD_Push(L, p);
	}
	S_LOG_ERR("_UD.StringCreate: a size or a text expected\n");
	return UD_Push(L, nullptr);
}

static int luaF_UD_StringWrite(lua_State *L)
{
	char *p = (char *)LUA_ArgPtr(L, 1);
	size_t len = 0;
	const char *s = LUA_ArgLString(L, 2, &len, nullptr);
	const uint32_t size = UD_Size(p);
	if (!p || !s || len + 1 > size) {
		S_LOG_ERR("_UD.StringWrite: %u bytes do not fit a block of %u\n", (unsigned)len + 1, size);
		return 0;
	}
	memcpy(p, s, len);
	p[len] = 0;
	return 0;
}

//---------------------------------------------------------------- bounding blocks

static int luaF_UD_BoundingCreate(lua_State *L)
{
	return UD_Push(L, UD_Alloc(L, UD_BOUND_FLOATS * 4, true));
}

// Names of the bounding block's values: the radius, and the vectors by their first float.
static const LUA_option_s s_boundNames[] = {{"fObjectRadius", UD_BOUND_RADIUS}, {"vObjectCenter", UD_BOUND_CENTER},
                                            {"vBBoxMin", UD_BOUND_MIN},         {"vBBoxMax", UD_BOUND_MAX},
                                            {"vBBoxSize", UD_BOUND_SIZE},       {nullptr, 0}};

static int luaF_UD_BoundingSet(lua_State *L)
{
	float *b = UD_BOUNDING(1);
	if (!b || !lua_istable(L, 2)) {
		if (b)
			S_LOG_ERR("_UD.BoundingSet: no table\n");
		return 0;
	}
	LUA_ForEachOption(L, 2, s_boundNames, -1, [&](int offset, const char *, int v) {
		if (offset == UD_BOUND_RADIUS) {
			b[UD_BOUND_RADIUS] = LUA_ArgFloat(L, v, 0.0f);
		} else if (offset >= 0 && lua_istable(L, v)) {
			// Components by the first character of their keys.
			lua_pushnil(L);
			while (lua_next(L, v)) {
				const char *k = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
				const int c = k ? (k[0] | 0x20) - 'x' : -1;
				if (c >= 0 && c <= 2 && lua_type(L, -1) == LUA_TNUMBER)
					b[offset + c] = LUA_NumberToFloat(lua_tonumber(L, -1));
				lua_pop(L, 1);
			}
		}
	});
	return 0;
}

// "fObjectRadius" or "<vector>.x|y|z": the float's index in the block, -1 for other names.
static int UD_BoundIndex(const char *name)
{
	if (LUA_FindOption(name, s_boundNames, -1) == UD_BOUND_RADIUS)
		return UD_BOUND_RADIUS;
	const char *dot = strchr(name, '.');
	if (!dot || dot[1] < 'x' || dot[1] > 'z' || dot[2] || dot - name >= 32)
		return -1;
	char vec[32];
	memcpy(vec, name, (size_t)(dot - name));
	vec[dot - name] = 0;
	const int offset = LUA_FindOption(vec, s_boundNames, -1);
	return offset < 0 || offset == UD_BOUND_RADIUS ? -1 : offset + (dot[1] - 'x');
}

static int luaF_UD_BoundingGet(lua_State *L)
{
	float *b = UD_BOUNDING(1);
	const int top = lua_gettop(L);
	if (!b || top < 2)
		return 0;
	int pushed = 0;
	for (int i = 2; i <= top; i++) {
		const char *name = LUA_ArgString(L, i, nullptr);
		const int at = name ? UD_BoundIndex(name) : -1;
		if (at < 0) {
			S_LOG_ERR("_UD.BoundingGet: unknown name %s\n", name ? name : "(not a string)");
			continue;
		}
		if (!lua_checkstack(L, 1))
			break;
		lua_pushnumber(L, b[at]);
		pushed++;
	}
	return pushed;
}

static const luaL_Reg s_functions[] = {{"CreateNULL", luaF_UD_CreateNULL},
                                       {"Destroy", luaF_UD_Destroy},
                                       {"ToString", luaF_UD_ToString},
                                       {"ParticleCreateTab", luaF_UD_ParticleCreateTab},
                                       {"LudInsert", luaF_UD_LudInsert},
                                       {"LudGet", luaF_UD_LudGet},
                                       {"LudRemove", luaF_UD_LudRemove},
                                       {"LudRemoveLud", luaF_UD_LudRemoveLud},
                                       {"LudClearAll", luaF_UD_LudClearAll},
                                       {"ColorCreate", luaF_UD_ColorCreate},
                                       {"ColorClone", luaF_UD_ColorClone},
                                       {"ColorSet", luaF_UD_ColorSet},
                                       {"ColorAdd", luaF_UD_ColorAdd},
                                       {"ColorMul", luaF_UD_ColorMul},
                                       {"FloatCreate", luaF_UD_FloatCreate},
                                       {"FloatWrite", luaF_UD_FloatWrite},
                                       {"FloatTabCreate", luaF_UD_FloatTabCreate},
                                       {"FloatTabWrite", luaF_UD_FloatTabWrite},
                                       {"FloatTabRead", luaF_UD_FloatTabRead},
                                       {"FloatTabSet", luaF_UD_FloatTabSet},
                                       {"StringCreate", luaF_UD_StringCreate},
                                       {"StringWrite", luaF_UD_StringWrite},
                                       {"BoundingCreate", luaF_UD_BoundingCreate},
                                       {"BoundingSet", luaF_UD_BoundingSet},
                                       {"BoundingGet", luaF_UD_BoundingGet},
                                       {nullptr, nullptr}};

int luaopen_UD(lua_State *L)
{
	luaL_openlib(L, "_UD", s_functions, 0);
	luaL_openlib(L, nullptr, UD_geomFunctions, 0); // into the same table
	lua_pop(L, 1);
	lua_register(L, "_Mat_ToDegree", luaF_Mat_ToDegree);
	lua_register(L, "_Mat_ToRadian", luaF_Mat_ToRadian);
	return 0;
}
