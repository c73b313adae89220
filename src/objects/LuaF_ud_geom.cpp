// LuaF_ud_geom.cpp: the vector, matrix (angles in radians), material and light entries of the
// _UD script library. Game objects and graphics script libraries. Reads arguments, calls the
// D3DX maths, pushes results; never raises a Lua error.
#include "gfx/g_matrix.h"
#include "lua/LUA_args.h"
#include "objects/LuaF_ud_local.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "sys/dbg_console.h"

#include <cstring>

//---------------------------------------------------------------- vectors

static int luaF_UD_Vec3Create(lua_State *L)
{
	// The numbers are gathered in a local and copied only when UD_New gives a block. UD_Push runs
	// either way, so the script gets one value back: the new vector, or a light userdata holding
	// null, which Lua counts as true in a condition, unlike nil.
	D3DXVECTOR3 v;
	LUA_ArgFloatRun(L, 1, &v.x, 3, 0);
	D3DXVECTOR3 *p = UD_New<D3DXVECTOR3>(L);
	if (p)
		*p = v;
	return UD_Push(L, p);
}

// The copy is a block of its own, so later changes to either vector do not reach the other. A bad
// argument makes src null, which skips the allocation and still returns the null userdata.
static int luaF_UD_Vec3Clone(lua_State *L)
{
	// The UD_ macros take the entry's name for the log from __func__ + 8, which drops the eight
	// characters of "luaF_UD_" and here leaves "Vec3Clone". A function that uses them has to keep
	// that prefix, and its state parameter has to be called L.
	D3DXVECTOR3 *src = UD_VEC3(1);
	D3DXVECTOR3 *p = src ? UD_New<D3DXVECTOR3>(L) : nullptr;
	if (p)
		*p = *src;
	return UD_Push(L, p);
}

// Writes from argument 2 on straight into the block, so whoever holds the same pointer sees the
// new value.
static int luaF_UD_Vec3Set(lua_State *L)
{
	D3DXVECTOR3 *p = UD_VEC3(1);
	if (p)
		LUA_ArgFloatRun(L, 2, &p->x, 3, 0);
	return 0;
}

// Hands back x, y and z as separate results. With a bad argument there are no results, so the
// script's variables become nil, not zero.
static int luaF_UD_Vec3Get(lua_State *L)
{
	D3DXVECTOR3 *p = UD_VEC3(1);
	if (!p)
		return 0;
	return LUA_ReturnFloats(L, &p->x, 3);
}

// The first vector is both input and result: (1, 2, 3) plus (4, 5, 6) leaves (5, 7, 9) in argument
// 1. Both arguments are fetched before the test, so two bad ones give two log lines.
static int luaF_UD_Vec3Add(lua_State *L)
{
	D3DXVECTOR3 *a = UD_VEC3(1), *b = UD_VEC3(2);
	if (a && b)
		D3DXVec3Add(a, a, b);
	return 0;
}

// First minus second replaces the first vector; a script that still needs the old value has to
// clone it beforehand.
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
		D3DXVec3Scale(p, p, LUA_ArgFloat(L, 2, 0));
	return 0;
}

// Changes neither vector: (1, 2, 3) and (4, 5, 6) return 4 + 10 + 18 = 32.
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

// Leaves out the square root, which is enough for comparing lengths: (3, 4, 0) gives 25 where
// Vec3Length gives 5.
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

// Uses the upper 3 x 3 of the matrix only, so its position in row 4 has no effect; this suits
// directions, not points. The output may be the same block as the input vector, as D3DX allows
// that.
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

// The position goes into _41, _42 and _43, the cells that MatrixGetPos reads; the rest is
// identity.
static int luaF_UD_MatrixCreatePos(lua_State *L)
{
	D3DXVECTOR3 v;
	LUA_ArgFloatRun(L, 1, &v.x, 3, 0);
	D3DXMATRIX *p = UD_New<D3DXMATRIX>(L);
	if (p)
		D3DXMatrixTranslation(p, v.x, v.y, v.z);
	return UD_Push(L, p);
}

// Reads px, py, pz, yaw, pitch, roll, sx, sy, sz from `idx` into a world matrix.
static void UD_ReadWorld(lua_State *L, int idx, D3DXMATRIX *out)
{
	// With idx 2, as MatrixSet passes, position is arguments 2 to 4, angles 5 to 7 and scale 8 to
	// 10. The angles go on unconverted, so scripts give radians here, while the placement tables
	// of _GO.Create are in degrees.
	D3DXVECTOR3 pos, ang, scale;
	LUA_ArgFloatRun(L, idx, &pos.x, 3, 0);
	LUA_ArgFloatRun(L, idx + 3, &ang.x, 3, 0);
	LUA_ArgFloatRun(L, idx + 6, &scale.x, 3, 0);
	G_MatrixWorld(out, &pos, &ang, &scale);
}

// Builds the matrix in a local first, so a failed allocation has nothing to write to and the
// script gets the null userdata.
static int luaF_UD_MatrixCreateEx(lua_State *L)
{
	D3DXMATRIX m;
	UD_ReadWorld(L, 1, &m);
	D3DXMATRIX *p = UD_New<D3DXMATRIX>(L);
	if (p)
		*p = m;
	return UD_Push(L, p);
}

// Nine numbers from idx: eye, target, up. The result is a view matrix, from world to camera, so
// its row 4 is not the eye's position: eye (0, 0, -5) looking at the origin with up (0, 1, 0)
// gives _43 = 5.
static void UD_ReadLookAt(lua_State *L, int idx, D3DXMATRIX *out)
{
	D3DXVECTOR3 eye, at, up;
	LUA_ArgFloatRun(L, idx, &eye.x, 3, 0);
	LUA_ArgFloatRun(L, idx + 3, &at.x, 3, 0);
	LUA_ArgFloatRun(L, idx + 6, &up.x, 3, 0);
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

// Destination first, source second. The sixteen values are copied, so the two blocks stay
// independent afterwards.
static int luaF_UD_MatrixCopy(lua_State *L)
{
	D3DXMATRIX *dst = UD_MATRIX(1), *src = UD_MATRIX(2);
	if (dst && src)
		*dst = *src;
	return 0;
}

// Replaces the whole matrix in place; the nine numbers start at argument 2 because argument 1 is
// the matrix.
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

// Only the position cells of row 4 change; rotation and scale in the upper 3 x 3 stay as they are.
static int luaF_UD_MatrixSetPos(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p) {
		p->_41 = LUA_ArgFloat(L, 2, 0);
		p->_42 = LUA_ArgFloat(L, 3, 0);
		p->_43 = LUA_ArgFloat(L, 4, 0);
	}
	return 0;
}

// The offset is added along the axes of the space the matrix leads into, not along the object's
// own rotated axes: position (10, 0, 0) with offset (1, 2, 3) becomes (11, 2, 3).
static int luaF_UD_MatrixAddPos(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p) {
		p->_41 += LUA_ArgFloat(L, 2, 0);
		p->_42 += LUA_ArgFloat(L, 3, 0);
		p->_43 += LUA_ArgFloat(L, 4, 0);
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
	// Anything but a table leaves the matrix as it was, without a log line.
	if (!lua_istable(L, idx))
		return;
	const int len = (int)lua_objlen(L, idx);
	for (int i = 1; i <= len; i++) {
		lua_rawgeti(L, idx, i);
		float e[3] = {0, 0, 0};
		// Reads the entry just pushed, at -1; it is popped right after, so the Lua stack does not
		// grow with the length of the table.
		const int n = UD_FlattenNumbers(L, -1, e, 3, 2);
		lua_pop(L, 1);
		const int row = (int)e[0], col = (int)e[1];
		// An entry with fewer than three numbers is dropped too. {4, 1, 7.5} writes m[3][0], which
		// is _41, the x position. Fractions in row and column were cut off above, so 2.9 counts as
		// 2.
		if (n == 3 && row >= 1 && row <= 4 && col >= 1 && col <= 4)
			m->m[row - 1][col - 1] = e[2];
	}
}

// Overwrites the listed cells and keeps the others. Unlike the plain setters it returns the
// matrix, so a script can use the call inside an expression.
static int luaF_UD_MatrixFill(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		UD_FillMatrix(L, 2, p);
	return UD_Push(L, p);
}

// The reset comes first, so cells that the table does not list hold identity values and nothing of
// the old matrix remains: {{4, 2, 3}} gives a pure move by 3 along y.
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
	// The null passed to D3DXMatrixInverse means that the determinant is not wanted. Called as
	// MatrixInverse2, a bad argument is still logged as MatrixInverse, since the name comes from
	// the function.
	D3DXMATRIX *out = UD_MATRIX(1), *m = UD_MATRIX(2);
	if (out && m)
		D3DXMatrixInverse(out, nullptr, m);
	return 0;
}

// One-argument form: the matrix is replaced by its own inverse.
static int luaF_UD_MatrixInverse1(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixInverse(p, nullptr, p);
	return 0;
}

// With D3D's row vectors the product a * b applies a first and b second, so scale or rotation goes
// in argument 2 and the move in argument 3. The output may be one of the inputs.
static int luaF_UD_MatrixMultiply(lua_State *L)
{
	D3DXMATRIX *out = UD_MATRIX(1), *a = UD_MATRIX(2), *b = UD_MATRIX(3);
	if (out && a && b)
		D3DXMatrixMultiply(out, a, b);
	return 0;
}

// Appends b to a: whatever a did before is followed by b, and the result stays in a.
static int luaF_UD_MatrixMultiply2(lua_State *L)
{
	D3DXMATRIX *a = UD_MATRIX(1), *b = UD_MATRIX(2);
	if (a && b)
		D3DXMatrixMultiply(a, a, b);
	return 0;
}

// Arguments 2 to 5 are the vertical field of view in radians, aspect ratio, near plane and far
// plane; 60 degrees is about 1.0472.
static int luaF_UD_MatrixPerspectiveFovLH(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixPerspectiveFovLH(p, LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0), LUA_ArgFloat(L, 5, 0));
	return 0;
}

// Arguments 2 to 5 are the width and height of the view volume, then near and far plane.
static int luaF_UD_MatrixOrthoLH(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixOrthoLH(p, LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0), LUA_ArgFloat(L, 5, 0));
	return 0;
}

// Arguments 2 to 7 are left, right, bottom, top, near and far, in that order.
static int luaF_UD_MatrixOffCenterLH(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixOrthoOffCenterLH(p, LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0), LUA_ArgFloat(L, 5, 0),
		                           LUA_ArgFloat(L, 6, 0), LUA_ArgFloat(L, 7, 0));
	return 0;
}

// Replaces the whole matrix with a pure rotation, position included; it does not turn what is
// there. To add a turn, build it in a second matrix and use MatrixMultiply2. The Y, Z,
// yaw-pitch-roll, scaling and axis entries work the same way.
static int luaF_UD_MatrixRotateX(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixRotationX(p, LUA_ArgFloat(L, 2, 0));
	return 0;
}

static int luaF_UD_MatrixRotateY(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixRotationY(p, LUA_ArgFloat(L, 2, 0));
	return 0;
}

static int luaF_UD_MatrixRotateZ(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixRotationZ(p, LUA_ArgFloat(L, 2, 0));
	return 0;
}

// Yaw is about y, pitch about x and roll about z. D3DX applies roll first, then pitch, then yaw.
static int luaF_UD_MatrixRotationYawPitchRoll(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixRotationYawPitchRoll(p, LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0));
	return 0;
}

static int luaF_UD_MatrixScaling(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	if (p)
		D3DXMatrixScaling(p, LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0));
	return 0;
}

// The axis comes from a vector block and the angle from argument 3. If either block is bad, the
// matrix keeps its value.
static int luaF_UD_MatrixRotationAxis(lua_State *L)
{
	D3DXMATRIX *p = UD_MATRIX(1);
	D3DXVECTOR3 *axis = UD_VEC3(2);
	if (p && axis)
		D3DXMatrixRotationAxis(p, axis, LUA_ArgFloat(L, 3, 0));
	return 0;
}

//---------------------------------------------------------------- materials

// Copies the colour block at `idx` into `out`; a missing colour reads as zero (logged).
static void UD_ColorArg(lua_State *L, int idx, D3DCOLORVALUE *out, const char *entry)
{
	// The entry's name is passed in because __func__ would name this helper in the log and not the
	// script call.
	const D3DXCOLOR *c = (const D3DXCOLOR *)UD_Arg(L, idx, sizeof(D3DXCOLOR), entry, "colour");
	if (c)
		*out = {c->r, c->g, c->b, c->a};
	else
		*out = {0, 0, 0, 0};
}

// Takes five arguments from idx: diffuse, ambient, specular, emissive, power. It writes each
// field, so the caller may pass an uninitialised material. In MaterialSet a missing colour
// therefore turns to zero and does not keep its old value.
static void UD_ReadMaterial(lua_State *L, int idx, D3DMATERIAL9 *m, const char *entry)
{
	UD_ColorArg(L, idx, &m->Diffuse, entry);
	UD_ColorArg(L, idx + 1, &m->Ambient, entry);
	UD_ColorArg(L, idx + 2, &m->Specular, entry);
	UD_ColorArg(L, idx + 3, &m->Emissive, entry);
	m->Power = LUA_ArgFloat(L, idx + 4, 0);
}

// A positional table of four colours (four numbers each, flat or nested) and the power, in the
// order of the material's fields.
static void UD_ReadMaterialTable(lua_State *L, int idx, D3DMATERIAL9 *m)
{
	// Four colours of four floats and the power make 17 floats, the exact layout of D3DMATERIAL9,
	// which is why memcpy can fill it. The array starts at zero, so a table holding only {1, 0, 0,
	// 1} sets diffuse and clears the rest, power included.
	float f[17] = {};
	UD_FlattenNumbers(L, idx, f, 17);
	memcpy(m, f, sizeof(f));
}

// Writes nothing into the new block; its contents are what UD_Alloc hands out.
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
	// Tested before allocating, so a wrong argument costs no block.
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

// Without a table the material stays as it was. A bad material has already been logged by
// UD_MATERIAL, so the second message is kept for a good material with no table.
static int luaF_UD_MaterialSetTable(lua_State *L)
{
	D3DMATERIAL9 *p = UD_MATERIAL(1);
	if (p && lua_istable(L, 2))
		UD_ReadMaterialTable(L, 2, p);
	else if (p)
		S_LOG_ERR("_UD.MaterialSetTable: no table\n");
	return 0;
}

// Defines one setter per colour. The pointer test comes before UD_ColorArg so that a missing
// colour leaves the material alone; a pointer that UD_Arg refuses still sets the colour to zero.
#define UD_MATERIAL_COLOUR(Name, field)                                                               \
	static int luaF_UD_MaterialSet##Name(lua_State *L)                                                \
	{                                                                                          \
		D3DMATERIAL9 *p = UD_MATERIAL(1);                                                             \
		if (p && LUA_ArgPtr(L, 2))                                                                    \
			UD_ColorArg(L, 2, &p->field, "MaterialSet" #Name);                                        \
		else if (p)                                                                            \
			S_LOG_ERR("_UD.MaterialSet" #Name ": no colour\n");                                       \
		return 0;                                                                              \
	}
// These four lines define luaF_UD_MaterialSetDiffuse and its siblings, which a search for the full
// names finds only in the table at the end.
UD_MATERIAL_COLOUR(Diffuse, Diffuse)
UD_MATERIAL_COLOUR(Ambient, Ambient)
UD_MATERIAL_COLOUR(Specular, Specular)
UD_MATERIAL_COLOUR(Emissive, Emissive)

static int luaF_UD_MaterialSetPower(lua_State *L)
{
	D3DMATERIAL9 *p = UD_MATERIAL(1);
	if (p)
		p->Power = LUA_ArgFloat(L, 2, 0);
	return 0;
}

//---------------------------------------------------------------- lights

static int luaF_UD_LightCreate(lua_State *L)
{
	// No field is set here, Type included; that is left to the setters below.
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
	static const LUA_option_s types[] = {{"POINT", D3DLIGHT_POINT}, {"SPOT", D3DLIGHT_SPOT},
	                                     {"DIR", D3DLIGHT_DIRECTIONAL}, {nullptr, 0}};
	// -1 can stand for "not found" because the D3D light types start at 1. An unknown name leaves
	// the type unchanged.
	const int type = LUA_FindOptionIn(t, types, -1);
	if (type >= 0)
		p->Type = (D3DLIGHTTYPE)type;
	else
		S_LOG_ERR("_UD.LightSetType: unknown light type %s\n", t ? t : "(none)");
	return 0;
}

// The argument order is diffuse, ambient, specular, while LightSetTable takes specular before
// ambient.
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

// Copies the numbers, so moving the vector later does not move the light.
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
		p->Range = LUA_ArgFloat(L, 2, 0);
	return 0;
}

// D3D divides the light by A0 + A1 * d + A2 * d * d: with 1, 0, 0.01 at distance 10 that is 1 + 0
// + 1 = 2, so half the light arrives.
static int luaF_UD_LightSetAttenuation(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	if (p) {
		p->Attenuation0 = LUA_ArgFloat(L, 2, 0);
		p->Attenuation1 = LUA_ArgFloat(L, 3, 0);
		p->Attenuation2 = LUA_ArgFloat(L, 4, 0);
	}
	return 0;
}

// Inner cone angle, outer cone angle, then falloff; they matter for spot lights only.
// LightSetTable has falloff well before the two angles.
static int luaF_UD_LightSetThetaPhiFalloff(lua_State *L)
{
	D3DLIGHT9 *p = UD_LIGHT(1);
	if (p) {
		p->Theta = LUA_ArgFloat(L, 2, 0);
		p->Phi = LUA_ArgFloat(L, 3, 0);
		p->Falloff = LUA_ArgFloat(L, 4, 0);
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
	// Starts at zero, so a table with fewer than 26 numbers clears the remaining fields.
	float f[26] = {};
	UD_FlattenNumbers(L, 2, f, 26);
	// Type is an integer in the struct, so it is converted by value; copying the float 1.0 bit by
	// bit would give a huge number. The other 25 words are floats and are copied from byte 4 on:
	// f[1] to f[4] diffuse, f[13] to f[15] position, f[25] phi.
	p->Type = (D3DLIGHTTYPE)(int)f[0];
	static_assert(sizeof(D3DLIGHT9) == 26 * 4, "D3DLIGHT9 is 26 words");
	memcpy((char *)p + 4, f + 1, 25 * 4);
	return 0;
}

// A new entry reaches scripts only when it is listed here, and the null pair has to stay last
// because it ends the list. The extern declaration in the header gives this const array external
// linkage.
const luaL_Reg UD_geomFunctions[] = {{"Vec3Create", luaF_UD_Vec3Create},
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
                                     {nullptr, nullptr}};
