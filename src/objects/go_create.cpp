// go_create.cpp: game objects made from script description tables: the keys (told apart by
// single characters at fixed positions, some compared in full), clones, changes, scene-group
// creation, and the placement tables.
// Game objects. Table keys are read through LUA_CTableReader; pointers out of the table are
// checked against the handle set.
#include "objects/go_create.h"

#include "gfx/g_matrix.h"
#include "gfx/g_particle.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenegroup.h"
#include "gfx/gs_renderLayer.h"
#include "gfx/res_mngr.h"
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_state.h"
#include "lua/LUA_tableReader.h"
#include "objects/go_group.h"
#include "objects/ud_blocks.h"
#include "sys/dbg_console.h"

#include <cstdio>
#include <cstring>

// Turns a script's description table into game objects. GO_CreateFromTable is the way in: it has
// ReadDescription walk the table, which puts object fields into a staged object and the rest into
// a GO_create_s of that call. Scene and mesh are then looked up, motions started, and the staged
// object serves as the pattern for g_goGroup.AddObject, once or for each visible mesh of a scene
// group. Mode 'C' applies the table to an existing object instead. Placement angles are in
// degrees, and kDeg turns them into radians.
static const float kDeg = 0.017453292f;

// Builds from p, r and s and ignores m; callers test m first and use this only when it is null. An
// angle of 90 becomes about 1.5708 before it reaches G_MatrixWorld.
D3DXMATRIX GO_place_s::Matrix() const
{
	D3DXMATRIX out;
	const D3DXVECTOR3 rad = r * kDeg;
	G_MatrixWorld(&out, &p, &rad, &s);
	return out;
}

// Reads the current value, a table of 'x', 'y', 'z' keys (by first character), into v.
static void ReadXYZ(LUA_CTableReader &r, D3DXVECTOR3 *v)
{
	r.EnterValue();
	while (r.Next(1) > 0) {
		// A component that the table leaves out keeps the value v had. Each pass either reads the
		// value or skips it; a new key has to do the same.
		const char c = LUA_KeyChar(r.keyName, 0);
		if (c == 'x')
			v->x = LUA_NumberToFloat(r.GetNumber());
		else if (c == 'y')
			v->y = LUA_NumberToFloat(r.GetNumber());
		else if (c == 'z')
			v->z = LUA_NumberToFloat(r.GetNumber());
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
		// The limit keeps a longer table from writing past z. Values that are not numbers do not
		// use up a place: {1, "a", 2} sets x = 1 and y = 2 and leaves z alone.
		if (i < 3 && r.valueType == LUA_TNUMBER)
			f[i++] = LUA_NumberToFloat(r.GetNumber());
		else
			r.SkipValue();
	}
	r.LeaveTable(1);
}

void GO_ReadPlace(LUA_CTableReader &r, GO_place_s *pl)
{
	r.EnterValue();
	while (r.Next(1) > 0) {
		switch (LUA_KeyChar(r.keyName, 0)) {
		case 'm': {
			void *m = r.GetUserData();
			// A block that fails the check leaves m null, so the placement falls back to p, r and
			// s. The pointer is borrowed from the script and not copied, so it has to be used
			// while the block lives.
			pl->m = LUA_IsBlock(m, sizeof(D3DXMATRIX), "_GO: the placement's matrix") ? (const D3DXMATRIX *)m : nullptr;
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

// Keys compared in full (without regard to case) inside the groups that single characters pick.
enum
{
	// Below zero because 0 is already a real key, GO_KEY_MODIF_DIR_DEST.
	GO_KEY_NONE = -1,
	GO_KEY_MODIF_DIR_DEST,
	GO_KEY_MODIF_DIR,
	GO_KEY_GROUP_AT_ONCE,
	GO_KEY_WORLD_BOUND_FUNCT,
	GO_KEY_WORLD_BOUND_F,
	GO_KEY_WORLD_BOUND,
	GO_KEY_COLLIDE_WITH,
	GO_KEY_COLLIDE,
	GO_KEY_TICK_CNT,
	GO_KEY_TICK,
	GO_KEY_ACTION_TIMER_TICK,
	GO_KEY_ACTION_TIMER
};
// One list serves the object, collision and timer groups, so each reader handles just the keys of
// its own group and skips the others. "group_at_once" is looked up as a value, not as a key.
static const LUA_option_s s_settingKeys[] = {{"modif_dir_dest", GO_KEY_MODIF_DIR_DEST},
                                             {"modif_dir", GO_KEY_MODIF_DIR},
                                             {"group_at_once", GO_KEY_GROUP_AT_ONCE},
                                             {"world_bound_funct", GO_KEY_WORLD_BOUND_FUNCT},
                                             {"world_bound_f", GO_KEY_WORLD_BOUND_F},
                                             {"world_bound", GO_KEY_WORLD_BOUND},
                                             {"collide_with", GO_KEY_COLLIDE_WITH},
                                             {"collide", GO_KEY_COLLIDE},
                                             {"tick_cnt", GO_KEY_TICK_CNT},
                                             {"tick", GO_KEY_TICK},
                                             {"action_timer_tick", GO_KEY_ACTION_TIMER_TICK},
                                             {"action_timer", GO_KEY_ACTION_TIMER},
                                             {nullptr, 0}};

// What one Create call reads besides the object's own fields. Each call has its own, so a
// Create from ucObjCreate changes nothing of the call that is making a group.
struct GO_create_s
{
	// Each descriptor counts only when its flag is set; StartMotions and StartColour test the
	// flags.
	TCModificatorDesc<D3DXVECTOR3> mpos, mrot, mscale;
	bool hasPos = false, hasRot = false, hasScale = false;
	TCModificatorDesc<D3DXCOLOR> col;
	bool hasCol = false;
	bool hasPlace = false;
	GO_place_s place;
	// The names are copied, so they remain usable after the reader has moved on. For a group, mesh
	// holds the name of the scene group.
	char scene[260] = "";
	char mesh[260] = "";
	bool group = false;
	bool materialGiven = false;
	float time = 0, tick = 0;
	int count = 0;
	// Number of the first object made; further objects of a group count up from it.
	uint32_t tableNum = 0;
};

// A null string becomes an empty one. snprintf cuts and terminates, so a 260-byte buffer holds at
// most 259 characters.
static void CopyStr(char *to, const char *from, size_t cap)
{
	if (!from)
		from = "";
	snprintf(to, cap, "%s", from);
}

// Picks the field by the first three characters of the key, and compares in full only where those
// do not decide: "modif_dir" and "modif_dir_dest" both have 'm' and then 'd' in third place. A key
// that starts like a known one is taken for it, so check new names against these tests.
static void ReadObjectSettings(LUA_CTableReader &r, CGameObject *o, GO_create_s *c)
{
	r.EnterValue();
	while (r.Next(1) > 0) {
		const char *k = r.keyName ? r.keyName : "";
		const char k0 = LUA_KeyChar(k, 0), k1 = LUA_KeyChar(k, 1), k2 = LUA_KeyChar(k, 2);
		if (k0 == 'a')
			o->active = LUA_NumberToInt(r.GetNumber());
		else if (k0 == 'c' && k1 == 'a')
			o->shadow = LUA_NumberToUInt(r.GetNumber());
		else if (k0 == 'c' && k1 == 'o') {
			// "bmesh" holds the bits of "bsphere" and "bbox", and "bmeshfull" contains "bmesh".
			static const LUA_option_s bounds[] = {
			    {"bsphere", 1}, {"bbox", 2}, {"bmesh", 3}, {"bmeshfull", 4}, {nullptr, 0}};
			o->boundKind = LUA_OptionFlagsIn(r.GetString(), bounds);
		} else if (k0 == 'i')
			o->id = LUA_NumberToUInt(r.GetNumber());
		else if (k0 == 'l' && k1 == 'a')
			o->layerName = r.GetString();
		else if (k0 == 'l' && k1 == 'u')
			c->tableNum = LUA_NumberToUInt(r.GetNumber());
		else if (k0 == 'm' && k2 == 'd') {
			switch (r.KeyOption(s_settingKeys, GO_KEY_NONE)) {
			case GO_KEY_MODIF_DIR_DEST: ReadXYZ(r, &o->dirTarget); break;
			case GO_KEY_MODIF_DIR: o->dirMode = LUA_NumberToInt(r.GetNumber()); break;
			default: r.SkipValue();
			}
		} else if (k0 == 'm' && k2 == 's')
			CopyStr(c->scene, r.GetString(), sizeof(c->scene));
		else if (k0 == 'm' && k2 == 't') {
			// A pointer that is not a live material is refused; the object keeps the one it had.
			void *m = r.GetUserData();
			if (LUA_IsHandle(m, LUA_HANDLE_MATERIAL, "_GO.Create: the material")) {
				o->materialEx = (CMeshMaterial *)m;
				// Mode 'C' needs to know that a material came from this table, so that it can pass
				// it on to the render layer.
				c->materialGiven = true;
			}
		} else if (k0 == 'm' && k2 == 'v') {
			static const LUA_option_s flags[] = {{"an", GO_FLAG_ANIMATION}, {"ph", GO_FLAG_PHYSICS}, {nullptr, 0}};
			o->flags = (uint32_t)LUA_OptionFlagsIn(r.GetString(), flags);
		} else if (k0 == 'p') {
			// Only a pointer that the object group knows is stored; otherwise the object keeps the
			// parent it had.
			void *p = r.GetUserData();
			if (g_goGroup.IsObject(p))
				o->parent = (CGameObject *)p;
			else
				S_LOG_ERR("_GO.Create: the parent is not an object\n");
		} else if (k0 == 's')
			CopyStr(c->mesh, r.GetString(), sizeof(c->mesh));
		else if (k0 == 't') {
			// A value starting with 's' means a scene mesh without further comparison.
			// "group_at_once" is a scene mesh as well, but has the mesh name looked up as a scene
			// group. An unknown word keeps the current kind, since that is the fallback passed in.
			const char *s = r.GetString();
			if (s && s[0] == 's')
				o->kind = GO_KIND_SCENE_MESH;
			else if (s) {
				static const LUA_option_s kinds[] = {{"scene_mesh", 7}, {"mesh_whole", 2}, {"particle", 6},
				                                     {"mesh_raw", 1},   {"text", 3},       {"plane", 5},
				                                     {"none", 0},       {nullptr, 0}};
				if (LUA_FindOption(s, s_settingKeys, GO_KEY_NONE) == GO_KEY_GROUP_AT_ONCE) {
					o->kind = GO_KIND_SCENE_MESH;
					c->group = true;
				} else
					o->kind = LUA_FindOption(s, kinds, o->kind);
			}
		} else if (k0 == 'w') {
			switch (r.KeyOption(s_settingKeys, GO_KEY_NONE)) {
			case GO_KEY_WORLD_BOUND_FUNCT: o->worldBoundFunc = r.GetString(); break;
			case GO_KEY_WORLD_BOUND_F: o->worldBoundMode = LUA_NumberToInt(r.GetNumber()); break;
			case GO_KEY_WORLD_BOUND: {
				void *b = r.GetUserData();
				// Unlike a refused material or parent, a refused block clears the field. An
				// accepted one is kept by pointer, so the script's block has to outlive its use by
				// the object.
				if (b && LUA_IsBlock(b, UD_BOUND_FLOATS * sizeof(float), "_GO.Create: world_bound"))
					o->worldBound = (G_CCollGeom *)b;
				else {
					o->worldBound = nullptr;
					S_LOG_ERR("_GO.Create: world_bound is not a bounding block\n");
				}
				break;
			}
			default: r.SkipValue();
			}
		} else
			r.SkipValue();
	}
	r.LeaveTable(1);
}

// Top-level keys are told apart by the first character and, where several share it, by those at
// positions 6, 7 or 10. Fields the table does not name keep what the object had, which is what
// makes clones and changes work.
static void ReadDescription(lua_State *L, int idx, CGameObject *o, GO_create_s *c)
{
	LUA_CTableReader r(L, idx, lua_gettop(L));
	r.EnterTable();
	while (r.Next(1) > 0) {
		const char *k = r.keyName ? r.keyName : "";
		const char k0 = LUA_KeyChar(k, 0);
		// Keys that need a table check this, so a value of another type falls through to a later
		// test or is skipped.
		const bool table = r.valueType == LUA_TTABLE;
		if (k0 == 'o' && table)
			ReadObjectSettings(r, o, c);
		else if (k0 == 'p' && table) {
			// The key alone makes the object a particle: kind, category, flags and collision keys
			// are overwritten, whatever was read before.
			o->kind = GO_KIND_PARTICLE;
			o->categoryMask = 8;
			o->flags = GO_FLAG_PHYSICS;
			o->collideKey = o->collideWith = 0;
			r.EnterValue();
			while (r.Next(1) > 0) {
				switch (LUA_KeyChar(r.keyName, 0)) {
				case 'p': ReadThree(r, &o->emitterPos); break;
				case 'r': ReadThree(r, &o->emitterRot); break;
				case 's': {
					// Only a live particle description is taken (the emitter reads it).
					void *d = r.GetUserData();
					if (LUA_IsHandle(d, LUA_HANDLE_PARTICLE, "_GO.Create: the particle description"))
						o->particleDesc = (const G_particle_desc_s *)d;
					break;
				}
				default: r.SkipValue();
				}
			}
			r.LeaveTable(1);
		} else if (k0 == 'c' && LUA_KeyChar(k, 6) == 'i' && table) {
			if (G_ParticleDescFromObjectA(r, "colmodi", &c->col))
				c->hasCol = true;
			else
				r.SkipValue();
		} else if (k0 == 'c' && strchr("bena", LUA_KeyChar(k, 7)) && LUA_KeyChar(k, 7)) {
			// Any nonzero number is stored as 1.
			const uint8_t v = LUA_NumberToInt(r.GetNumber()) != 0;
			switch (LUA_KeyChar(k, 7)) {
			case 'b': o->colour.b = v; break;
			case 'e': o->colour.e = v; break;
			case 'n': o->colour.n = v; break;
			default: o->colour.a = v;
			}
		} else if (k0 == 'g' && table) {
			r.EnterValue();
			while (r.Next(1) > 0) {
				const char *g = r.keyName ? r.keyName : "";
				const int key = r.KeyOption(s_settingKeys, GO_KEY_NONE);
				if (key == GO_KEY_COLLIDE_WITH)
					o->collideWith = LUA_NumberToUInt(r.GetNumber());
				else if (key == GO_KEY_COLLIDE)
					o->collideKey = LUA_NumberToUInt(r.GetNumber());
				else if (LUA_KeyChar(g, 0) == 'f')
					o->frameFunc = r.GetString();
				else if (LUA_KeyChar(g, 0) == 'o')
					o->categoryMask = LUA_NumberToUInt(r.GetNumber());
				else
					r.SkipValue();
			}
			r.LeaveTable(1);
		} else if (k0 == 'm' && LUA_KeyChar(k, 6) == 'd')
			o->removeOnMotionsEnd = LUA_NumberToInt(r.GetNumber());
		else if (k0 == 'm' && LUA_KeyChar(k, 6) == 'e' && table) {
			c->hasPlace = true;
			GO_ReadPlace(r, &c->place);
		} else if (k0 == 'm' && LUA_KeyChar(k, 6) == 'p' && table) {
			// Character 10 tells which motion the key describes: 'p' position, 'r' rotation, 's'
			// scale. The flags are or-ed in, so several such keys in one table add up.
			const char w = LUA_KeyChar(k, 10);
			if (G_ParticleDescFromObjectB(r, &c->mpos, &c->mrot, &c->mscale)) {
				c->hasPos |= w == 'p';
				c->hasRot |= w == 'r';
				c->hasScale |= w == 's';
			} else
				r.SkipValue();
		} else if (k0 == 't' && table) {
			r.EnterValue();
			while (r.Next(1) > 0) {
				// The third character picks the group: "tick" and "tick_cnt" both have 'c' there,
				// "action_timer" and "action_timer_tick" both have 't', and the full comparison
				// then separates each pair.
				const char t2 = LUA_KeyChar(r.keyName, 2);
				const int key = r.KeyOption(s_settingKeys, GO_KEY_NONE);
				if (t2 == 'c') {
					if (key == GO_KEY_TICK_CNT)
						c->count = LUA_NumberToInt(r.GetNumber());
					else if (key == GO_KEY_TICK)
						c->tick = LUA_NumberToFloat(r.GetNumber());
					else
						r.SkipValue();
				} else if (t2 == 'm')
					c->time = LUA_NumberToFloat(r.GetNumber());
				else if (t2 == 's')
					o->removeOnTimer = LUA_NumberToInt(r.GetNumber());
				else if (t2 == 't') {
					if (key == GO_KEY_ACTION_TIMER_TICK)
						o->tickFunc = r.GetString();
					else if (key == GO_KEY_ACTION_TIMER)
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
	// These have to point into the clone's own states; the source's pointers would make it read
	// and write the original. The same one of A and B is chosen for reading as in the source.
	to->read = src->read == &src->stateB ? &to->stateB : &to->stateA;
	to->write = to->read == &to->stateA ? &to->stateB : &to->stateA;
	// Fields are copied one by one from here, so a new field that is not in GO_object_head_s has
	// to be added by hand or clones will lack it.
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
	// Number, layer item and emitter belong to the original alone, so the clone starts without
	// them.
	to->tableNum = 0;
	to->itemNumber = 0;
	to->emitter = -1;
}

// Motions without a descriptor are left alone, so a clone or a changed object keeps those it had.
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
	// The height is restored on both ways out, since LUA_GetGlobal leaves a value on the stack
	// even when it is not a function.
	const int top = lua_gettop(L);
	if (LUA_GetGlobal(L, "ucObjCreate") != LUA_TFUNCTION) {
		lua_settop(L, top);
		S_LOG_ERR("Function:%s not defined in configuration file", "ucObjCreate");
		return;
	}
	// The script function gets the object's pointer and the mesh name and returns nothing. It may
	// call Create again, so no state may be shared between calls.
	lua_pushlightuserdata(L, o);
	lua_pushstring(L, mesh);
	LUA_ProtectedCall(L, 2, 0, "ucObjCreate");
	lua_settop(L, top);
}

// The resource record's scene slot when `name` is a loaded scene.
static CScene **FindScene(const char *name)
{
	CRes *rec = name && name[0] ? g_resManager.GetByName(name, false) : nullptr;
	// Returns the address of the record's slot and not the scene itself, so an object holding it
	// reads whatever scene the record holds at that time.
	return rec && rec->kind == RES_SCENE && rec->loaded && rec->scene ? &rec->scene : nullptr;
}

// Does not look at the group's scene pointer; the caller has to test that.
static CSceneGroup *FindSceneGroup(const char *name)
{
	CRes *rec = name && name[0] ? g_resManager.GetByName(name, false) : nullptr;
	return rec && rec->kind == RES_SCENEGROUP && rec->sceneGroup ? rec->sceneGroup : nullptr;
}

// Finishes a made object: timer, position copy, ucObjCreate.
static void AfterMade(lua_State *L, CGameObject *o, const GO_create_s &c, char mode, const CGameObject *given,
                      const char *mesh)
{
	// Either a duration or a tick is enough to set the timer: time 0 with tick 0.5 does.
	if (c.time + c.tick != 0.0f)
		o->TimerSetup(c.time, c.tick, c.count);
	// Mode 'P' takes the base matrix and both positions from given. The last two lines copy by
	// role, read to read and write to write, because the two objects may use A and B the other way
	// round.
	if (mode == 'P') {
		S_ConsolePrintfI("poscopy\n");
		o->base = given->base;
		o->stateA.pos = given->read->pos;
		o->stateB.pos = given->write->pos;
		o->read->pos = given->read->pos;
		o->write->pos = given->write->pos;
	}
	// Objects without a table number are not announced to the script.
	if (o->tableNum != 0 && mode != 'C')
		CallObjCreate(L, o, mesh);
}

// Sets a base matrix that stands at p with its z axis pointing from the origin through p. Only p
// and s of the placement are used. For p = (0, 3, 4), n is (0, 0.6, 0.8), a is (0, -0.8, 0.6) and
// b is (1, 0, 0).
void GO_SetDirectionPlacement(CGameObject *o, const GO_place_s &pl)
{
	D3DXMATRIX R;
	D3DXMatrixIdentity(&R);
	const D3DXVECTOR3 &p = pl.p;
	// A zero position has no direction to normalise, so the rotation stays identity.
	if (p.x != 0 || p.y != 0 || p.z != 0) {
		D3DXVECTOR3 n, a, b;
		D3DXVec3Normalize(&n, &p);
		// Near the z axis the vector t below shrinks to almost nothing and cannot be normalised,
		// so fixed axes are used: n = (0, 0, 1) gives a = (1, 0, 0).
		if (n.z >= 0.9999f || n.z <= -0.9999f) {
			a = D3DXVECTOR3(n.z, 0, -n.x);
			b = D3DXVECTOR3(0, 1, 0);
		} else {
			// This is the world z axis with its part along n removed, hence at right angles to n.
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
	// Scale comes first, so it acts along the object's own axes. The position is written
	// afterwards and is not scaled.
	D3DXMatrixMultiply(&o->base, &S, &R);
	o->base._41 = p.x;
	o->base._42 = p.y;
	o->base._43 = p.z;
}

// Mode 'A' clones given, 'C' changes it and 'P' makes an object at its position; these three read
// through given, which must not be null. Returns the object, or null on failure. A group also
// returns null, although its objects were made; scripts learn of them through ucObjCreate.
CGameObject *GO_CreateFromTable(lua_State *L, int idx, char mode, CGameObject *given, const D3DXVECTOR3 *pos)
{
	GO_create_s c;
	if (mode == 'C') {
		if (!given->active) {
			S_LOG_ERR("change unactive?\n");
			return given;
		}
		ReadDescription(L, idx, given, &c);
		// A given matrix wins over p, r and s; its values are copied, so the script's block is not
		// needed afterwards.
		if (c.hasPlace)
			given->base = c.place.m ? *c.place.m : c.place.Matrix();
		StartMotions(given, c);
		given->motion.RecomputeFlags();
		StartColour(given, c);
		// The layer is told as well as the object, but only when this table named a material and
		// the object has an item number and a layer name.
		if (c.materialGiven && given->itemNumber && given->layerName.Str())
			if (G_CRenderLayer *layer = G_renderLayers.FindByName(given->layerName.Str()))
				layer->SetObjMaterialEx(given->itemNumber, given->materialEx);
		// Without timer values the object's running timer is left as it is.
		if (c.time + c.tick != 0.0f)
			given->TimerSetup(c.time, c.tick, c.count);
		return given;
	}

	CGameObject *staged = g_goGroup.NewObject();
	if (!staged) {
		S_LOG_ERR("_GO.Create: no memory for an object\n");
		return nullptr;
	}
	// The original is copied before the table is read, so the table's values win.
	if (mode == 'A')
		CopyForClone(staged, given);
	ReadDescription(L, idx, staged, &c);

	CSceneGroup *group = nullptr;
	if (staged->kind == GO_KIND_SCENE_MESH) {
		// A clone keeps its original's scene and mesh unless the table names others.
		CScene **scene = mode == 'A' && !c.scene[0] ? staged->sceneHandle : FindScene(c.scene);
		if (!scene) {
			S_LOG_ERR("SCENE %s NOT FOUND \n", c.scene);
			g_goGroup.FreeObject(staged);
			return nullptr;
		}
		staged->sceneHandle = scene;
		if (c.group) {
			group = FindSceneGroup(c.mesh);
			if (!group || !group->scene) {
				S_LOG_ERR("SCENE Group %s NOT FOUND \n", c.mesh);
				g_goGroup.FreeObject(staged);
				return nullptr;
			}
			// The group's own scene, through its slot (the group's meshes index it).
			staged->sceneHandle = &group->scene;
		}
	} else if (staged->kind == GO_KIND_PARTICLE)
		staged->emitter = -1;

	D3DXMATRIX placement;
	// Filled only when the table has a placement; otherwise AddObject gets null and this matrix is
	// not read.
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
			// Skipped meshes use up no number: with number 10 and three meshes of which the second
			// is hidden, the objects get 10 and 11.
			if (idx < 0 || idx >= scene->meshes.Count() || !scene->meshes[idx] || scene->meshes[idx]->hidden)
				continue;
			CopyStr(mesh, scene->meshes[idx]->name.Str(), sizeof(mesh));
		}
		// A single clone without a mesh name keeps the index copied from its original. In the
		// other cases a name is looked up, and no name means mesh 0.
		if (scene && !(mode == 'A' && !group && !mesh[0])) {
			if (mesh[0]) {
				staged->meshIndex = scene->FindMeshIndex(mesh);
				if (staged->meshIndex < 0) {
					S_LOG_ERR("Sub Mesh Not found %s\n", mesh);
					g_goGroup.FreeObject(staged);
					return nullptr;
				}
			} else
				staged->meshIndex = 0;
		}
		staged->tableNum = counter++;
		made = g_goGroup.AddObject(mode == 'A', staged, pos, c.hasPlace ? &placement : nullptr);
		if (made)
			AfterMade(L, made, c, mode, given, mesh);
	}
	// The staged object was only the pattern, so it is freed here even on success, as on each
	// earlier failure.
	g_goGroup.FreeObject(staged);
	return group ? nullptr : made;
}

