// go_group_grid.cpp: the collision pass's broadphase grid (see go_group_grid.h).
// Game objects. Cells are cubes of four median radii, so a typical sphere covers one or two
// cells per axis; cells are hashed into slots filled by a counting sort (no key is stored: two
// cells sharing a slot only add candidates). Every bound is widened by a relative margin far
// above the rounding of the pair test, and the cell of a coordinate is a monotone function of it,
// so two spheres that the test lets meet always share a slot.
#include "objects/go_group_grid.h"

#include <algorithm>
#include <cmath>

static const float kCellsMax = 1048576.0f; // 2^20 cells per axis from the origin
static const int64_t kCoverMax = 128;      // a sphere covering more cells goes on the loose list

bool GO_CPairGrid::Range(const GO_flat_s &f, int32_t lo[3], int32_t hi[3]) const
{
	const float r = f.radius > 0 ? f.radius : 0; // a negative radius only shrinks the reach
	const float c[3] = {f.centre.x, f.centre.y, f.centre.z};
	const float o[3] = {m_origin.x, m_origin.y, m_origin.z};
	for (int k = 0; k < 3; k++) {
		const float m = (std::fabs(c[k]) + std::fabs(o[k]) + r) * 1e-5f;
		const float a = (c[k] - r - m - o[k]) * m_inv, b = (c[k] + r + m - o[k]) * m_inv;
		// NaN, infinities and far spheres fail here.
		if (!(a >= -kCellsMax && b <= kCellsMax))
			return false;
		lo[k] = (int32_t)std::floor(a);
		hi[k] = (int32_t)std::floor(b);
	}
	return true;
}

uint32_t GO_CPairGrid::Slot(int32_t x, int32_t y, int32_t z) const
{
	uint64_t h = (uint64_t)(uint32_t)x * 0x9E3779B97F4A7C15ull;
	h ^= (uint64_t)(uint32_t)y * 0xC2B2AE3D27D4EB4Full;
	h ^= (uint64_t)(uint32_t)z * 0x165667B19E3779F9ull;
	return (uint32_t)(h >> 32) & m_mask;
}

static int64_t Cover(const int32_t lo[3], const int32_t hi[3])
{
	return ((int64_t)hi[0] - lo[0] + 1) * ((int64_t)hi[1] - lo[1] + 1) * ((int64_t)hi[2] - lo[2] + 1);
}

void GO_CPairGrid::Build(const GO_flat_s *f, size_t n)
{
	m_built = true;
	m_f = f;
	m_n = n;
	m_loose.assign(n, 0);
	m_looseList.clear();
	m_cells.clear();
	m_stamp.assign(n, 0);
	m_stamps = 0;
	m_movedCount = 0;
	for (uint32_t s : m_movedSlots)
		if (s < m_movedEntries.size())
			m_movedEntries[s].clear();
	m_movedSlots.clear();
	m_movedBits.clear();

	// Cell size from the median radius; the origin at the lowest centre, so coordinates far from
	// zero still fit.
	m_scratch.clear();
	D3DXVECTOR3 lowest(0, 0, 0);
	bool first = true;
	for (size_t j = 0; j < n; j++) {
		const D3DXVECTOR3 &c = f[j].centre;
		if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(f[j].radius))
			continue;
		m_scratch.push_back(f[j].radius > 0 ? f[j].radius : 0);
		if (first)
			lowest = c;
		else
			D3DXVec3Minimize(&lowest, &lowest, &c);
		first = false;
	}
	float cell = 1;
	if (!m_scratch.empty()) {
		std::nth_element(m_scratch.begin(), m_scratch.begin() + (long)(m_scratch.size() / 2), m_scratch.end());
		const float median = m_scratch[m_scratch.size() / 2];
		if (median > 0 && std::isfinite(median * 4))
			cell = median * 4;
	}
	m_inv = 1.0f / cell;
	// Half a cell below the lowest centre: spheres on one plane (z = 0) stay in one layer of cells.
	m_origin = lowest - D3DXVECTOR3(cell, cell, cell) * 0.5f;

	int32_t lo[3], hi[3];
	size_t covered = 0;
	for (size_t j = 0; j < n; j++) {
		if (!Range(f[j], lo, hi) || Cover(lo, hi) > kCoverMax) {
			m_loose[j] = 1;
			m_looseList.push_back((uint32_t)j);
		} else
			covered += (size_t)Cover(lo, hi);
	}
	uint32_t slots = 16;
	while (slots < 2 * covered)
		slots *= 2;
	m_mask = slots - 1;
	m_start.assign(slots + 1, 0);
	// Counting sort by slot: indices go in ascending order, so each slot's list is ascending.
	m_cellStart.resize(n + 1);
	for (size_t j = 0; j < n; j++) {
		m_cellStart[j] = (uint32_t)m_cells.size();
		if (m_loose[j] || !Range(f[j], lo, hi))
			continue;
		for (int32_t z = lo[2]; z <= hi[2]; z++)
			for (int32_t y = lo[1]; y <= hi[1]; y++)
				for (int32_t x = lo[0]; x <= hi[0]; x++) {
					const uint32_t s = Slot(x, y, z);
					m_start[s + 1]++;
					m_cells.push_back((uint64_t)s << 32 | (uint32_t)j);
				}
	}
	m_cellStart[n] = (uint32_t)m_cells.size();
	for (uint32_t s = 0; s < slots; s++)
		m_start[s + 1] += m_start[s];
	m_entries.resize(m_cells.size());
	m_fill.assign(m_start.begin(), m_start.end() - 1);
	for (uint64_t c : m_cells)
		m_entries[m_fill[c >> 32]++] = (uint32_t)c;
}

void GO_CPairGrid::Moved(size_t j)
{
	if (!m_built || j >= m_n || m_loose[j])
		return;
	// Many moved spheres would make the slots long: the grid is built again over the copies.
	if (++m_movedCount > 64 + m_n / 4) {
		Build(m_f, m_n);
		return;
	}
	m_stamp[j] = ++m_stamps;
	int32_t lo[3], hi[3];
	if (!Range(m_f[j], lo, hi) || Cover(lo, hi) > kCoverMax) {
		m_loose[j] = 1;
		m_looseList.push_back((uint32_t)j);
		return;
	}
	if (m_movedEntries.size() < m_start.size() - 1)
		m_movedEntries.resize(m_start.size() - 1);
	if (m_movedBits.empty())
		m_movedBits.assign((m_start.size() - 1 + 63) / 64, 0);
	for (int32_t z = lo[2]; z <= hi[2]; z++)
		for (int32_t y = lo[1]; y <= hi[1]; y++)
			for (int32_t x = lo[0]; x <= hi[0]; x++) {
				const uint32_t s = Slot(x, y, z);
				if (m_movedEntries[s].empty())
					m_movedSlots.push_back(s);
				m_movedBits[s >> 6] |= 1ull << (s & 63);
				m_movedEntries[s].push_back((uint64_t)m_stamp[j] << 32 | (uint32_t)j);
			}
}

void GO_CPairGrid::Gather(uint32_t s, std::vector<uint32_t> *out) const
{
	for (uint32_t e = m_start[s]; e < m_start[s + 1]; e++)
		if (!m_stamp[m_entries[e]])
			out->push_back(m_entries[e]);
	// A small bit table first: the moved entries' lists are rarely there and far apart.
	if (!m_movedBits.empty() && (m_movedBits[s >> 6] >> (s & 63) & 1))
		for (uint64_t e : m_movedEntries[s])
			if (m_stamp[(uint32_t)e] == (uint32_t)(e >> 32))
				out->push_back((uint32_t)e);
}

// The loose list joins; ascending, each index once. The lists are short: an insertion sort.
void GO_CPairGrid::Finish(std::vector<uint32_t> *out) const
{
	out->insert(out->end(), m_looseList.begin(), m_looseList.end());
	uint32_t *v = out->data();
	const size_t n = out->size();
	if (n > 32) {
		std::sort(v, v + n);
	} else {
		for (size_t i = 1; i < n; i++) {
			const uint32_t x = v[i];
			size_t k = i;
			for (; k > 0 && v[k - 1] > x; k--)
				v[k] = v[k - 1];
			v[k] = x;
		}
	}
	out->erase(std::unique(out->begin(), out->end()), out->end());
}

void GO_CPairGrid::QueryOwn(size_t j, std::vector<uint32_t> *out)
{
	if (j >= m_n || m_stamp[j] || m_loose[j]) {
		Query(m_f[j], out);
		return;
	}
	// Unmoved since the build: the cells it was entered in are the cells it covers.
	out->clear();
	for (uint32_t c = m_cellStart[j]; c < m_cellStart[j + 1]; c++)
		Gather((uint32_t)(m_cells[c] >> 32), out);
	Finish(out);
}

void GO_CPairGrid::Query(const GO_flat_s &f, std::vector<uint32_t> *out)
{
	out->clear();
	int32_t lo[3], hi[3];
	if (!Range(f, lo, hi) || Cover(lo, hi) > kCoverMax) {
		// A sphere too big or too strange for the cells meets whatever the test says.
		for (size_t j = 0; j < m_n; j++)
			out->push_back((uint32_t)j);
		return;
	}
	for (int32_t z = lo[2]; z <= hi[2]; z++)
		for (int32_t y = lo[1]; y <= hi[1]; y++)
			for (int32_t x = lo[0]; x <= hi[0]; x++)
				Gather(Slot(x, y, z), out);
	Finish(out);
}
