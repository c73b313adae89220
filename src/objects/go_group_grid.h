// go_group_grid.h: GO_CPairGrid, the collision pass's broadphase: a uniform grid over the bounding
// spheres of the bucket whose objects are tested as o2, built once per fixed step.
// Game objects. A query answers, in bucket order, every index whose sphere can meet the asked one
// by the pair test's own rule (r1 + r2 >= |c1 - c2| in floats), and maybe a few more; the pass then
// tests those exactly as the plain loop over the whole bucket would. Main thread only.
#pragma once

#include "platform/d3dx/d3dx9math.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the pass reads of a bucket object before it touches the object itself: a copy, read again
// whenever a script may have changed the object.
struct GO_flat_s
{
	D3DXVECTOR3 centre;
	float radius;
	uint32_t cat, with;
	bool active, sphere;
};

class GO_CPairGrid
{
  public:
	// Over the n spheres of `f` (index = position in the bucket). Spheres that are not finite or
	// span too many cells go on the loose list, which every query returns.
	void Build(const GO_flat_s *f, size_t n);
	// Index j's sphere changed since the build (its copy in the array given to Build is new): it
	// leaves its old cells for the cells of its new place (the grid is built again once many have
	// moved).
	void Moved(size_t j);
	// `out` = the ascending indices that may meet `f`'s sphere.
	void Query(const GO_flat_s &f, std::vector<uint32_t> *out);
	// The same for the sphere of index j itself (its copy in the array given to Build).
	void QueryOwn(size_t j, std::vector<uint32_t> *out);
	bool Built() const { return m_built; }
	void Clear() { m_built = false; }

  private:
	bool Range(const GO_flat_s &f, int32_t lo[3], int32_t hi[3]) const;
	void Gather(uint32_t slot, std::vector<uint32_t> *out) const;
	void Finish(std::vector<uint32_t> *out) const;
	uint32_t Slot(int32_t x, int32_t y, int32_t z) const;

	bool m_built = false;
	const GO_flat_s *m_f = nullptr;
	size_t m_n = 0;
	D3DXVECTOR3 m_origin;
	float m_inv = 1;
	uint32_t m_mask = 0;               // hash slots - 1
	std::vector<uint32_t> m_start;     // per slot: first entry (slots + 1 values)
	std::vector<uint32_t> m_entries;   // bucket indices, ascending within a slot
	std::vector<uint8_t> m_loose;      // per index: on the loose list (not in any cell)
	std::vector<uint32_t> m_looseList;
	// Spheres that moved after the build: their entries in m_entries no longer count; they are
	// entered again under a new stamp in the moved entries of their new cells' slots.
	std::vector<uint32_t> m_stamp;     // per index: 0 = in m_entries, else its current stamp
	uint32_t m_stamps = 0;
	size_t m_movedCount = 0;
	std::vector<std::vector<uint64_t>> m_movedEntries; // per slot, (stamp << 32 | index); lazily sized
	std::vector<uint32_t> m_movedSlots;               // slots with moved entries, to clear them
	std::vector<uint64_t> m_movedBits;                // per slot: has moved entries
	std::vector<float> m_scratch;
	std::vector<uint64_t> m_cells;     // (slot << 32 | index) per covered cell, in index order
	std::vector<uint32_t> m_cellStart; // per index: its first cell in m_cells (n + 1 values)
	std::vector<uint32_t> m_fill;
};
