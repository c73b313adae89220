// LuaF_go.cpp: the _GO script library: game objects made from description tables (new, cloned,
// changed), their placement, physics state, bounding data and matrices.
// Reads arguments, calls the object group, pushes results. Never raises a Lua error. An argument
// is an object only while it is on the group's active list; anything else returns nothing.
#include "gfx/g_particle.h"
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_tableReader.h"
#include "objects/go_create.h"
#include "objects/go_group.h"
#include "sys/dbg_console.h"


#include <cmath>
#include <cstdio>
#include <cstring>

// The object at `idx`, or null (logged with the entry's name).
static CGameObject *GO_Arg(lua_State *L, int idx, const char *entry)
{
	g_goGroup.Touched();
	void *p = LUA_ArgPtr(L, idx);
	// The pointer comes from a script and may be stale, so it is looked up in the group before
	// anything is read through it.
	if (!g_goGroup.IsObject(p)) {
		S_LOG_ERR("_GO.%s: argument %d is not an object\n", entry, idx);
		return nullptr;
	}
	return (CGameObject *)p;
}

// Skips the eight characters of "luaF_GO_", so luaF_GO_SetPos logs as "SetPos". A function using
// this macro must keep that prefix and name its Lua state L.
#define GO_OBJ(i) GO_Arg(L, i, __func__ + 8)

// ---------------------------------------------------------------- Create

static int luaF_GO_Create(lua_State *L)
{
	g_goGroup.Touched();
	// The argument count selects the form: (table), (mode, object, table) or (x, y, z, table). The
	// description table is the last one in each of them.
	const int n = lua_gettop(L);
	if (n < 1 || !lua_istable(L, n)) {
		S_LOG_ERR("_GO.Create: the last argument is not a table\n");
		return 0;
	}
	char mode = 0;
	CGameObject *given = nullptr;
	D3DXVECTOR3 pos(0, 0, 0);
	if (n == 4) {
		pos = D3DXVECTOR3(LUA_ArgFloat(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0));
	} else if (n == 3) {
		const char *m = LUA_ArgString(L, 1, nullptr);
		given = GO_Arg(L, 2, "Create");
		// GO_Arg has already logged a bad object, so just the missing mode is reported here.
		if (!m || !given) {
			if (!m)
				S_LOG_ERR("_GO.Create: argument 1 is not a mode\n");
			return 0;
		}
		// The first character alone decides, so "C" and "Clone" mean the same mode.
		mode = m[0];
		if (mode != 'A' && mode != 'C' && mode != 'P' && mode != 'R') {
			S_LOG_ERR("object modification unknown [%s]\n", m);
			return 0;
		}
	}

	// The position is passed by pointer so that null can say "none given", which differs from an
	// explicit 0, 0, 0. In the plain form mode is 0 and `given` is null.
	CGameObject *made = GO_CreateFromTable(L, n, mode, given, n == 4 ? &pos : nullptr);
	if (!made)
		return 0;
	lua_pushlightuserdata(L, made);
	return 1;
}

// ---------------------------------------------------------------- single entries

static int luaF_GO_FrameMove(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (o)
		o->FrameMove(LUA_ArgFloat(L, 2, 0), L);
	return 0;
}

static int luaF_GO_GetTableNum(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o)
		return 0;
	return LUA_ReturnNumber(L, o->tableNum);
}

static int luaF_GO_SetPos(lua_State *L)
{
	// The three numbers are written as a run starting at centre.x, which relies on x, y and z
	// being adjacent floats. The positions in the physics states are not changed; SetPosAll does
	// that as well.
	if (CGameObject *o = GO_OBJ(1))
		LUA_ArgFloatRun(L, 2, &o->bounds.centre.x, 3, 0);
	return 0;
}

static int luaF_GO_SetPosAll(lua_State *L)
{
	if (CGameObject *o = GO_OBJ(1)) {
		LUA_ArgFloatRun(L, 2, &o->bounds.centre.x, 3, 0);
		o->stateA.pos = o->stateB.pos = o->bounds.centre;
	}
	return 0;
}

static int luaF_GO_GetPos(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	return o ? LUA_ReturnFloats(L, &o->bounds.centre.x, 3) : 0;
}

static int luaF_GO_SetPosPhi(lua_State *L)
{
	// Writes the state that `write` points to and leaves bounds.centre alone, so GetPos does not
	// show this change by itself.
	if (CGameObject *o = GO_OBJ(1))
		LUA_ArgFloatRun(L, 2, &o->write->pos.x, 3, 0);
	return 0;
}

static int luaF_GO_GetPosPhi(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	return o ? LUA_ReturnFloats(L, &o->write->pos.x, 3) : 0;
}

static int luaF_GO_SetVelPhi(lua_State *L)
{
	if (CGameObject *o = GO_OBJ(1))
		LUA_ArgFloatRun(L, 2, &o->write->vel.x, 3, 0);
	return 0;
}

static int luaF_GO_SetVelPhiAll(lua_State *L)
{
	if (CGameObject *o = GO_OBJ(1)) {
		// The arguments are read once into stateA and then copied, so both states hold the same
		// velocity.
		LUA_ArgFloatRun(L, 2, &o->stateA.vel.x, 3, 0);
		o->stateB.vel = o->stateA.vel;
	}
	return 0;
}

static int luaF_GO_GetVelPhi(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	return o ? LUA_ReturnFloats(L, &o->write->vel.x, 3) : 0;
}

static int luaF_GO_ControlSpeed(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o)
		return 0;
	// A limit left out counts as 0, so calling with the object alone brings it to a stop.
	const float mn = LUA_ArgFloat(L, 2, 0), mx = LUA_ArgFloat(L, 3, 0);
	D3DXVECTOR3 &v = o->write->vel;
	// Length and direction are taken before `v` is assigned, because `v` refers to the live
	// velocity. With velocity (3, 0, 4) and limits 0 and 2, the speed is 5, the direction (0.6, 0,
	// 0.8) and the result (1.2, 0, 1.6). A speed within the limits is left untouched.
	const float s = D3DXVec3Length(&v);
	D3DXVECTOR3 n;
	// D3DX normalizes a zero vector to zero, so an object at rest stays at rest even when the
	// minimum is above 0.
	D3DXVec3Normalize(&n, &v);
	if (s < mn)
		v = n * mn;
	else if (s > mx)
		v = n * mx;
	return 0;
}

static int luaF_GO_SetUnactive(lua_State *L)
{
	// Clears the flag and nothing more; the object is not freed by this call.
	if (CGameObject *o = GO_OBJ(1))
		o->active = 0;
	return 0;
}

static int luaF_GO_ParticleStop(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o)
		return 0;
	// The object is kept active and cut loose from its parent, whatever its kind; the emitter is
	// changed for particle objects alone.
	o->active = 1;
	o->parent = nullptr;
	if (o->kind == GO_KIND_PARTICLE && o->emitter >= 0)
		if (G_CParticleEmitter *em = g_particlePool.Get(o->emitter)) {
			// Leaves the emitter spent by both measures: the emitted count is one above the
			// budget, and the time of 2 is past the lifetime of 1.
			em->emitted = em->budget + 1;
			em->time = 2.0f;
			em->lifetime = 1.0f;
		}
	return 0;
}

static int luaF_GO_Get(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o || !lua_isnumber(L, 2))
		return 0;
	float v[3];
	D3DXMATRIX *base = nullptr;
	// The field getter answers in one of two ways: it sets `base` for a matrix, which goes to the
	// script as a pointer, or it fills `v` and returns how many floats to push.
	const int n = GO_FieldGet(o, LUA_ArgInt(L, 2, -1), v, &base);
	if (base) {
		lua_pushlightuserdata(L, base);
		return 1;
	}
	return LUA_ReturnFloats(L, v, n);
}

static int luaF_GO_Set(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o || !lua_isnumber(L, 2))
		return 0;
	const int field = LUA_ArgInt(L, 2, -1);
	GO_field_value_s value;
	// Declared outside the switch because value.place points to it until GO_FieldSet has run.
	GO_place_s place;
	// The field number decides how argument 3 is read, so a field that takes no argument ends the
	// call before anything is set.
	switch (GO_FieldArg(field)) {
	case GO_ARG_NONE:
		return 0;
	case GO_ARG_NUMBERS:
		LUA_ArgFloatRun(L, 3, value.v, 3, 0);
		break;
	case GO_ARG_PLACEMENT:
		if (lua_istable(L, 3)) {
			const int top = lua_gettop(L);
			// The reader works on a copy of the table at the top of the stack; resetting the top
			// afterwards removes the copy and whatever the reading left there.
			lua_pushvalue(L, 3);
			LUA_CTableReader r(L, -1, lua_gettop(L));
			GO_ReadPlace(r, &place);
			lua_settop(L, top);
			value.place = &place;
		}
		break;
	case GO_ARG_MATRIX:
		// The block must hold a whole matrix, 16 floats or 64 bytes.
		value.matrix = (const D3DXMATRIX *)LUA_NeedBlock(L, 3, sizeof(D3DXMATRIX), "_GO.Set", "matrix");
		break;
	case GO_ARG_MATERIAL: {
		// Null clears the material; a pointer that is not a live material is refused.
		void *m = nullptr;
		if (!LUA_ArgHandle(L, 3, LUA_HANDLE_MATERIAL, "_GO.Set", &m))
			return 0;
		value.material = (CMeshMaterial *)m;
		break;
	}
	}
	GO_FieldSet(o, field, value);
	return 0;
}

static const luaL_Reg s_functions[] = {{"Create", luaF_GO_Create},
                                       {"FrameMove", luaF_GO_FrameMove},
                                       {"GetTableNum", luaF_GO_GetTableNum},
                                       {"SetPos", luaF_GO_SetPos},
                                       {"SetPosAll", luaF_GO_SetPosAll},
                                       {"GetPos", luaF_GO_GetPos},
                                       {"SetPosPhi", luaF_GO_SetPosPhi},
                                       {"GetPosPhi", luaF_GO_GetPosPhi},
                                       {"SetVelPhi", luaF_GO_SetVelPhi},
                                       {"SetVelPhiAll", luaF_GO_SetVelPhiAll},
                                       {"GetVelPhi", luaF_GO_GetVelPhi},
                                       {"Set", luaF_GO_Set},
                                       {"Get", luaF_GO_Get},
                                       {"ControlSpeed", luaF_GO_ControlSpeed},
                                       {"SetUnactive", luaF_GO_SetUnactive},
                                       {"ParticleStop", luaF_GO_ParticleStop},
                                       {nullptr, nullptr}};

int luaopen_GO(lua_State *L)
{
	// The table stays on the stack here; as the opener reports 0 results, Lua drops it when the
	// opener is run through lua_call.
	luaL_openlib(L, "_GO", s_functions, 0);
	return 0;
}
