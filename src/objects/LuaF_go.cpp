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

static const float kDeg = 0.017453292f;

// The object at `idx`, or null (logged with the entry's name).
static CGameObject *GO_Arg(lua_State *L, int idx, const char *entry)
{
	g_goGroup.Touched();
	void *p = LUA_ArgPtr(L, idx);
	if (!g_goGroup.IsObject(p)) {
		S_LOG_ERR("_GO.%s: argument %d is not an object\n", entry, idx);
		return nullptr;
	}
	return (CGameObject *)p;
}

#define GO_OBJ(i) GO_Arg(L, i, __func__ + 8)

// ---------------------------------------------------------------- Create

static int luaF_GO_Create(lua_State *L)
{
	g_goGroup.Touched();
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
		if (!m || !given) {
			if (!m)
				S_LOG_ERR("_GO.Create: argument 1 is not a mode\n");
			return 0;
		}
		mode = m[0];
		if (mode != 'A' && mode != 'C' && mode != 'P' && mode != 'R') {
			S_LOG_ERR("object modification unknown [%s]\n", m);
			return 0;
		}
	}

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

static int PushVec(lua_State *L, const D3DXVECTOR3 &v, int n = 3)
{
	return LUA_ReturnFloats(L, &v.x, n);
}

static int luaF_GO_SetPos(lua_State *L)
{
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
	return o ? PushVec(L, o->bounds.centre) : 0;
}

static int luaF_GO_SetPosPhi(lua_State *L)
{
	if (CGameObject *o = GO_OBJ(1))
		LUA_ArgFloatRun(L, 2, &o->write->pos.x, 3, 0);
	return 0;
}

static int luaF_GO_GetPosPhi(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	return o ? PushVec(L, o->write->pos) : 0;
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
		LUA_ArgFloatRun(L, 2, &o->stateA.vel.x, 3, 0);
		o->stateB.vel = o->stateA.vel;
	}
	return 0;
}

static int luaF_GO_GetVelPhi(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	return o ? PushVec(L, o->write->vel) : 0;
}

static int luaF_GO_ControlSpeed(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o)
		return 0;
	const float mn = LUA_ArgFloat(L, 2, 0), mx = LUA_ArgFloat(L, 3, 0);
	D3DXVECTOR3 &v = o->write->vel;
	const float s = D3DXVec3Length(&v);
	D3DXVECTOR3 n;
	D3DXVec3Normalize(&n, &v);
	if (s < mn)
		v = n * mn;
	else if (s > mx)
		v = n * mx;
	return 0;
}

static int luaF_GO_SetUnactive(lua_State *L)
{
	if (CGameObject *o = GO_OBJ(1))
		o->active = 0;
	return 0;
}

static int luaF_GO_ParticleStop(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o)
		return 0;
	o->active = 1;
	o->parent = nullptr;
	if (o->kind == GO_KIND_PARTICLE && o->emitter >= 0)
		if (G_CParticleEmitter *em = g_particlePool.Get(o->emitter)) {
			em->emitted = em->budget + 1;
			em->time = 2.0f;
			em->lifetime = 1.0f;
		}
	return 0;
}

// Bounding-data float of Get/Set indexes 0 to 12.
static float *BoundValue(CGameObject *o, int index)
{
	static const int at[13] = {3, 10, 11, 12, 0, 1, 2, 4, 5, 6, 7, 8, 9};
	return (float *)&o->bounds + at[index];
}

// Three-value bounding vectors of indexes 13 to 16.
static D3DXVECTOR3 *BoundVec(CGameObject *o, int index)
{
	switch (index) {
	case 13: return &o->bounds.extent;
	case 14: return &o->bounds.centre;
	case 15: return &o->bounds.bmin;
	default: return &o->bounds.bmax;
	}
}

static int luaF_GO_Get(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o || !lua_isnumber(L, 2))
		return 0;
	const int i = LUA_ArgInt(L, 2, -1);
	if (i >= 0 && i <= 12) {
		lua_pushnumber(L, *BoundValue(o, i));
		return 1;
	}
	if (i >= 13 && i <= 16)
		return PushVec(L, *BoundVec(o, i));
	switch (i) {
	case 20: return PushVec(L, o->write->pos);
	case 21: return PushVec(L, o->write->pos, 2);
	case 22: return PushVec(L, o->write->vel);
	case 23: return PushVec(L, o->write->vel, 2);
	case 40: return PushVec(L, o->read->pos);
	case 41: return PushVec(L, o->read->pos, 2);
	case 42: return PushVec(L, o->read->vel);
	case 43: return PushVec(L, o->read->vel, 2);
	case 58: lua_pushlightuserdata(L, &o->base); return 1;
	case 60: return PushVec(L, D3DXVECTOR3(o->base._41, o->base._42, o->base._43));
	case 61: lua_pushnumber(L, o->base._41); return 1;
	case 62: lua_pushnumber(L, o->base._42); return 1;
	case 63: lua_pushnumber(L, o->base._43); return 1;
	default: return 0;
	}
}

static void SetVecN(lua_State *L, D3DXVECTOR3 *v, int n)
{
	LUA_ArgFloatRun(L, 3, &v->x, n, 0);
}

static bool ReadPlaceArg(lua_State *L, int idx, GO_place_s *pl)
{
	if (!lua_istable(L, idx))
		return false;
	const int top = lua_gettop(L);
	lua_pushvalue(L, idx);
	LUA_CTableReader r(L, -1, lua_gettop(L));
	GO_ReadPlace(r, pl);
	lua_settop(L, top);
	return true;
}

static int luaF_GO_Set(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o || !lua_isnumber(L, 2))
		return 0;
	const int i = LUA_ArgInt(L, 2, -1);
	if (i >= 0 && i <= 12) {
		*BoundValue(o, i) = LUA_ArgFloat(L, 3, 0);
		return 0;
	}
	if (i >= 13 && i <= 16) {
		SetVecN(L, BoundVec(o, i), 3);
		return 0;
	}
	GO_place_s pl;
	switch (i) {
	case 20: SetVecN(L, &o->write->pos, 3); break;
	case 21: SetVecN(L, &o->write->pos, 2); break;
	case 22: SetVecN(L, &o->write->vel, 3); break;
	case 23: SetVecN(L, &o->write->vel, 2); break;
	case 24:
		D3DXMatrixRotationYawPitchRoll(&o->write->orientation, LUA_ArgFloat(L, 3, 0) * kDeg, LUA_ArgFloat(L, 4, 0) * kDeg, LUA_ArgFloat(L, 5, 0) * kDeg);
		break;
	case 40: SetVecN(L, &o->read->pos, 3); break;
	case 41: SetVecN(L, &o->read->pos, 2); break;
	case 42: SetVecN(L, &o->read->vel, 3); break;
	case 43: SetVecN(L, &o->read->vel, 2); break;
	case 44:
		D3DXMatrixRotationYawPitchRoll(&o->read->orientation, LUA_ArgFloat(L, 3, 0) * kDeg, LUA_ArgFloat(L, 4, 0) * kDeg, LUA_ArgFloat(L, 5, 0) * kDeg);
		break;
	case 50:
		if (ReadPlaceArg(L, 3, &pl))
			o->base = pl.m ? *pl.m : pl.Matrix();
		break;
	case 51:
		if (ReadPlaceArg(L, 3, &pl)) {
			const D3DXMATRIX m = pl.Matrix();
			D3DXMatrixMultiply(&o->base, &m, &o->base);
		}
		break;
	case 58:
		if (const void *m = LUA_NeedBlock(L, 3, sizeof(D3DXMATRIX), "_GO.Set", "matrix"))
			o->base = *(const D3DXMATRIX *)m;
		break;
	case 59:
		if (ReadPlaceArg(L, 3, &pl)) {
			if (pl.m)
				o->base = *pl.m;
			o->base._41 = pl.p.x;
			o->base._42 = pl.p.y;
			o->base._43 = pl.p.z;
		}
		break;
	case 60:
		o->base._41 = LUA_ArgFloat(L, 3, 0);
		o->base._42 = LUA_ArgFloat(L, 4, 0);
		o->base._43 = LUA_ArgFloat(L, 5, 0);
		break;
	case 61: o->base._41 = LUA_ArgFloat(L, 3, 0); break;
	case 62: o->base._42 = LUA_ArgFloat(L, 3, 0); break;
	case 63: o->base._43 = LUA_ArgFloat(L, 3, 0); break;
	case 64:
		if (ReadPlaceArg(L, 3, &pl))
			GO_SetDirectionPlacement(o, pl);
		break;
	case 80: {
		// Null clears the material; a pointer that is not a live material is refused.
		void *m = nullptr;
		if (LUA_ArgHandle(L, 3, LUA_HANDLE_MATERIAL, "_GO.Set", &m))
			o->materialEx = (CMeshMaterial *)m;
		break;
	}
	default: break;
	}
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
	luaL_openlib(L, "_GO", s_functions, 0);
	return 0;
}
