// LuaF_ud.cpp: the _UD script library (user-data blocks and the named-pointer registry), with the
// global functions _Mat_ToDegree and _Mat_ToRadian.
// Game objects and graphics script libraries. Reads arguments, calls the block layer
// (objects/ud_blocks) and the D3DX maths, pushes results. Never raises a Lua error: a missing
// block or a wrong argument is logged and the entry returns its failure value (nil or nothing).
// Blocks carry their size, so indexes and lengths outside a block are refused (logged).
#include "gfx/g_matrix.h"
#include "gfx/g_particle.h"
#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "objects/ud_blocks.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "sys/dbg_console.h"

#include <strings.h>

#include <cstring>

// The block at `idx` when it is a live script block of at least `need` bytes; logged and null
// otherwise (a pointer of another library, a freed block, a vector where a matrix belongs).
static void *UD_Arg(lua_State *L, int idx, uint32_t need, const char *entry, const char *what)
{
	void *p = LUA_ArgPtr(L, idx);
	if (!p) {
		S_LOG_ERR("_UD.%s: argument %d is not a %s\n", entry, idx, what);
		return nullptr;
	}
	const uint32_t size = UD_Size(p);
	if (size == 0) {
		S_LOG_ERR("_UD.%s: argument %d is not a live block of a script\n", entry, idx);
		return nullptr;
	}
	if (size < need) {
		S_LOG_ERR("_UD.%s: argument %d is a block of %u bytes, not a %s\n", entry, idx, size, what);
		return nullptr;
	}
	return p;
}

#define UD_MATRIX(i) (D3DXMATRIX *)UD_Arg(L, i, sizeof(D3DXMATRIX), __func__ + 8, "matrix")
#define UD_VEC3(i) (D3DXVECTOR3 *)UD_Arg(L, i, sizeof(D3DXVECTOR3), __func__ + 8, "vector")
#define UD_COLOR(i) (D3DXCOLOR *)UD_Arg(L, i, sizeof(D3DXCOLOR), __func__ + 8, "colour")
#define UD_MATERIAL(i) (D3DMATERIAL9 *)UD_Arg(L, i, sizeof(D3DMATERIAL9), __func__ + 8, "material")
#define UD_LIGHT(i) (D3DLIGHT9 *)UD_Arg(L, i, sizeof(D3DLIGHT9), __func__ + 8, "light")
#define UD_BOUNDING(i) (float *)UD_Arg(L, i, UD_BOUND_FLOATS * 4, __func__ + 8, "bounding block")

static float UD_Float(lua_State *L, int idx)
{
	return (float)LUA_ArgNumber(L, idx, 0.0);
}

// Pushes a block (a null light userdata when it is null) and returns 1.
static int UD_Push(lua_State *L, void *block)
{
	lua_pushlightuserdata(L, block);
	return 1;
}

template <class T> static T *UD_New(lua_State *L)
{
	return (T *)UD_Alloc(L, sizeof(T));
}

// Reads the numbers of a positional table in order, descending into nested tables (a colour may
// be given as four numbers or as a table of four). At most `max` numbers; the count read.
static int UD_FlattenNumbers(lua_State *L, int idx, float *out, int max, int depth = 0)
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
			out[n++] = (float)lua_tonumber(L, -1);
		else if (lua_istable(L, -1))
			n += UD_FlattenNumbers(L, -1, out + n, max - n, depth + 1);
		lua_pop(L, 1);
	}
	return n;
}

//---------------------------------------------------------------- general and registry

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
	const float a = UD_Float(L, 1);
	lua_pushnumber(L, (float)(a * 57.2957763671875f));
	return 1;
}

static int luaF_Mat_ToRadian(lua_State *L)
{
	const float a = UD_Float(L, 1);
	lua_pushnumber(L, (float)(a * 0.01745329238474369f));
	return 1;
}

//---------------------------------------------------------------- colours (a, r, g, b)

static void UD_ReadARGB(lua_State *L, int idx, D3DXCOLOR *c)
{
	c->a = UD_Float(L, idx);
	c->r = UD_Float(L, idx + 1);
	c->g = UD_Float(L, idx + 2);
	c->b = UD_Float(L, idx + 3);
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
		*p = UD_Float(L, 2);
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
		t[n++] = UD_Float(L, i);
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
		*p = UD_Float(L, 3);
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

//---------------------------------------------------------------- vectors

static void UD_ReadVec3(lua_State *L, int idx, D3DXVECTOR3 *v)
{
	v->x = UD_Float(L, idx);
	v->y = UD_Float(L, idx + 1);
	v->z = UD_Float(L, idx + 2);
}

static int luaF_UD_Vec3Create(lua_State *L)
{
	D3DXVECTOR3 v;
	UD_ReadVec3(L, 1, &v);
	D3DXVECTOR3 *p = UD_New<D3DXVECTOR3>(L);
	if (p)
		*p = v;
	return UD_Push(L, p);
}

static int luaF_UD_Vec3Clone(lua_State *L)
{
	D3DXVECTOR3 *src = UD_VEC3(1);
	D3DXVECTOR3 *p = src ? UD_New<D3DXVECTOR3>(L) : nullptr;
	if (p)
		*p = *src;
	return UD_Push(L, p);
}

static int luaF_UD_Vec3Set(lua_State *L)
{
	D3DXVECTOR3 *p = UD_VEC3(1);
	if (p)
		UD_ReadVec3(L, 2, p);
	return 0;
}

static int luaF_UD_Vec3Get(lua_State *L)
{
	D3DXVECTOR3 *p = UD_VEC3(1);
	if (!p)
		return 0;
	lua_pushnumber(L, p->x);
	lua_pushnumber(L, p->y);
	lua_pushnumber(L, p->z);
	return 3;
}

static int luaF_UD_Vec3Add(lua_State *L)
{
	D3DXVECTOR3 *a = UD_VEC3(1), *b = UD_VEC3(2);
	if (a && b)
		D3DXVec3Add(a, a, b);
	return 0;
}

static int luaF_UD_Vec3Subtract(lua_State *L)
{
	D3DXVECTOR3 *a = UD_VEC3(1), *b = UD_VEC3(2);
	if (a && b)
		D3DXVec3Subtract(a, a, b);
	return 0;
}

static int luaF_UD_Vec3Scale(lua_State *L)
{
	D3DXVECTOR3 *p = UD_VEC3(1);
	if (p)
		D3DXVec3Scale(p, p, UD_Float(L, 2));
	return 0;
}

static int luaF_UD_Vec3Dot(lua_State *L)
{
	D3DXVECTOR3 *a = UD_VEC3(1), *b = UD_VEC3(2);
	if (!a || !b)
		return 0;
	lua_pushnumber(L, D3DXVec3Dot(a, b));
	return 1;
}

static int luaF_UD_Vec3Length(lua_State *L)
{
	D3DXVECTOR3 *p = UD_VEC3(1);
	if (!p)
		return 0;
	lua_pushnumber(L, D3DXVec3Length(p));
	return 1;
}

static int luaF_UD_Vec3LengthSq(lua_State *L)
{
	D3DXVECTOR3 *p = UD_VEC3(1);
	if (!p)
		return 0;
	lua_pushnumber(L, D3DXVec3LengthSq(p));
	return 1;
}

static int luaF_UD_Vec3Normalize(lua_State *L)
{
	D3DXVECTOR3 *p = UD_VEC3(1);
	if (p)
		D3DXVec3Normalize(p, p);
	return 0;
}

static int luaF_UD_Vec3TransformNormal(lua_State *L)
{
	D3DXVECTOR3 *out = UD_VEC3(1), *v = UD_VEC3(2);
	D3DXMATRIX *m = UD_MATRIX(3);
	if (out && v && m)
		D3DXVec3TransformNormal(out, v, m);
	return 0;
}

// Vec3DbgShow, MatrixDbgShow and MatrixDbgShowPos: kept for scripts that call them; they show
// nothing.
static int luaF_UD_DbgShow(lua_State *L)
{
	(void)LUA_ArgPtr(L, 1);
	return 0;
}

//---------------------------------------------------------------- matrices (radians)

static int luaF_UD_MatrixCreate(lua_State *L)
{
	D3DXMATRIX *p = UD_New<D3DXMATRIX>(L);
	if (p)
		D3DXMatrixIdentity(p);
	return UD_Push(L, p);
}

static int luaF_UD_MatrixCreatePos(lua_State *L)
{
	D3DXVECTOR3 v;
	UD_ReadVec3(L, 1, &v);
	D3DXMATRIX *p = UD_New<D3DXMATRIX>(L);
	if (p)
		D3DXMatrixTranslation(p, v.x, v.y, v.z);
	return UD_Push(L, p);
}

// Reads px, py, pz, yaw, pitch, roll, sx, sy, sz from `idx` into a world matrix.
static void UD_ReadWorld(lua_State *L, int idx, D3DXMATRIX *out)
{
	D3DXVECTOR3 pos, ang, scale;
	UD_ReadVec3(L, idx, &pos);
	UD_ReadVec3(L, idx + 3, &ang);
	UD_ReadVec3(L, idx + 6, &scale);
	G_MatrixWorld(out, &pos, &ang, &scale);
}

static int luaF_UD_MatrixCreateEx(lua_State *L)
{
	D3DXMATRIX m;
	UD_ReadWorld(L, 1, &m);
	D3DXMATRIX *p = UD_New<D3DXMATRIX>(L);
	if (p)
		*p = m;
	return UD_Push(L, p);
}

static void UD_ReadLookAt(lua_State *L, int idx, D3DXMATRIX *out)
{
	D3DXVECTOR3 eye, at, up;
	UD_ReadVec3(L, idx, &eye);
	UD_ReadVec3(L, idx + 3, &at);
	UD_ReadVec3(L, idx + 6, &up);
	D3DXMatrixLookAtLH(out, &eye, &at, &up);
}

static int luaF_UD_MatrixCreateLookAt(lua_State *L)
{
	D3DXMATRIX m;
	UD_ReadLookAt(L, 1, &m);
	D3DXMATRIX *p = UD_New<D3DXMATRIX>(L);
	if (p)
		*p = m;
	return UD_Push(L, p);
}

static int luaF_UD_MatrixClone(lua_State *L)
{
	D3DXMATRIX *src = UD_MATRIX(1);
	D3DXMATRIX *p = src ? UD_New<D3DXMATRIX>(L) : nullptr;
	if (p)
		*p = *src;
	return UD_Push(L, p);
}

static int luaF_UD_MatrixCopy(lua_State *L)
{
	D3DXMATRIX *dst = UD_MATRIX(1), *src = UD_MATRIX(2);
	if (dst && src)
		*dst = *src;
	return 0;
}

static int luaF_UD_MatrixSet(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		UD_ReadWorld(L, 2, p);
	return 0;
}

static int luaF_UD_MatrixSetIdentity(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixIdentity(p);
	return 0;
}

static int luaF_UD_MatrixSetLookAt(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		UD_ReadLookAt(L, 2, p);
	return 0;
}

static int luaF_UD_MatrixSetPos(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p) {
		p->_41 = UD_Float(L, 2);
		p->_42 = UD_Float(L, 3);
		p->_43 = UD_Float(L, 4);
	}
	return 0;
}

static int luaF_UD_MatrixAddPos(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p) {
		p->_41 += UD_Float(L, 2);
		p->_42 += UD_Float(L, 3);
		p->_43 += UD_Float(L, 4);
	}
	return 0;
}

static int luaF_UD_MatrixGetPos(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (!p)
		return 0;
	lua_pushnumber(L, p->_41);
	lua_pushnumber(L, p->_42);
	lua_pushnumber(L, p->_43);
	return 3;
}

// Each entry of the table at `idx` is {row, column, value}, both counted from 1; entries outside
// the 4 x 4 are skipped.
static void UD_FillMatrix(lua_State *L, int idx, D3DXMATRIX *m)
{
	if (!lua_istable(L, idx))
		return;
	const int len = (int)lua_objlen(L, idx);
	for (int i = 1; i <= len; i++) {
		lua_rawgeti(L, idx, i);
		float e[3] = {0, 0, 0};
		const int n = UD_FlattenNumbers(L, -1, e, 3, 2);
		lua_pop(L, 1);
		const int row = (int)e[0], col = (int)e[1];
		if (n == 3 && row >= 1 && row <= 4 && col >= 1 && col <= 4)
			m->m[row - 1][col - 1] = e[2];
	}
}

static int luaF_UD_MatrixFill(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		UD_FillMatrix(L, 2, p);
	return UD_Push(L, p);
}

static int luaF_UD_MatrixIdentityFill(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p) {
		D3DXMatrixIdentity(p);
		UD_FillMatrix(L, 2, p);
	}
	return UD_Push(L, p);
}

static int luaF_UD_MatrixInverse(lua_State *L) // out, matrix [, any]; also MatrixInverse2
{
	D3DXMATRIX *out = UD_MATRIX(1), *m = UD_MATRIX(2);
	if (out && m)
		D3DXMatrixInverse(out, nullptr, m);
	return 0;
}

static int luaF_UD_MatrixInverse1(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixInverse(p, nullptr, p);
	return 0;
}

static int luaF_UD_MatrixMultiply(lua_State *L)
{
	D3DXMATRIX *out = UD_MATRIX(1), *a = UD_MATRIX(2), *b = UD_MATRIX(3);
	if (out && a && b)
		D3DXMatrixMultiply(out, a, b);
	return 0;
}

static int luaF_UD_MatrixMultiply2(lua_State *L)
{
	D3DXMATRIX *a = UD_MATRIX(1), *b = UD_MATRIX(2);
	if (a && b)
		D3DXMatrixMultiply(a, a, b);
	return 0;
}

static int luaF_UD_MatrixPerspectiveFovLH(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixPerspectiveFovLH(p, UD_Float(L, 2), UD_Float(L, 3), UD_Float(L, 4), UD_Float(L, 5));
	return 0;
}

static int luaF_UD_MatrixOrthoLH(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixOrthoLH(p, UD_Float(L, 2), UD_Float(L, 3), UD_Float(L, 4), UD_Float(L, 5));
	return 0;
}

static int luaF_UD_MatrixOffCenterLH(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixOrthoOffCenterLH(p, UD_Float(L, 2), UD_Float(L, 3), UD_Float(L, 4), UD_Float(L, 5),
		                           UD_Float(L, 6), UD_Float(L, 7));
	return 0;
}

static int luaF_UD_MatrixRotateX(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixRotationX(p, UD_Float(L, 2));
	return 0;
}

static int luaF_UD_MatrixRotateY(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixRotationY(p, UD_Float(L, 2));
	return 0;
}

static int luaF_UD_MatrixRotateZ(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixRotationZ(p, UD_Float(L, 2));
	return 0;
}

static int luaF_UD_MatrixRotationYawPitchRoll(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixRotationYawPitchRoll(p, UD_Float(L, 2), UD_Float(L, 3), UD_Float(L, 4));
	return 0;
}

static int luaF_UD_MatrixScaling(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixScaling(p, UD_Float(L, 2), UD_Float(L, 3), UD_Float(L, 4));
	return 0;
}

static int luaF_UD_MatrixRotationAxis(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	D3DXVECTOR3 *axis = UD_VEC3(2);
	if (p && axis)
		D3DXMatrixRotationAxis(p, axis, UD_Float(L, 3));
	return 0;
}

//---------------------------------------------------------------- materials

// Copies the colour block at `idx` into `out`; a missing colour reads as zero (logged).
static void UD_ColorArg(lua_State *L, int idx, D3DCOLORVALUE *out, const char *entry)
{
	const D3DXCOLOR *c = (const D3DXCOLOR *)UD_Arg(L, idx, sizeof(D3DXCOLOR), entry, "colour");
	if (c)
		*out = {c->r, c->g, c->b, c->a};
	else
		*out = {0, 0, 0, 0};
}

static void UD_ReadMaterial(lua_State *L, int idx, D3DMATERIAL9 *m, const char *entry)
{
	UD_ColorArg(L, idx, &m->Diffuse, entry);
	UD_ColorArg(L, idx + 1, &m->Ambient, entry);
	UD_ColorArg(L, idx + 2, &m->Specular, entry);
	UD_ColorArg(L, idx + 3, &m->Emissive, entry);
	m->Power = UD_Float(L, idx + 4);
}

// A positional table of four colours (four numbers each, flat or nested) and the power, in the
// order of the material's fields.
static void UD_ReadMaterialTable(lua_State *L, int idx, D3DMATERIAL9 *m)
{
	float f[17] = {};
	UD_FlattenNumbers(L, idx, f, 17);
	memcpy(m, f, sizeof(f));
}

static int luaF_UD_MaterialCreate(lua_State *L)
{
	return UD_Push(L, UD_New<D3DMATERIAL9>(L));
}

static int luaF_UD_MaterialCreateEx(lua_State *L)
{
	D3DMATERIAL9 m;
	UD_ReadMaterial(L, 1, &m, "MaterialCreateEx");
	D3DMATERIAL9 *p = UD_New<D3DMATERIAL9>(L);
	if (p)
		*p = m;
	return UD_Push(L, p);
}

static int luaF_UD_MaterialCreateTable(lua_State *L)
{
	if (!lua_istable(L, 1)) {
		S_LOG_ERR("_UD.MaterialCreateTable: no table\n");
		return UD_Push(L, nullptr);
	}
	D3DMATERIAL9 m;
	UD_ReadMaterialTable(L, 1, &m);
	D3DMATERIAL9 *p = UD_New<D3DMATERIAL9>(L);
	if (p)
		*p = m;
	return UD_Push(L, p);
}

static int luaF_UD_MaterialClone(lua_State *L)
{
	D3DMATERIAL9 *src = UD_MATERIAL(1);
	D3DMATERIAL9 *p = src ? UD_New<D3DMATERIAL9>(L) : nullptr;
	if (p)
		*p = *src;
	return UD_Push(L, p);
}

static int luaF_UD_MaterialSet(lua_State *L)
{
	D3DMATERIAL9 *p = UD_MATERIAL(1);
	if (p)
		UD_ReadMaterial(L, 2, p, "MaterialSet");
	return 0;
}

static int luaF_UD_MaterialSetTable(lua_State *L)
{
	D3DMATERIAL9 *p = UD_MATERIAL(1);
	if (p && lua_istable(L, 2))
		UD_ReadMaterialTable(L, 2, p);
	else if (p)
		S_LOG_ERR("_UD.MaterialSetTable: no table\n");
	return 0;
}

#define UD_MATERIAL_COLOUR(Name, field)                                                                      \
	static int luaF_UD_MaterialSet##Name(lua_State *L)                                                       \
	{                                                                                                        \
		D3DMATERIAL9 *p = UD_MATERIAL(1);                                                                    \
		if (p && LUA_ArgPtr(L, 2))                                                                           \
			UD_ColorArg(L, 2, &p->field, "MaterialSet" #Name);                                               \
		else if (p)                                                                                          \
			S_LOG_ERR("_UD.MaterialSet" #Name ": no colour\n");                                              \
		return 0;                                                                                            \
	}
UD_MATERIAL_COLOUR(Diffuse, Diffuse)
UD_MATERIAL_COLOUR(Ambient, Ambient)
UD_MATERIAL_COLOUR(Specular, Specular)
UD_MATERIAL_COLOUR(Emissive, Emissive)

static int luaF_UD_MaterialSetPower(lua_State *L)
{
	D3DMATERIAL9 *p = UD_MATERIAL(1);
	if (p)
		p->Power = UD_Float(L, 2);
	return 0;
}

//---------------------------------------------------------------- lights

static int luaF_UD_LightCreate(lua_State *L)
{
	return UD_Push(L, UD_New<D3DLIGHT9>(L));
}

static int luaF_UD_LightClone(lua_State *L)
{
	D3DLIGHT9 *src = UD_LIGHT(1);
	D3DLIGHT9 *p = src ? UD_New<D3DLIGHT9>(L) : nullptr;
	if (p)
		*p = *src;
	return UD_Push(L, p);
}

static int luaF_UD_LightSetType(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	const char *t = LUA_ArgString(L, 2, nullptr);
	if (!p)
		return 0;
	if (t && strstr(t, "POINT"))
		p->Type = D3DLIGHT_POINT;
	else if (t && strstr(t, "SPOT"))
		p->Type = D3DLIGHT_SPOT;
	else if (t && strstr(t, "DIR"))
		p->Type = D3DLIGHT_DIRECTIONAL;
	else
		S_LOG_ERR("_UD.LightSetType: unknown light type %s\n", t ? t : "(none)");
	return 0;
}

static int luaF_UD_LightSetColors(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	if (p) {
		UD_ColorArg(L, 2, &p->Diffuse, "LightSetColors");
		UD_ColorArg(L, 3, &p->Ambient, "LightSetColors");
		UD_ColorArg(L, 4, &p->Specular, "LightSetColors");
	}
	return 0;
}

static int luaF_UD_LightSetPos(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	D3DXVECTOR3 *v = UD_VEC3(2);
	if (p && v)
		p->Position = {v->x, v->y, v->z};
	return 0;
}

static int luaF_UD_LightSetDir(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	D3DXVECTOR3 *v = UD_VEC3(2);
	if (p && v)
		p->Direction = {v->x, v->y, v->z};
	return 0;
}

static int luaF_UD_LightSetRange(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	if (p)
		p->Range = UD_Float(L, 2);
	return 0;
}

static int luaF_UD_LightSetAttenuation(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	if (p) {
		p->Attenuation0 = UD_Float(L, 2);
		p->Attenuation1 = UD_Float(L, 3);
		p->Attenuation2 = UD_Float(L, 4);
	}
	return 0;
}

static int luaF_UD_LightSetThetaPhiFalloff(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	if (p) {
		p->Theta = UD_Float(L, 2);
		p->Phi = UD_Float(L, 3);
		p->Falloff = UD_Float(L, 4);
	}
	return 0;
}

// Type, diffuse, specular, ambient (four each), position, direction (three each), range, falloff,
// attenuation 0, 1, 2, theta, phi: the order of the light's fields.
static int luaF_UD_LightSetTable(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	if (!p)
		return 0;
	if (!lua_istable(L, 2)) {
		S_LOG_ERR("_UD.LightSetTable: no table\n");
		return 0;
	}
	float f[26] = {};
	UD_FlattenNumbers(L, 2, f, 26);
	p->Type = (D3DLIGHTTYPE)(int)f[0];
	static_assert(sizeof(D3DLIGHT9) == 26 * 4, "D3DLIGHT9 is 26 words");
	memcpy((char *)p + 4, f + 1, 25 * 4);
	return 0;
}

//---------------------------------------------------------------- bounding blocks

static int luaF_UD_BoundingCreate(lua_State *L)
{
	return UD_Push(L, UD_Alloc(L, UD_BOUND_FLOATS * 4, true));
}

static const struct
{
	const char *name;
	int offset;
} s_boundVectors[] = {
    {"vObjectCenter", UD_BOUND_CENTER},
    {"vBBoxMin", UD_BOUND_MIN},
    {"vBBoxMax", UD_BOUND_MAX},
    {"vBBoxSize", UD_BOUND_SIZE},
};

static int luaF_UD_BoundingSet(lua_State *L)
{
	float *b = UD_BOUNDING(1);
	if (!b || !lua_istable(L, 2)) {
		if (b)
			S_LOG_ERR("_UD.BoundingSet: no table\n");
		return 0;
	}
	lua_pushnil(L);
	while (lua_next(L, 2)) {
		const char *key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
		if (key && strcasecmp(key, "fObjectRadius") == 0) {
			b[UD_BOUND_RADIUS] = (float)LUA_ArgNumber(L, -1, 0.0);
		} else if (key && lua_istable(L, -1)) {
			for (const auto &v : s_boundVectors) {
				if (strcasecmp(key, v.name) != 0)
					continue;
				// Components by the first character of their keys.
				lua_pushnil(L);
				while (lua_next(L, -2)) {
					const char *k = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
					const int c = k ? (k[0] | 0x20) - 'x' : -1;
					if (c >= 0 && c <= 2 && lua_type(L, -1) == LUA_TNUMBER)
						b[v.offset + c] = (float)lua_tonumber(L, -1);
					lua_pop(L, 1);
				}
			}
		}
		lua_pop(L, 1);
	}
	return 0;
}

// "fObjectRadius" or "<vector>.x|y|z": the float's index in the block, -1 for other names.
static int UD_BoundIndex(const char *name)
{
	if (strcasecmp(name, "fObjectRadius") == 0)
		return UD_BOUND_RADIUS;
	const char *dot = strchr(name, '.');
	if (!dot || dot[1] < 'x' || dot[1] > 'z' || dot[2])
		return -1;
	for (const auto &v : s_boundVectors)
		if (strlen(v.name) == (size_t)(dot - name) && strncasecmp(name, v.name, dot - name) == 0)
			return v.offset + (dot[1] - 'x');
	return -1;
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
                                       {"Vec3Create", luaF_UD_Vec3Create},
                                       {"Vec3Clone", luaF_UD_Vec3Clone},
                                       {"Vec3Set", luaF_UD_Vec3Set},
                                       {"Vec3Get", luaF_UD_Vec3Get},
                                       {"Vec3Add", luaF_UD_Vec3Add},
                                       {"Vec3Subtract", luaF_UD_Vec3Subtract},
                                       {"Vec3Scale", luaF_UD_Vec3Scale},
                                       {"Vec3Dot", luaF_UD_Vec3Dot},
                                       {"Vec3Length", luaF_UD_Vec3Length},
                                       {"Vec3LengthSq", luaF_UD_Vec3LengthSq},
                                       {"Vec3Normalize", luaF_UD_Vec3Normalize},
                                       {"Vec3TransformNormal", luaF_UD_Vec3TransformNormal},
                                       {"Vec3DbgShow", luaF_UD_DbgShow},
                                       {"MatrixDbgShow", luaF_UD_DbgShow},
                                       {"MatrixDbgShowPos", luaF_UD_DbgShow},
                                       {"MatrixCreate", luaF_UD_MatrixCreate},
                                       {"MatrixCreatePos", luaF_UD_MatrixCreatePos},
                                       {"MatrixCreateEx", luaF_UD_MatrixCreateEx},
                                       {"MatrixCreateLookAt", luaF_UD_MatrixCreateLookAt},
                                       {"MatrixClone", luaF_UD_MatrixClone},
                                       {"MatrixCopy", luaF_UD_MatrixCopy},
                                       {"MatrixSet", luaF_UD_MatrixSet},
                                       {"MatrixSetIdentity", luaF_UD_MatrixSetIdentity},
                                       {"MatrixSetLookAt", luaF_UD_MatrixSetLookAt},
                                       {"MatrixSetPos", luaF_UD_MatrixSetPos},
                                       {"MatrixAddPos", luaF_UD_MatrixAddPos},
                                       {"MatrixGetPos", luaF_UD_MatrixGetPos},
                                       {"MatrixFill", luaF_UD_MatrixFill},
                                       {"MatrixIdentityFill", luaF_UD_MatrixIdentityFill},
                                       {"MatrixInverse", luaF_UD_MatrixInverse},
                                       {"MatrixInverse1", luaF_UD_MatrixInverse1},
                                       {"MatrixInverse2", luaF_UD_MatrixInverse},
                                       {"MatrixMultiply", luaF_UD_MatrixMultiply},
                                       {"MatrixMultiply2", luaF_UD_MatrixMultiply2},
                                       {"MatrixPerspectiveFovLH", luaF_UD_MatrixPerspectiveFovLH},
                                       {"MatrixOrthoLH", luaF_UD_MatrixOrthoLH},
                                       {"MatrixOffCenterLH", luaF_UD_MatrixOffCenterLH},
                                       {"MatrixRotateX", luaF_UD_MatrixRotateX},
                                       {"MatrixRotateY", luaF_UD_MatrixRotateY},
                                       {"MatrixRotateZ", luaF_UD_MatrixRotateZ},
                                       {"MatrixRotationYawPitchRoll", luaF_UD_MatrixRotationYawPitchRoll},
                                       {"MatrixScaling", luaF_UD_MatrixScaling},
                                       {"MatrixRotationAxis", luaF_UD_MatrixRotationAxis},
                                       {"MaterialCreate", luaF_UD_MaterialCreate},
                                       {"MaterialCreateEx", luaF_UD_MaterialCreateEx},
                                       {"MaterialCreateTable", luaF_UD_MaterialCreateTable},
                                       {"MaterialClone", luaF_UD_MaterialClone},
                                       {"MaterialSet", luaF_UD_MaterialSet},
                                       {"MaterialSetTable", luaF_UD_MaterialSetTable},
                                       {"MaterialSetDiffuse", luaF_UD_MaterialSetDiffuse},
                                       {"MaterialSetAmbient", luaF_UD_MaterialSetAmbient},
                                       {"MaterialSetSpecular", luaF_UD_MaterialSetSpecular},
                                       {"MaterialSetEmissive", luaF_UD_MaterialSetEmissive},
                                       {"MaterialSetPower", luaF_UD_MaterialSetPower},
                                       {"LightCreate", luaF_UD_LightCreate},
                                       {"LightClone", luaF_UD_LightClone},
                                       {"LightSetType", luaF_UD_LightSetType},
                                       {"LightSetColors", luaF_UD_LightSetColors},
                                       {"LightSetPos", luaF_UD_LightSetPos},
                                       {"LightSetDir", luaF_UD_LightSetDir},
                                       {"LightSetRange", luaF_UD_LightSetRange},
                                       {"LightSetAttenuation", luaF_UD_LightSetAttenuation},
                                       {"LightSetThetaPhiFalloff", luaF_UD_LightSetThetaPhiFalloff},
                                       {"LightSetTable", luaF_UD_LightSetTable},
                                       {"BoundingCreate", luaF_UD_BoundingCreate},
                                       {"BoundingSet", luaF_UD_BoundingSet},
                                       {"BoundingGet", luaF_UD_BoundingGet},
                                       {nullptr, nullptr}};

int luaopen_UD(lua_State *L)
{
	luaL_openlib(L, "_UD", s_functions, 0);
	lua_pop(L, 1);
	lua_register(L, "_Mat_ToDegree", luaF_Mat_ToDegree);
	lua_register(L, "_Mat_ToRadian", luaF_Mat_ToRadian);
	return 0;
}
