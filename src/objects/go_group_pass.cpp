// go_group_pass.cpp: the object group's collision pass: for each check, the pairs of its two
// buckets in the plain loop's order (o1 in bucket A order, o2 in bucket B order), the pair test,
// and the call of the check's script function with uc_obj_coll.
// Game objects. Only pairs whose bounding spheres cannot meet are skipped: a grid over bucket B
// (go_group_grid.h) names the others in bucket order. Scripts may move, change, deactivate and
// create objects from their functions; the copies the pass reads are then read again, and the
// o2 still to come for the current o1 are asked of the grid again from where the pass stands.
#include "objects/go_group.h"

#include "lua/LUA_args.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_state.h"
#include "sys/dbg_console.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static int LowestBit(uint32_t v)
{
	return __builtin_ctz(v);
}

int GO_CObjectGroup::CallCheck(lua_State *L, const char *funct, CGameObject *o1, CGameObject *o2,
                               const D3DXVECTOR3 &cp, const D3DXVECTOR3 &cn)
{
	if (!L)
		return 0;
	const int top = lua_gettop(L);
	if (!lua_checkstack(L, 6))
		return 0;
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	lua_pushstring(L, "uc_obj_coll");
	lua_createtable(L, 0, 12);
	LUA_SetFieldFloat(L, "cp_x", cp.x);
	LUA_SetFieldFloat(L, "cp_y", cp.y);
	LUA_SetFieldFloat(L, "cp_z", cp.z);
	LUA_SetFieldFloat(L, "cn_x", cn.x);
	LUA_SetFieldFloat(L, "cn_y", cn.y);
	LUA_SetFieldFloat(L, "cn_z", cn.z);
	LUA_SetFieldFloat(L, "o1_x", o1->bounds.centre.x);
	LUA_SetFieldFloat(L, "o1_y", o1->bounds.centre.y);
	LUA_SetFieldFloat(L, "o1_z", o1->bounds.centre.z);
	LUA_SetFieldFloat(L, "o2_x", o2->bounds.centre.x);
	LUA_SetFieldFloat(L, "o2_y", o2->bounds.centre.y);
	LUA_SetFieldFloat(L, "o2_z", o2->bounds.centre.z);
	lua_rawset(L, -3);
	lua_settop(L, top);
	double result = 0;
	const LUA_call_e status = LUA_CallNumber(L, funct, &result, [&](lua_State *L) {
		lua_pushnumber(L, o1->tableNum);
		lua_pushnumber(L, o2->tableNum);
		return 2;
	});
	if (status == LUA_CALL_MISSING)
		S_LOG_ERR("ssfunction %s not defined in configuration file", funct);
	else if (status == LUA_CALL_NOT_NUMBER)
		S_LOG_ERR("function %s must return a number", funct);
	return LUA_NumberToInt(result);
}

static GO_flat_s Flat(const CGameObject *o)
{
	GO_flat_s f = {};
	if (!o)
		return f; // inactive: never an o2
	f.centre = o->bounds.centre;
	f.radius = o->bounds.radius;
	f.cat = o->categoryMask;
	f.with = o->collideWith;
	f.active = o->active != 0;
	f.sphere = o->boundKind == 1;
	return f;
}

// The copy of bucket[i] is read again; a sphere that changed leaves its grid cells and makes the
// pass ask the grid again.
void GO_CObjectGroup::Refresh(int bucket, size_t i)
{
	GO_flat_s &f = m_flat[bucket][i];
	const GO_flat_s now = Flat(m_buckets[bucket][i]);
	const bool moved =
	    memcmp(&now.centre, &f.centre, sizeof f.centre) != 0 || memcmp(&now.radius, &f.radius, sizeof f.radius) != 0;
	f = now;
	if (moved) {
		m_grid[bucket].Moved(i);
		m_version++;
	}
}

// A script ran bindings since the copies were read: every copy is read again.
void GO_CObjectGroup::Sync()
{
	if (m_seenEpoch == m_epoch)
		return;
	m_seenEpoch = m_epoch;
	for (int k = 0; k < 62; k++)
		for (size_t i = 0; i < m_buckets[k].size(); i++)
			Refresh(k, i);
}

// Masks both ways, a sphere among the two, and the pair test's own distance rule on the copies
// (the same floats): only such pairs can give a contact.
static inline bool MayMeet(const GO_flat_s &f1, const GO_flat_s &f2)
{
	if (!f2.active || !(f1.cat & f2.with) || !(f1.with & f2.cat) || !(f1.sphere || f2.sphere))
		return false;
	const float dx = f1.centre.x - f2.centre.x, dy = f1.centre.y - f2.centre.y, dz = f1.centre.z - f2.centre.z;
	return f1.radius + f2.radius >= std::sqrt(dx * dx + dy * dy + dz * dz);
}

void GO_CObjectGroup::PairsOf(lua_State *L, const lvl_coll_check_s &check, int a, int b)
{
	std::vector<CGameObject *> &A = m_buckets[a];
	std::vector<CGameObject *> &B = m_buckets[b];
	if (A.empty() || B.empty())
		return;
	if (!m_grid[b].Built())
		m_grid[b].Build(m_flat[b].data(), B.size());
	std::vector<uint32_t> &cand = m_candidates;
	for (size_t i = 0; i < A.size(); i++) {
		// The copy holds the object's active flag: only scripts (the copies are then read again)
		// and the pass itself (which reads its copy again) change it meanwhile.
		if (!m_flat[a][i].active)
			continue;
		CGameObject *o1 = A[i];
		if (a == b)
			m_grid[b].QueryOwn(i, &cand);
		else
			m_grid[b].Query(m_flat[a][i], &cand);
		uint32_t version = m_version;
		for (size_t k = 0; k < cand.size();) {
			const uint32_t j = cand[k++];
			if (!MayMeet(m_flat[a][i], m_flat[b][j]))
				continue;
			// The copy said active; an object never meets itself.
			CGameObject *o2 = B[j];
			D3DXVECTOR3 cp(0, 0, 0), cn(0, 0, 0);
			if (!o2 || o2 == o1 || !GO_CollideTest(o1, o2, &cp, &cn))
				continue;
			// The response moved one or both.
			Refresh(a, i);
			Refresh(b, j);
			if (CallCheck(L, check.funct, o1, o2, cp, cn) != 0) {
				o2->active = 0;
				B[j] = nullptr; // out of this pass; the walks go on by index
				Refresh(b, j);
			}
			Sync();
			if (version != m_version) {
				// Spheres moved: the o2 after j are asked again.
				m_grid[b].Query(m_flat[a][i], &cand);
				k = (size_t)(std::upper_bound(cand.begin(), cand.end(), j) - cand.begin());
				version = m_version;
			}
		}
	}
}

void GO_CObjectGroup::CollisionPass(lua_State *L)
{
	m_inPass = true;
	for (int k = 0; k < 62; k++) {
		m_grid[k].Clear();
		const std::vector<CGameObject *> &v = m_buckets[k];
		m_flat[k].resize(v.size());
		for (size_t i = 0; i < v.size(); i++) {
			if (i + 4 < v.size() && v[i + 4]) {
				// What Flat reads lies between the active flag and the collide-with mask.
				const char *p = (const char *)&v[i + 4]->active;
				for (const char *q = p; q <= (const char *)&v[i + 4]->collideWith; q += 64)
					__builtin_prefetch(q);
			}
			m_flat[k][i] = Flat(v[i]);
		}
	}
	m_seenEpoch = m_epoch;
	for (size_t c = 0; c < m_checks.size(); c++) {
		const uint32_t kind = m_checks[c].kind;
		if (kind == 0)
			continue;
		const int a = LowestBit(kind);
		const uint32_t rest = kind & ~(1u << a);
		PairsOf(L, m_checks[c], a, rest ? LowestBit(rest) : a);
	}
	m_inPass = false;
}
