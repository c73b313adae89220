// go_group.h: GO_CObjectGroup, the one object group: it owns every game object, hands objects out
// and recycles them, moves them once per frame or in fixed steps of 0.01 s, and runs the collision
// passes that report contacts to script functions. Also the shell's shutdown calls.
// Game objects. Main thread only. Script functions the group calls (per-frame, world-bound,
// timer, tick and collision functions) may create objects and deactivate, remove or destroy
// them: each walk keeps its own position, removals asked for during a walk take effect at once
// as deactivation and are completed when the group's step ends. The collision pass calls the
// same pairs in the same order as a plain loop over its buckets would, but reads only the pairs
// whose bounding spheres may meet (go_group_grid.h).
#pragma once

#include "objects/go_group_grid.h"
#include "objects/go_group_set.h"
#include "objects/go_object.h"

#include <lua.hpp>

#include <cstdint>
#include <unordered_set>
#include <vector>

// One collision check: a kind naming one or two collide-key bits and a global script function.
struct lvl_coll_check_s
{
	uint32_t kind;
	char funct[64];
};

class GO_CObjectGroup
{
  public:
	GO_CObjectGroup();
	~GO_CObjectGroup();

	// The first free object or a new one, Reset. Null when no memory is left.
	CGameObject *NewObject();
	// NewObject then Setup from `staged`: the object appended to the active list, or null (the
	// object goes back to the free list).
	CGameObject *AddObject(bool clone, const CGameObject *staged, const D3DXVECTOR3 *pos, const D3DXMATRIX *base);
	// Releases `o` (not on the active list: a staged object) to the free list; false for null.
	bool FreeObject(CGameObject *o);
	// Every active object released to the free list (deferred to the step's end during a walk).
	void DestroyAll();
	// Deletes every object (shutdown).
	void ClearAll();
	void SwapAll();
	// Box over the objects whose id has the high 16 bits of `id` (all for 0) into a bounding
	// block (37 floats; the radius is not written).
	void CalcObjectsBBox(uint32_t id, float *block);
	// One pass of the group (see go_group.cpp); script functions are called in L.
	void FrameMove(float dt, bool fixedStep, bool skipKeyed, lua_State *L);
	// The frame: mode 0 one pass; otherwise unkeyed objects once, keyed ones in fixed steps of
	// 0.01 s with the message pump after each step but the last. A nested call is refused.
	void FrameStep(int mode, float dt, lua_State *L);
	// Removes the children of `parent` (particles with emitters running are detached instead).
	void RemoveChildren(CGameObject *parent);
	// Removes every active object with exactly this id; their children lose the parent link.
	// The number removed (or deactivated, during a walk).
	int RemoveObjId(uint32_t id);
	// Replaces the check list (applies from the next collision pass when called from one).
	void SetChecks(const std::vector<lvl_coll_check_s> &checks);
	const std::vector<lvl_coll_check_s> &Checks() const { return m_checks; }

	// True while `p` is an object of the active list.
	bool IsObject(const void *p) const { return m_activeSet.count(p) != 0; }
	int ActiveCount() const { return (int)m_activeSet.size(); }
	int FreeCount() const { return (int)m_free.size(); }
	// The active objects in list order (for tests and tools).
	std::vector<CGameObject *> Active() const;

	// Objects drawing from the scene pointer at `handle` (a removed scene or scene-group record)
	// let go of it: they keep moving and draw nothing.
	void ForgetSceneHandle(CScene **handle);
	// Objects whose world bound is `block` (its memory is going) lose it: they move on unbounded.
	void ForgetBlock(const void *block);

	// Scripts changed objects (bindings call this): the pass reads its copies of the bounds again.
	void Touched() { m_epoch++; }

	// Bucket b of the fixed step that runs (the keyed objects whose key has b as its lowest bit,
	// in list order; null where the pass took an o2 out). For tests and tools.
	std::vector<CGameObject *> &Bucket(int b) { return m_buckets[b]; }
	// Sets uc_obj_coll for the pair and calls the check's function with the two table numbers:
	// its number result (0 when missing or not a number, both logged).
	int CallCheck(lua_State *L, const char *funct, CGameObject *o1, CGameObject *o2, const D3DXVECTOR3 &cp,
	              const D3DXVECTOR3 &cn);

	// The message pump between fixed steps (by default the shell's, g_goMessagePump).
	void (*pump)(int clearKeyQueue);
	// A collision pass to run in place of the group's own (null: the group's). Tests run a plain
	// loop over the buckets here to compare.
	void (*passOverride)(GO_CObjectGroup *group, lua_State *L) = nullptr;

  private:
	void Remove(CGameObject *o);   // release, free list, unlink (once)
	void Unlink(CGameObject *o);   // off the active list (a hole while a walk runs)
	void Defer(CGameObject *o);    // deactivate now, remove when the step ends
	void EndWalk();                // the outermost walk ended: deferred removals, holes closed
	void RemoveChildrenOf(CGameObject *parent, std::unordered_set<CGameObject *> &seen);
	void ClearParentLinks(const std::unordered_set<CGameObject *> &gone);
	void CollisionPass(lua_State *L);
	void PairsOf(lua_State *L, const lvl_coll_check_s &check, int a, int b);

	std::vector<CGameObject *> m_free;
	std::vector<CGameObject *> m_active; // null entries are holes left by removals during walks
	GO_CObjectSet m_activeSet;
	std::vector<lvl_coll_check_s> m_checks, m_nextChecks;
	bool m_checksWaiting = false;
	std::vector<CGameObject *> m_buckets[64];
	// The pass's copies of the buckets' bounds and masks, and a grid over each bucket that plays
	// o2 (go_group_pass.cpp).
	std::vector<GO_flat_s> m_flat[64];
	GO_CPairGrid m_grid[64];
	std::vector<uint32_t> m_candidates;
	uint32_t m_epoch = 0, m_seenEpoch = 0;
	uint32_t m_version = 0; // counts the copies whose sphere changed during the pass
	void Sync();
	void Refresh(int bucket, size_t i);
	struct deferred_s
	{
		CGameObject *o;
		uint32_t generation;
	};
	std::vector<deferred_s> m_deferred;
	std::vector<deferred_s> m_moved; // the objects moved in the fixed step that runs
	std::unordered_set<CGameObject *> m_deferredSet; // skipped by the walks until the step ends
	int m_walk = 0;
	bool m_inPass = false;
	bool m_inFrame = false;
};

extern GO_CObjectGroup g_goGroup;
// The shell's message pump (APP_ProcessMessagesAndInput), installed at start; a group's default
// pump calls it, and does nothing while it is null.
extern void (*g_goMessagePump)(int clearKeyQueue);

// Clears the object group (shutdown).
void GO_GroupClear();
// Destroys every game object and frees the group's list nodes (shutdown).
void GO_GroupDestroyAll();
