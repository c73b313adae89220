// go_group.cpp: the object group: free and active lists, fixed steps and the shell's shutdown
// calls (the collision pass is in go_group_pass.cpp).
// Game objects. The lists are index-walked vectors: a walk keeps its own position, a removal
// during a walk leaves a hole that the end of the outermost walk closes, and appended objects are
// reached by the walks still running (as with a linked list).
#include "objects/go_group.h"


#include "gfx/g_particle.h"
#include "gfx/res_mngr.h"
#include "input/inp_main.h"
#include "lua/LUA_args.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_state.h"
#include "sys/dbg_console.h"

#include <cmath>
#include <cstring>
#include <new>

// Owns the game objects, recycles them between a free and an active list, and moves the active
// ones. FrameStep splits the frame time and calls FrameMove, which in a fixed step moves the keyed
// objects, sorts them into buckets, runs the collision pass and then swaps their states. Walks
// count themselves in m_walk; while it is above zero, removals leave null holes or are deferred,
// and EndWalk completes them when the count returns to zero. m_activeSet mirrors the active list,
// so membership can be tested without reading the object.
GO_CObjectGroup g_goGroup;

// The constant exists only for its initialiser, which installs the hook during static
// initialisation; g_goGroup is defined above it in the same file and so is constructed first.
static const bool forgetHooked = (g_resForgetSceneHook = [](CScene **h) { g_goGroup.ForgetSceneHandle(h); }, true);

void GO_CObjectGroup::ForgetSceneHandle(CScene **handle)
{
	for (std::vector<CGameObject *> *list : {&m_active, &m_free})
		for (CGameObject *o : *list)
			if (o && o->sceneHandle == handle)
				o->sceneHandle = nullptr;
}

void GO_CObjectGroup::ForgetBlock(const void *block)
{
	for (std::vector<CGameObject *> *list : {&m_active, &m_free})
		for (CGameObject *o : *list)
			if (o && o->worldBound == block)
				o->worldBound = nullptr;
}

static int LowestBit(uint32_t v)
{
	return __builtin_ctz(v);
}

// Objects are large and scattered in memory, and a step reads most of each: a walk asks for the
// object a few places ahead while it works on this one.
static inline void Ahead(const std::vector<CGameObject *> &v, size_t i)
{
	if (i + 3 < v.size() && v[i + 3]) {
		const char *p = (const char *)v[i + 3];
		for (size_t k = 0; k < sizeof(CGameObject); k += 64)
			__builtin_prefetch(p + k);
	}
}

void (*g_goMessagePump)(int clearKeyQueue) = nullptr;

static void ShellPump(int clearKeyQueue)
{
	if (g_goMessagePump)
		g_goMessagePump(clearKeyQueue);
}

GO_CObjectGroup::GO_CObjectGroup() : pump(ShellPump) {}

GO_CObjectGroup::~GO_CObjectGroup()
{
	ClearAll();
}

CGameObject *GO_CObjectGroup::NewObject()
{
	CGameObject *o;
	// Released objects join at the back and are taken from the front, so the one freed longest ago
	// is reused first.
	if (!m_free.empty()) {
		o = m_free.front();
		m_free.erase(m_free.begin());
	} else {
		o = new (std::nothrow) CGameObject;
		if (!o)
			return nullptr;
	}
	o->Reset();
	return o;
}

CGameObject *GO_CObjectGroup::AddObject(bool clone, const CGameObject *staged, const D3DXVECTOR3 *pos,
                                        const D3DXMATRIX *base)
{
	CGameObject *o = NewObject();
	if (!o)
		return nullptr;
	if (o->Setup(clone, staged, pos, base) != 0) {
		o->Release();
		m_free.push_back(o);
		return nullptr;
	}
	m_active.push_back(o);
	m_activeSet.insert(o);
	return o;
}

bool GO_CObjectGroup::FreeObject(CGameObject *o)
{
	if (!o)
		return false;
	o->Release();
	m_free.push_back(o);
	return true;
}

void GO_CObjectGroup::Unlink(CGameObject *o)
{
	if (!m_activeSet.erase(o))
		return;
	for (size_t i = 0; i < m_active.size(); i++)
		if (m_active[i] == o) {
			if (m_walk > 0)
				m_active[i] = nullptr;
			else
				m_active.erase(m_active.begin() + (long)i);
			return;
		}
}

void GO_CObjectGroup::Remove(CGameObject *o)
{
	// The set lookup makes a second Remove of the same object do nothing; otherwise it would stand
	// on the free list twice and be handed out as two objects.
	if (!m_activeSet.count(o))
		return;
	o->Release();
	m_free.push_back(o);
	Unlink(o);
}

void GO_CObjectGroup::Defer(CGameObject *o)
{
	// The object stays on the active list and in its set until EndWalk, so IsObject still finds
	// it; the saved generation lets EndWalk notice that the pointer was reused meanwhile.
	o->active = 0;
	m_deferred.push_back({o, o->generation});
	m_deferredSet.insert(o);
}

void GO_CObjectGroup::ClearParentLinks(const std::unordered_set<CGameObject *> &gone)
{
	if (gone.empty())
		return;
	for (CGameObject *o : m_active)
		if (o && o->parent && gone.count(o->parent))
			o->parent = nullptr;
}

void GO_CObjectGroup::EndWalk()
{
	std::vector<deferred_s> list;
	list.swap(m_deferred);
	m_deferredSet.clear();
	std::unordered_set<CGameObject *> gone;
	for (const deferred_s &d : list)
		if (d.o->generation == d.generation && m_activeSet.count(d.o)) {
			Remove(d.o);
			gone.insert(d.o);
		}
	ClearParentLinks(gone);
	// Compacts in place and keeps the order: A, hole, B becomes A, B with k = 2.
	size_t k = 0;
	for (size_t i = 0; i < m_active.size(); i++)
		if (m_active[i])
			m_active[k++] = m_active[i];
	m_active.resize(k);
	if (m_checksWaiting) {
		m_checks.swap(m_nextChecks);
		m_nextChecks.clear();
		m_checksWaiting = false;
	}
}

void GO_CObjectGroup::DestroyAll()
{
	if (m_walk > 0) {
		for (CGameObject *o : m_active)
			if (o)
				Defer(o);
		return;
	}
	for (CGameObject *o : m_active) {
		o->Release();
		m_free.push_back(o);
	}
	m_active.clear();
	m_activeSet.clear();
}

void GO_CObjectGroup::ClearAll()
{
	for (CGameObject *o : m_active)
		delete o;
	for (CGameObject *o : m_free)
		delete o;
	m_active.clear();
	m_activeSet.clear();
	m_free.clear();
	m_deferred.clear();
	m_deferredSet.clear();
	for (auto &b : m_buckets)
		b.clear();
}

void GO_CObjectGroup::SwapAll()
{
	for (CGameObject *o : m_active)
		if (o)
			o->SwapPhysicState();
}

std::vector<CGameObject *> GO_CObjectGroup::Active() const
{
	std::vector<CGameObject *> v;
	for (CGameObject *o : m_active)
		if (o)
			v.push_back(o);
	return v;
}

void GO_CObjectGroup::CalcObjectsBBox(uint32_t id, float *block)
{
	G_CCollGeom *b = (G_CCollGeom *)block;
	bool first = true;
	for (CGameObject *o : m_active) {
		// Only the high halves are compared: for id 0x00030001 an object with id 0x00030007 counts
		// and one with 0x00040001 does not. With no match the corners stay as the caller left
		// them.
		if (!o || (id != 0 && (o->id >> 16) != (id >> 16)))
			continue;
		if (first) {
			b->bmin = o->bounds.bmin;
			b->bmax = o->bounds.bmax;
			first = false;
			continue;
		}
		D3DXVec3Minimize(&b->bmin, &b->bmin, &o->bounds.bmin);
		D3DXVec3Maximize(&b->bmax, &b->bmax, &o->bounds.bmax);
	}
	b->extent = b->bmax - b->bmin;
	b->centre = b->bmin + b->extent * 0.5f;
}

int GO_CObjectGroup::RemoveObjId(uint32_t id)
{
	int n = 0;
	if (m_walk > 0) {
		for (CGameObject *o : m_active)
			if (o && o->id == id) {
				Defer(o);
				n++;
			}
		return n;
	}
	std::unordered_set<CGameObject *> gone;
	// The index stays put after an erase because the next object has moved into its place.
	for (size_t i = 0; i < m_active.size();) {
		CGameObject *o = m_active[i];
		if (o->id == id) {
			o->active = 0;
			o->Release();
			m_free.push_back(o);
			m_activeSet.erase(o);
			m_active.erase(m_active.begin() + (long)i);
			gone.insert(o);
			n++;
		} else
			i++;
	}
	// The children stay but must never follow a reused object.
	ClearParentLinks(gone);
	return n;
}

void GO_CObjectGroup::RemoveChildren(CGameObject *parent)
{
	std::unordered_set<CGameObject *> seen;
	seen.insert(parent);
	RemoveChildrenOf(parent, seen);
}

void GO_CObjectGroup::RemoveChildrenOf(CGameObject *parent, std::unordered_set<CGameObject *> &seen)
{
	if (parent->parent == parent)
		return;
	// Counting as a walk makes each Remove leave a hole, so the positions held by this loop and by
	// the outer recursion levels stay valid.
	m_walk++;
	for (size_t i = 0; i < m_active.size(); i++) {
		CGameObject *o = m_active[i];
		// Each object is entered once, so a parent cycle made by a script ends.
		if (!o || o->parent != parent || !seen.insert(o).second)
			continue;
		RemoveChildrenOf(o, seen);
		G_CParticleEmitter *em = o->kind == GO_KIND_PARTICLE ? g_particlePool.Get(o->emitter) : nullptr;
		// An emitter object that passes this test stays on the active list: its time is put past
		// its lifetime, and its parent link is cut so that it no longer refers to the parent.
		if (em && (float)em->budget + em->lifetime > 0.0f) {
			em->time = em->lifetime + 1.0f;
			o->parent = nullptr;
		} else
			Remove(o);
	}
	if (--m_walk == 0)
		EndWalk();
}

void GO_CObjectGroup::FrameMove(float dt, bool fixedStep, bool skipKeyed, lua_State *L)
{
	m_walk++;
	if (skipKeyed || !fixedStep) {
		for (size_t i = 0; i < m_active.size(); i++) {
			Ahead(m_active, i);
			CGameObject *o = m_active[i];
			if (!o || (skipKeyed && o->collideKey) || (!m_deferredSet.empty() && m_deferredSet.count(o)))
				continue;
			if (o->FrameMove(dt, L) == GO_REMOVE) {
				RemoveChildren(o);
				Remove(o);
			} else
				o->SwapPhysicState();
		}
	} else {
		for (int b = 0; b < 62; b++)
			m_buckets[b].clear();
		std::vector<deferred_s> &moved = m_moved;
		moved.clear();
		for (size_t i = 0; i < m_active.size(); i++) {
			Ahead(m_active, i);
			CGameObject *o = m_active[i];
			if (!o || !o->collideKey || (!m_deferredSet.empty() && m_deferredSet.count(o)))
				continue;
			if (o->FrameMove(dt, L) == GO_REMOVE) {
				RemoveChildren(o);
				Remove(o);
				continue;
			}
			// The lowest set bit picks the bucket: key 12 (binary 1100) goes to bucket 2. Keys of
			// 0 were skipped above, as the trailing-zero count is undefined for them.
			m_buckets[LowestBit(o->collideKey)].push_back(o);
			moved.push_back({o, o->generation});
		}
		if (passOverride)
			passOverride(this, L);
		else
			CollisionPass(L);
		// States are swapped only after the collision pass; a changed generation means the pointer
		// no longer stands for the object that moved, so it is left alone.
		for (size_t i = 0; i < moved.size(); i++) {
			if (i + 4 < moved.size()) {
				__builtin_prefetch(moved[i + 4].o);
				__builtin_prefetch(&moved[i + 4].o->read);
				__builtin_prefetch(&moved[i + 4].o->generation);
			}
			const deferred_s &m = moved[i];
			if (m.o->generation == m.generation)
				m.o->SwapPhysicState();
		}
	}
	if (--m_walk == 0)
		EndWalk();
}

void GO_CObjectGroup::FrameStep(int mode, float dt, lua_State *L)
{
	if (m_inFrame) {
		S_LOG_ERR("_GoL.FrameMove called while the object frame runs: refused\n");
		return;
	}
	m_inFrame = true;
	if (mode == 0)
		FrameMove(dt, false, false, L);
	else {
		FrameMove(dt, false, true, L);
		float rest = dt - 0.01f;
		// The message steps between the fixed steps keep the input for the next frame update.
		APP_InputStepsBegin();
		while (rest > 0.0f) {
			FrameMove(0.01f, true, false, L);
			if (pump)
				pump(0);
			rest -= 0.01f;
		}
		APP_InputStepsEnd();
		// The loop runs until rest is used up, and this recovers the part not yet stepped: dt
		// 0.035 starts with rest 0.025, three fixed steps bring it to -0.005, and the last step is
		// 0.005.
		const float last = rest + 0.01f;
		if (last > 0.0f)
			FrameMove(last, true, false, L);
	}
	m_inFrame = false;
}

void GO_CObjectGroup::SetChecks(const std::vector<lvl_coll_check_s> &checks)
{
	// A running walk may be reading m_checks, so the new list waits for EndWalk; a second call
	// before then replaces the waiting one.
	if (m_inPass || m_walk > 0) {
		m_nextChecks = checks;
		m_checksWaiting = true;
		return;
	}
	m_checks = checks;
}

void GO_GroupClear()
{
	g_goGroup.ClearAll();
}

void GO_GroupDestroyAll()
{
	g_goGroup.ClearAll();
}
