// LuaF_go.cpp: the _GO script library: game objects made from description tables (new, cloned,
// changed), their placement, physics state, bounding data and matrices.
// Reads arguments, calls the object group, pushes results. Never raises a Lua error. An argument
// is an object only while it is on the group's active list; anything else returns nothing.
#include "gfx/g_matrix.h"
#include "gfx/g_particle.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenegroup.h"
#include "gfx/gs_renderLayer.h"
#include "gfx/res_mngr.h"
#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_state.h"
#include "lua/LUA_tableReader.h"
#include "objects/go_group.h"
#include "objects/ud_blocks.h"
#include "sys/dbg_console.h"

#include <strings.h>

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

// A block of at least `bytes` at `p`: a live _UD block, or an object's base matrix.
static bool GO_IsBlock(const void *p, uint32_t bytes)
{
	if (!p)
		return false;
	if (UD_Size(p) >= bytes)
		return true;
	if (bytes <= sizeof(D3DXMATRIX))
		for (CGameObject *o : g_goGroup.Active())
			if ((const void *)&o->base == p)
				return true;
	return false;
}

static float ArgF(lua_State *L, int idx)
{
	return (float)LUA_ArgNumber(L, idx, 0);
}

// The character of `k` at `i`, 0 past its end.
static char KeyAt(const char *k, size_t i)
{
	return k && strlen(k) > i ? k[i] : 0;
}

// Reads the current value, a table of 'x', 'y', 'z' keys (by first character), into v.
static void ReadXYZ(LUA_CTableReader &r, D3DXVECTOR3 *v)
{
	r.EnterValue();
	while (r.Next(1) > 0) {
		const char c = KeyAt(r.keyName, 0);
		if (c == 'x')
			v->x = (float)r.GetNumber();
		else if (c == 'y')
			v->y = (float)r.GetNumber();
		else if (c == 'z')
			v->z = (float)r.GetNumber();
		else
			r.SkipValue();
	}
	r.LeaveTable(1);
}

// Reads up to three numbers of the current value in table order.
static void ReadThree(LUA_CTableReader &r, D3DXVECTOR3 *v)
{
	float *f = (float *)v;
	int i = 0;
	r.EnterValue();
	while (r.Next(1) > 0) {
		if (i < 3 && r.valueType == LUA_TNUMBER)
			f[i++] = (float)r.GetNumber();
		else
			r.SkipValue();
	}
	r.LeaveTable(1);
}

// A placement table: 'm' matrix, 'p', 'r' (degrees), 's' by first character.
struct GO_place_s
{
	const D3DXMATRIX *m = nullptr;
	bool hasP = false;
	D3DXVECTOR3 p = D3DXVECTOR3(0, 0, 0), r = D3DXVECTOR3(0, 0, 0), s = D3DXVECTOR3(1, 1, 1);

	D3DXMATRIX Matrix() const
	{
		D3DXMATRIX out;
		const D3DXVECTOR3 rad = r * kDeg;
		G_MatrixWorld(&out, &p, &rad, &s);
		return out;
	}
};

static void ReadPlace(LUA_CTableReader &r, GO_place_s *pl)
{
	r.EnterValue();
	while (r.Next(1) > 0) {
		switch (KeyAt(r.keyName, 0)) {
		case 'm': {
			void *m = r.GetUserData();
			pl->m = GO_IsBlock(m, sizeof(D3DXMATRIX)) ? (const D3DXMATRIX *)m : nullptr;
			break;
		}
		case 'p':
			pl->hasP = true;
			ReadXYZ(r, &pl->p);
			break;
		case 'r': ReadXYZ(r, &pl->r); break;
		case 's': ReadXYZ(r, &pl->s); break;
		default: r.SkipValue();
		}
	}
	r.LeaveTable(1);
}

// ---------------------------------------------------------------- Create

// What one Create call reads besides the object's own fields. Each call has its own, so a
// Create from ucObjCreate changes nothing of the call that is making a group.
struct GO_create_s
{
	TCModificatorDesc<D3DXVECTOR3> mpos, mrot, mscale;
	bool hasPos = false, hasRot = false, hasScale = false;
	TCModificatorDesc<D3DXCOLOR> col;
	bool hasCol = false;
	bool hasPlace = false;
	GO_place_s place;
	char scene[260] = "";
	char mesh[260] = "";
	bool group = false;
	bool materialGiven = false;
	float time = 0, tick = 0;
	int count = 0;
	uint32_t tableNum = 0;
};

static void CopyStr(char *to, const char *from, size_t cap)
{
	if (!from)
		from = "";
	snprintf(to, cap, "%s", from);
}

static void ReadObjectSettings(LUA_CTableReader &r, CGameObject *o, GO_create_s *c)
{
	r.EnterValue();
	while (r.Next(1) > 0) {
		const char *k = r.keyName ? r.keyName : "";
		const char k0 = KeyAt(k, 0), k1 = KeyAt(k, 1), k2 = KeyAt(k, 2);
		if (k0 == 'a')
			o->active = LUA_NumberToInt(r.GetNumber());
		else if (k0 == 'c' && k1 == 'a')
			o->shadow = LUA_NumberToUInt(r.GetNumber());
		else if (k0 == 'c' && k1 == 'o') {
			const char *s = r.GetString();
			int b = 0;
			if (s) {
				if (strstr(s, "bsphere"))
					b = 1;
				if (strstr(s, "bbox"))
					b |= 2;
				if (strstr(s, "bmesh"))
					b = 3;
				if (strstr(s, "bmeshfull"))
					b |= 4;
			}
			o->boundKind = b;
		} else if (k0 == 'i')
			o->id = LUA_NumberToUInt(r.GetNumber());
		else if (k0 == 'l' && k1 == 'a')
			o->layerName = r.GetString();
		else if (k0 == 'l' && k1 == 'u')
			c->tableNum = LUA_NumberToUInt(r.GetNumber());
		else if (k0 == 'm' && k2 == 'd') {
			if (!strcasecmp(k, "modif_dir_dest"))
				ReadXYZ(r, &o->dirTarget);
			else if (!strcasecmp(k, "modif_dir"))
				o->dirMode = LUA_NumberToInt(r.GetNumber());
			else
				r.SkipValue();
		} else if (k0 == 'm' && k2 == 's')
			CopyStr(c->scene, r.GetString(), sizeof(c->scene));
		else if (k0 == 'm' && k2 == 't') {
			o->materialEx = (CMeshMaterial *)r.GetUserData();
			c->materialGiven = true;
		} else if (k0 == 'm' && k2 == 'v') {
			const char *s = r.GetString();
			uint32_t f = 0;
			if (s && strstr(s, "an"))
				f = GO_FLAG_ANIMATION;
			if (s && strstr(s, "ph"))
				f |= GO_FLAG_PHYSICS;
			o->flags = f;
		} else if (k0 == 'p') {
			void *p = r.GetUserData();
			if (g_goGroup.IsObject(p))
				o->parent = (CGameObject *)p;
			else
				S_LOG_ERR("_GO.Create: the parent is not an object\n");
		} else if (k0 == 's')
			CopyStr(c->mesh, r.GetString(), sizeof(c->mesh));
		else if (k0 == 't') {
			const char *s = r.GetString();
			if (s && s[0] == 's')
				o->kind = GO_KIND_SCENE_MESH;
			else if (s) {
				static const LUA_option_s kinds[] = {{"scene_mesh", 7}, {"mesh_whole", 2}, {"particle", 6},
				                                     {"mesh_raw", 1},   {"text", 3},       {"plane", 5},
				                                     {"none", 0},       {nullptr, 0}};
				if (!strcasecmp(s, "group_at_once")) {
					o->kind = GO_KIND_SCENE_MESH;
					c->group = true;
				} else
					o->kind = LUA_FindOption(s, kinds, o->kind);
			}
		} else if (k0 == 'w') {
			if (!strcasecmp(k, "world_bound_funct"))
				o->worldBoundFunc = r.GetString();
			else if (!strcasecmp(k, "world_bound_f"))
				o->worldBoundMode = LUA_NumberToInt(r.GetNumber());
			else if (!strcasecmp(k, "world_bound")) {
				void *b = r.GetUserData();
				if (GO_IsBlock(b, UD_BOUND_FLOATS * sizeof(float)))
					o->worldBound = (G_CCollGeom *)b;
				else {
					o->worldBound = nullptr;
					S_LOG_ERR("_GO.Create: world_bound is not a bounding block\n");
				}
			} else
				r.SkipValue();
		} else
			r.SkipValue();
	}
	r.LeaveTable(1);
}

static void ReadDescription(lua_State *L, int idx, CGameObject *o, GO_create_s *c)
{
	LUA_CTableReader r(L, idx, lua_gettop(L));
	r.EnterTable();
	while (r.Next(1) > 0) {
		const char *k = r.keyName ? r.keyName : "";
		const char k0 = KeyAt(k, 0);
		const bool table = r.valueType == LUA_TTABLE;
		if (k0 == 'o' && table)
			ReadObjectSettings(r, o, c);
		else if (k0 == 'p' && table) {
			o->kind = GO_KIND_PARTICLE;
			o->categoryMask = 8;
			o->flags = GO_FLAG_PHYSICS;
			o->collideKey = o->collideWith = 0;
			r.EnterValue();
			while (r.Next(1) > 0) {
				switch (KeyAt(r.keyName, 0)) {
				case 'p': ReadThree(r, &o->emitterPos); break;
				case 'r': ReadThree(r, &o->emitterRot); break;
				case 's': o->particleDesc = (const G_particle_desc_s *)r.GetUserData(); break;
				default: r.SkipValue();
				}
			}
			r.LeaveTable(1);
		} else if (k0 == 'c' && KeyAt(k, 6) == 'i' && table) {
			if (G_ParticleDescFromObjectA(r, "colmodi", &c->col))
				c->hasCol = true;
			else
				r.SkipValue();
		} else if (k0 == 'c' && strchr("bena", KeyAt(k, 7)) && KeyAt(k, 7)) {
			const uint8_t v = LUA_NumberToInt(r.GetNumber()) != 0;
			switch (KeyAt(k, 7)) {
			case 'b': o->colour.b = v; break;
			case 'e': o->colour.e = v; break;
			case 'n': o->colour.n = v; break;
			default: o->colour.a = v;
			}
		} else if (k0 == 'g' && table) {
			r.EnterValue();
			while (r.Next(1) > 0) {
				const char *g = r.keyName ? r.keyName : "";
				if (!strcasecmp(g, "collide_with"))
					o->collideWith = LUA_NumberToUInt(r.GetNumber());
				else if (!strcasecmp(g, "collide"))
					o->collideKey = LUA_NumberToUInt(r.GetNumber());
				else if (KeyAt(g, 0) == 'f')
					o->frameFunc = r.GetString();
				else if (KeyAt(g, 0) == 'o')
					o->categoryMask = LUA_NumberToUInt(r.GetNumber());
				else
					r.SkipValue();
			}
			r.LeaveTable(1);
		} else if (k0 == 'm' && KeyAt(k, 6) == 'd')
			o->removeOnMotionsEnd = LUA_NumberToInt(r.GetNumber());
		else if (k0 == 'm' && KeyAt(k, 6) == 'e' && table) {
			c->hasPlace = true;
			ReadPlace(r, &c->place);
		} else if (k0 == 'm' && KeyAt(k, 6) == 'p' && table) {
			const char w = KeyAt(k, 10);
			if (G_ParticleDescFromObjectB(r, &c->mpos, &c->mrot, &c->mscale)) {
				c->hasPos |= w == 'p';
				c->hasRot |= w == 'r';
				c->hasScale |= w == 's';
			} else
				r.SkipValue();
		} else if (k0 == 't' && table) {
			r.EnterValue();
			while (r.Next(1) > 0) {
				const char *t = r.keyName ? r.keyName : "";
				const char t2 = KeyAt(t, 2);
				if (t2 == 'c') {
					if (!strcasecmp(t, "tick_cnt"))
						c->count = LUA_NumberToInt(r.GetNumber());
					else if (!strcasecmp(t, "tick"))
						c->tick = (float)r.GetNumber();
					else
						r.SkipValue();
				} else if (t2 == 'm')
					c->time = (float)r.GetNumber();
				else if (t2 == 's')
					o->removeOnTimer = LUA_NumberToInt(r.GetNumber());
				else if (t2 == 't') {
					if (!strcasecmp(t, "action_timer_tick"))
						o->tickFunc = r.GetString();
					else if (!strcasecmp(t, "action_timer"))
						o->timerFunc = r.GetString();
					else
						r.SkipValue();
				} else
					r.SkipValue();
			}
			r.LeaveTable(1);
		} else
			r.SkipValue();
	}
	r.LeaveTable(1);
}

// The staged copy of `src` for a clone.
static void CopyForClone(CGameObject *to, const CGameObject *src)
{
	*static_cast<GO_object_head_s *>(to) = *static_cast<const GO_object_head_s *>(src);
	to->read = src->read == &src->stateB ? &to->stateB : &to->stateA;
	to->write = to->read == &to->stateA ? &to->stateB : &to->stateA;
	to->id = src->id;
	to->bounds = src->bounds;
	to->boundKind = src->boundKind;
	to->categoryMask = src->categoryMask;
	to->collideKey = src->collideKey;
	to->collideWith = src->collideWith;
	to->layerName = src->layerName;
	to->flags = src->flags;
	to->parent = src->parent;
	to->worldBound = src->worldBound;
	to->worldBoundMode = src->worldBoundMode;
	to->worldBoundFunc = src->worldBoundFunc;
	to->timerFunc = src->timerFunc;
	to->tickFunc = src->tickFunc;
	to->frameFunc = src->frameFunc;
	to->removeOnTimer = src->removeOnTimer;
	to->removeOnMotionsEnd = src->removeOnMotionsEnd;
	to->motion = src->motion;
	to->materialEx = src->materialEx;
	to->shadow = src->shadow;
	to->kind = src->kind;
	to->sceneHandle = src->sceneHandle;
	to->meshIndex = src->meshIndex;
	to->particleDesc = src->particleDesc;
	to->emitterPos = src->emitterPos;
	to->emitterRot = src->emitterRot;
	memcpy(to->textData, src->textData, sizeof(to->textData));
	to->colour = src->colour;
	to->tableNum = 0;
	to->itemNumber = 0;
	to->emitter = -1;
}

static void StartMotions(CGameObject *o, const GO_create_s &c)
{
	if (c.hasPos)
		o->motion.pos.StartFromDesc(c.mpos);
	if (c.hasRot)
		o->motion.rot.StartFromDesc(c.mrot);
	if (c.hasScale)
		o->motion.scale.StartFromDesc(c.mscale);
}

// A colour descriptor starts the colour motion; the record takes the mesh material at its next
// draw.
static void StartColour(CGameObject *o, const GO_create_s &c)
{
	if (!c.hasCol)
		return;
	o->colour.colour.StartFromDesc(c.col);
	o->colour.set = 1;
	o->colour.running = 0;
}

static void CallObjCreate(lua_State *L, CGameObject *o, const char *mesh)
{
	const int top = lua_gettop(L);
	if (LUA_GetGlobal(L, "ucObjCreate") != LUA_TFUNCTION) {
		lua_settop(L, top);
		S_LOG_ERR("Function:%s not defined in configuration file", "ucObjCreate");
		return;
	}
	lua_pushlightuserdata(L, o);
	lua_pushstring(L, mesh);
	LUA_ProtectedCall(L, 2, 0, "ucObjCreate");
	lua_settop(L, top);
}

// The resource record's scene slot when `name` is a loaded scene.
static CScene **FindScene(const char *name)
{
	CRes *rec = name && name[0] ? g_resManager.GetByName(name, false) : nullptr;
	return rec && rec->kind == RES_SCENE && rec->loaded && rec->scene ? &rec->scene : nullptr;
}

static CSceneGroup *FindSceneGroup(const char *name)
{
	CRes *rec = name && name[0] ? g_resManager.GetByName(name, false) : nullptr;
	return rec && rec->kind == RES_SCENEGROUP && rec->sceneGroup ? rec->sceneGroup : nullptr;
}

// Finishes a made object: timer, position copy, ucObjCreate.
static void AfterMade(lua_State *L, CGameObject *o, const GO_create_s &c, char mode, const CGameObject *given,
                      const char *mesh)
{
	if (c.time + c.tick != 0.0f)
		o->TimerSetup(c.time, c.tick, c.count);
	if (mode == 'P') {
		S_ConsolePrintfI("poscopy\n");
		o->base = given->base;
		o->stateA.pos = given->read->pos;
		o->stateB.pos = given->write->pos;
		o->read->pos = given->read->pos;
		o->write->pos = given->write->pos;
	}
	if (o->tableNum != 0 && mode != 'C')
		CallObjCreate(L, o, mesh);
}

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
		pos = D3DXVECTOR3(ArgF(L, 1), ArgF(L, 2), ArgF(L, 3));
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

	GO_create_s c;
	if (mode == 'C') {
		if (!given->active) {
			S_LOG_ERR("change unactive?\n");
			lua_pushlightuserdata(L, given);
			return 1;
		}
		ReadDescription(L, n, given, &c);
		if (c.hasPlace)
			given->base = c.place.m ? *c.place.m : c.place.Matrix();
		StartMotions(given, c);
		given->motion.RecomputeFlags();
		StartColour(given, c);
		if (c.materialGiven && given->itemNumber && given->layerName.Str())
			if (G_CRenderLayer *layer = G_renderLayers.FindByName(given->layerName.Str()))
				layer->SetObjMaterialEx(given->itemNumber, given->materialEx);
		if (c.time + c.tick != 0.0f)
			given->TimerSetup(c.time, c.tick, c.count);
		lua_pushlightuserdata(L, given);
		return 1;
	}

	CGameObject *staged = g_goGroup.NewObject();
	if (!staged) {
		S_LOG_ERR("_GO.Create: no memory for an object\n");
		return 0;
	}
	if (mode == 'A')
		CopyForClone(staged, given);
	ReadDescription(L, n, staged, &c);

	CSceneGroup *group = nullptr;
	if (staged->kind == GO_KIND_SCENE_MESH) {
		// A clone keeps its original's scene and mesh unless the table names others.
		CScene **scene = mode == 'A' && !c.scene[0] ? staged->sceneHandle : FindScene(c.scene);
		if (!scene) {
			S_LOG_ERR("SCENE %s NOT FOUND \n", c.scene);
			g_goGroup.FreeObject(staged);
			return 0;
		}
		staged->sceneHandle = scene;
		if (c.group) {
			group = FindSceneGroup(c.mesh);
			if (!group || !group->scene) {
				S_LOG_ERR("SCENE Group %s NOT FOUND \n", c.mesh);
				g_goGroup.FreeObject(staged);
				return 0;
			}
			// The group's own scene, through its slot (the group's meshes index it).
			staged->sceneHandle = &group->scene;
		}
	} else if (staged->kind == GO_KIND_PARTICLE)
		staged->emitter = -1;

	D3DXMATRIX placement;
	if (c.hasPlace)
		placement = c.place.m ? *c.place.m : c.place.Matrix();
	StartColour(staged, c);
	StartMotions(staged, c);

	uint32_t counter = c.tableNum;
	CGameObject *made = nullptr;
	const int meshes = group ? group->meshIdx.Count() : 1;
	for (int i = 0; i < meshes; i++) {
		char mesh[260];
		CopyStr(mesh, c.mesh, sizeof(mesh));
		CScene *scene = staged->kind == GO_KIND_SCENE_MESH ? staged->Scene() : nullptr;
		if (group) {
			const int idx = group->meshIdx[i];
			if (idx < 0 || idx >= scene->meshes.Count() || !scene->meshes[idx] || scene->meshes[idx]->hidden)
				continue;
			CopyStr(mesh, scene->meshes[idx]->name.Str(), sizeof(mesh));
		}
		if (scene && !(mode == 'A' && !group && !mesh[0])) {
			if (mesh[0]) {
				staged->meshIndex = scene->FindMeshIndex(mesh);
				if (staged->meshIndex < 0) {
					S_LOG_ERR("Sub Mesh Not found %s\n", mesh);
					g_goGroup.FreeObject(staged);
					return 0;
				}
			} else
				staged->meshIndex = 0;
		}
		staged->tableNum = counter++;
		made = g_goGroup.AddObject(mode == 'A', staged, n == 4 ? &pos : nullptr, c.hasPlace ? &placement : nullptr);
		if (made)
			AfterMade(L, made, c, mode, given, mesh);
	}
	g_goGroup.FreeObject(staged);
	if (group || !made)
		return 0;
	lua_pushlightuserdata(L, made);
	return 1;
}

// ---------------------------------------------------------------- single entries

static int luaF_GO_FrameMove(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (o)
		o->FrameMove(ArgF(L, 2), L);
	return 0;
}

static int luaF_GO_GetTableNum(lua_State *L)
{
	CGameObject *o = GO_OBJ(1);
	if (!o)
		return 0;
	lua_pushnumber(L, o->tableNum);
	return 1;
}

static int PushVec(lua_State *L, const D3DXVECTOR3 &v, int n = 3)
{
	lua_pushnumber(L, v.x);
	lua_pushnumber(L, v.y);
	if (n == 3)
		lua_pushnumber(L, v.z);
	return n;
}

static D3DXVECTOR3 ArgVec(lua_State *L, int idx)
{
	return D3DXVECTOR3(ArgF(L, idx), ArgF(L, idx + 1), ArgF(L, idx + 2));
}

static int luaF_GO_SetPos(lua_State *L)
{
	if (CGameObject *o = GO_OBJ(1))
		o->bounds.centre = ArgVec(L, 2);
	return 0;
}

static int luaF_GO_SetPosAll(lua_State *L)
{
	if (CGameObject *o = GO_OBJ(1))
		o->bounds.centre = o->stateA.pos = o->stateB.pos = ArgVec(L, 2);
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
		o->write->pos = ArgVec(L, 2);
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
		o->write->vel = ArgVec(L, 2);
	return 0;
}

static int luaF_GO_SetVelPhiAll(lua_State *L)
{
	if (CGameObject *o = GO_OBJ(1))
		o->stateA.vel = o->stateB.vel = ArgVec(L, 2);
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
	const float mn = ArgF(L, 2), mx = ArgF(L, 3);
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
	v->x = ArgF(L, 3);
	v->y = ArgF(L, 4);
	if (n == 3)
		v->z = ArgF(L, 5);
}

// Base matrix = scaling(s) x R x translation(p), R turning the local z axis onto p's direction.
static void SetDirectionPlacement(CGameObject *o, const GO_place_s &pl)
{
	D3DXMATRIX R;
	D3DXMatrixIdentity(&R);
	const D3DXVECTOR3 &p = pl.p;
	if (p.x != 0 || p.y != 0 || p.z != 0) {
		D3DXVECTOR3 n, a, b;
		D3DXVec3Normalize(&n, &p);
		if (n.z >= 0.9999f || n.z <= -0.9999f) {
			a = D3DXVECTOR3(n.z, 0, -n.x);
			b = D3DXVECTOR3(0, 1, 0);
		} else {
			const D3DXVECTOR3 t(-n.x * n.z, -n.y * n.z, 1 - n.z * n.z);
			D3DXVec3Normalize(&a, &t);
			D3DXVec3Cross(&b, &n, &a);
		}
		R._11 = a.x, R._12 = a.y, R._13 = a.z;
		R._21 = b.x, R._22 = b.y, R._23 = b.z;
		R._31 = n.x, R._32 = n.y, R._33 = n.z;
	}
	D3DXMATRIX S;
	D3DXMatrixScaling(&S, pl.s.x, pl.s.y, pl.s.z);
	D3DXMatrixMultiply(&o->base, &S, &R);
	o->base._41 = p.x;
	o->base._42 = p.y;
	o->base._43 = p.z;
}

static bool ReadPlaceArg(lua_State *L, int idx, GO_place_s *pl)
{
	if (!lua_istable(L, idx))
		return false;
	const int top = lua_gettop(L);
	lua_pushvalue(L, idx);
	LUA_CTableReader r(L, -1, lua_gettop(L));
	ReadPlace(r, pl);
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
		*BoundValue(o, i) = ArgF(L, 3);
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
		D3DXMatrixRotationYawPitchRoll(&o->write->orientation, ArgF(L, 3) * kDeg, ArgF(L, 4) * kDeg, ArgF(L, 5) * kDeg);
		break;
	case 40: SetVecN(L, &o->read->pos, 3); break;
	case 41: SetVecN(L, &o->read->pos, 2); break;
	case 42: SetVecN(L, &o->read->vel, 3); break;
	case 43: SetVecN(L, &o->read->vel, 2); break;
	case 44:
		D3DXMatrixRotationYawPitchRoll(&o->read->orientation, ArgF(L, 3) * kDeg, ArgF(L, 4) * kDeg, ArgF(L, 5) * kDeg);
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
	case 58: {
		void *m = LUA_ArgPtr(L, 3);
		if (GO_IsBlock(m, sizeof(D3DXMATRIX)))
			o->base = *(const D3DXMATRIX *)m;
		else
			S_LOG_ERR("_GO.Set: argument 3 is not a matrix\n");
		break;
	}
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
		o->base._41 = ArgF(L, 3);
		o->base._42 = ArgF(L, 4);
		o->base._43 = ArgF(L, 5);
		break;
	case 61: o->base._41 = ArgF(L, 3); break;
	case 62: o->base._42 = ArgF(L, 3); break;
	case 63: o->base._43 = ArgF(L, 3); break;
	case 64:
		if (ReadPlaceArg(L, 3, &pl))
			SetDirectionPlacement(o, pl);
		break;
	case 80: o->materialEx = (CMeshMaterial *)LUA_ArgPtr(L, 3); break;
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
