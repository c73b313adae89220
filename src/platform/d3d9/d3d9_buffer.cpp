// d3d9_buffer.cpp: vertex and index buffers, vertex declarations and FVF codes.
// Platform layer (d3d9). GAP: Direct3D locks hand out memory the caller writes at will
// (discard, no-overwrite); here a lock returns the buffer's CPU copy and the unlock uploads the
// range written, to another GL store on a discard (one whose frame is drawn, see NextStore) so
// the driver never waits for the GPU.
// Small managed buffers are ranges of shared slabs (see BufferSlab in d3d9_local.h).
#include "platform/d3d9/d3d9_local.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace d3d9gl {

// ---- slabs of small managed buffers ----------------------------------------------------------

BufferSlab::BufferSlab()
{
	// Zeroed pages are only made real when written: a slab costs what its ranges use.
	m_cpu = (uint8_t *)calloc(SIZE, 1);
	// If calloc fails the free list stays empty, so Take finds no range and returns false;
	// SlabTake then drops the slab and the buffer gets memory of its own.
	if (m_cpu)
		m_free.push_back({0, SIZE});
}

BufferSlab::~BufferSlab()
{
	// Needs the device's GL context current, which is why the Device destructor clears its slabs
	// before deleting the context.
	if (m_gl)
		glDeleteBuffers(1, &m_gl);
	free(m_cpu);
}

// First fit over m_free, a list of (offset, size) pairs kept sorted by offset with touching ranges
// merged. On false, *at is left as it was.
bool BufferSlab::Take(UINT size, UINT *at)
{
	// Rounds up to a multiple of ALIGN: if ALIGN were 16, a request for 20 bytes would take (20 +
	// 15) / 16 * 16 = 32. Give repeats this sum, so both must round alike.
	const UINT need = (size + ALIGN - 1) / ALIGN * ALIGN;
	for (size_t i = 0; i < m_free.size(); ++i) {
		if (m_free[i].second < need)
			continue;
		*at = m_free[i].first;
		// Cutting from the front moves the entry's offset up but never past the next entry, so the
		// list stays sorted.
		m_free[i].first += need;
		m_free[i].second -= need;
		if (m_free[i].second == 0)
			m_free.erase(m_free.begin() + (std::ptrdiff_t)i);
		m_used += need;
		memset(m_cpu + *at, 0, size); // a new buffer reads as zeros, whatever the range held
		// The GL store may still hold the bytes of the range's last owner, so the zeros must be
		// uploaded too. Gl() also relies on this when it creates the store without data.
		Dirty(*at, *at + size);
		return true;
	}
	return false;
}

// Returns a range to the free list and joins it with free neighbours. The size must be the one
// given to Take, as the rounded length is worked out again from it. With {0,64} and {128,64} free,
// giving back 64 bytes at 64 first makes {64,128}, then {0,192}.
void BufferSlab::Give(UINT at, UINT size)
{
	const UINT n = (size + ALIGN - 1) / ALIGN * ALIGN;
	m_used -= n;
	// A range in use is not in the list, so this finds the first free range after it, the place
	// that keeps the order.
	auto it = std::lower_bound(m_free.begin(), m_free.end(), std::make_pair(at, 0u));
	it = m_free.insert(it, {at, n});
	// The following range is joined first: erasing behind the iterator leaves it valid for the
	// check against the range before.
	if (it + 1 != m_free.end() && it->first + it->second == (it + 1)->first) {
		it->second += (it + 1)->second;
		m_free.erase(it + 1);
	}
	if (it != m_free.begin() && (it - 1)->first + (it - 1)->second == it->first) {
		(it - 1)->second += it->second;
		m_free.erase(it);
	}
}

// Keeps one interval that covers every write since the last upload, gaps included: 0..64 and then
// 256..320 become 0..320. Equal ends mean nothing is pending, and then the new range replaces the
// interval, since a minimum with the resting 0 would always stretch it to the slab's start.
void BufferSlab::Dirty(UINT lo, UINT hi)
{
	if (m_dirtyHi == m_dirtyLo) {
		m_dirtyLo = lo;
		m_dirtyHi = hi;
	} else {
		m_dirtyLo = std::min(m_dirtyLo, lo);
		m_dirtyHi = std::max(m_dirtyHi, hi);
	}
}

// Uploads are put off until someone asks for the GL name, so a caller must fetch it through here
// before a draw rather than keep it from earlier, or pending writes don't reach the GPU.
GLuint BufferSlab::Gl()
{
	if (!m_gl) {
		glGenBuffers(1, &m_gl);
		glBindBuffer(GL_ARRAY_BUFFER, m_gl);
		glBufferData(GL_ARRAY_BUFFER, SIZE, nullptr, GL_STATIC_DRAW); // every range is dirty
	}
	if (m_dirtyHi > m_dirtyLo) {
		// One call for every range written since the last draw (a load's meshes lie side by
		// side); bytes between them are the slab's own and go along unchanged.
		glBindBuffer(GL_ARRAY_BUFFER, m_gl);
		glBufferSubData(GL_ARRAY_BUFFER, m_dirtyLo, m_dirtyHi - m_dirtyLo, m_cpu + m_dirtyLo);
		m_dirtyLo = m_dirtyHi = 0;
	}
	return m_gl;
}

// Tries the slabs in order and makes a new one only when none has room. A null result is not an
// error for the caller: the Buffer constructor then allocates separately.
BufferSlab *Device::SlabTake(UINT size, UINT *at)
{
	for (auto &slab : m_slabs)
		if (slab->Take(size, at))
			return slab.get();
	std::unique_ptr<BufferSlab> slab(new (std::nothrow) BufferSlab);
	if (!slab || !slab->m_cpu || !slab->Take(size, at))
		return nullptr;
	// The list owns slabs through pointers, so a slab stays at its address when the list grows and
	// buffers can keep a raw pointer to it.
	m_slabs.push_back(std::move(slab));
	return m_slabs.back().get();
}

// Takes back a buffer's range and deletes the slab when it has become empty while another empty
// one exists. The slab pointer may dangle afterwards, so the caller must not use it again.
void Device::SlabGive(BufferSlab *slab, UINT at, UINT size)
{
	slab->Give(at, size);
	if (!slab->Empty())
		return;
	// One empty slab stays for the next load; a second one goes.
	for (size_t i = 0; i < m_slabs.size(); ++i)
		if (m_slabs[i].get() != slab && m_slabs[i]->Empty()) {
			for (size_t j = 0; j < m_slabs.size(); ++j)
				if (m_slabs[j].get() == slab) {
					m_slabs.erase(m_slabs.begin() + (std::ptrdiff_t)j);
					// The slab's GL buffer was deleted with it and GL may hand the same name to a
					// later buffer, so the device must not go on matching by the old name; the
					// Buffer destructor makes the same call.
					ForgetVertexStores();
					break;
				}
			return;
		}
}

// ---- buffers -------------------------------------------------------------------------------

Buffer::Buffer(Device *dev, UINT size, DWORD usage, D3DPOOL pool, GLenum target)
    : m_dev(dev), m_size(size), m_usage(usage), m_pool(pool), m_target(target)
{
	// Dynamic buffers stay out of slabs because a discard swaps the whole GL store, which a shared
	// one does not allow. m_slabAt has a meaning only when m_slab is set.
	if (pool == D3DPOOL_MANAGED && size <= BufferSlab::LARGEST && !(usage & D3DUSAGE_DYNAMIC))
		m_slab = dev->SlabTake(size, &m_slabAt);
	if (m_slab) {
		m_cpu = m_slab->m_cpu + m_slabAt;
		return;
	}
	m_own.assign(size, 0);
	m_cpu = m_own.data();
	// A system-memory buffer gets no GL store here; should one be asked for later, Gl() creates it
	// from the CPU copy as it is then.
	if (pool != D3DPOOL_SYSTEMMEM)
		Gl();
}

// Gives the GL buffer to draw from. For a slab buffer this is the shared store, where its bytes
// begin at m_slabAt. The name is not fixed for life, as a discard puts another store in m_gl.
GLuint Buffer::Gl()
{
	if (m_slab)
		return m_slab->Gl();
	if (!m_gl) {
		glGenBuffers(1, &m_gl);
		// Index buffers are bound to GL_ARRAY_BUFFER as well: binding GL_ELEMENT_ARRAY_BUFFER
		// would change the index binding of the current vertex array object.
		glBindBuffer(GL_ARRAY_BUFFER, m_gl);
		glBufferData(GL_ARRAY_BUFFER, m_size, m_cpu,
		             (m_usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
	}
	return m_gl;
}

Buffer::~Buffer()
{
	// A slab buffer has no store of its own, since Gl() returns the slab's before it could create
	// one, so the steps below do nothing for it.
	if (m_slab)
		m_dev->SlabGive(m_slab, m_slabAt, m_size);
	if (m_gl)
		glDeleteBuffers(1, &m_gl);
	for (const Retired &r : m_retired)
		glDeleteBuffers(1, &r.gl);
	if (m_gl || !m_retired.empty())
		m_dev->ForgetVertexStores();
}

// The most GL stores a dynamic buffer keeps besides its current one.
static const size_t kRetiredStores = 4;

// Puts another store in m_gl so that a discard need not wait for draws reading the current one.
// Five discards within one frame, starting with no retired stores, create four new ones; the fifth
// finds four retired and none drawn, and takes the oldest with fresh memory.
void Buffer::NextStore()
{
	GLuint next = 0;
	bool fresh = false;
	// Stores are retired in frame order, so if the oldest is still in use the others need no
	// check. FrameDrawn is false for the frame being built, so a store retired in it is not reused
	// as it stands.
	if (!m_retired.empty() && m_dev->FrameDrawn(m_retired.front().frame)) {
		next = m_retired.front().gl;
	} else if (m_retired.size() < kRetiredStores) {
		glGenBuffers(1, &next);
		fresh = true;
	} else {
		// Every store may still be read (many discards a frame): the oldest gets new memory from
		// the driver, the draws queued on it keep the old.
		next = m_retired.front().gl;
		fresh = true;
	}
	// The front entry leaves the list only if its store was taken, by reuse or by getting new
	// memory. A newly generated store leaves all entries in place.
	if (!fresh || m_retired.size() >= kRetiredStores)
		m_retired.erase(m_retired.begin());
	// The old store is tagged with the number of the frame being built, the last one whose draws
	// can read it.
	m_retired.push_back({m_gl, m_dev->m_framesPresented});
	m_gl = next;
	// Unlock uploads to whatever is bound to GL_ARRAY_BUFFER right after this returns, so the new
	// store must be left bound.
	glBindBuffer(GL_ARRAY_BUFFER, m_gl);
	if (fresh)
		glBufferData(GL_ARRAY_BUFFER, m_size, nullptr, GL_STREAM_DRAW);
}

// Hands out a pointer into the CPU copy without touching GL. Locks may nest: their written ranges
// are merged and uploaded together by the last Unlock. A read-only lock adds no range.
HRESULT Buffer::Lock(UINT offset, UINT size, void **pp, DWORD flags)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	if (offset == 0 && size == 0)
		size = m_size;
	// Subtracting avoids overflow: in a 64-byte buffer, offset 8 with size 0xFFFFFFFC would add up
	// to 4 and seem to fit, while the size is plainly above 64 - 8 = 56.
	if (offset > m_size || size > m_size - offset)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Lock: %u bytes at %u outside a %u-byte buffer\n", size, offset,
		          m_size);
	// Size 0 at a non-zero offset means the rest of the buffer: offset 16 of 64 bytes locks 48.
	if (size == 0)
		size = m_size - offset;
	// A pending run of draws holds its own copy of the vertices and indices it took, so a lock
	// here does not end it.
	if (!(flags & D3DLOCK_READONLY)) {
		if (m_dirtyHi == m_dirtyLo) {
			m_dirtyLo = offset;
			m_dirtyHi = offset + size;
		} else {
			m_dirtyLo = std::min(m_dirtyLo, offset);
			m_dirtyHi = std::max(m_dirtyHi, offset + size);
		}
		// On a buffer without the dynamic usage the discard flag is ignored and the range is
		// uploaded in place.
		if ((flags & D3DLOCK_DISCARD) && (m_usage & D3DUSAGE_DYNAMIC))
			m_discard = true;
	}
	++m_lockCount;
	*pp = m_cpu + offset;
	return D3D_OK;
}

HRESULT Buffer::Unlock()
{
	if (m_lockCount == 0)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Unlock: buffer not locked\n");
	// Inner unlocks only count down; the range and the discard flag wait for the outermost one.
	if (--m_lockCount)
		return D3D_OK;
	if (m_dirtyHi > m_dirtyLo && m_slab) {
		// The range is relative to the buffer, so it is moved by the buffer's place in the slab.
		m_slab->Dirty(m_slabAt + m_dirtyLo, m_slabAt + m_dirtyHi); // goes with the next draw
	} else if (m_dirtyHi > m_dirtyLo && m_gl) { // without a GL store yet, Gl() takes the CPU copy whole
		glBindBuffer(GL_ARRAY_BUFFER, m_gl);
		if (m_discard) {
			// GAP: a discard writes another store; the draws queued on the old one keep it.
			NextStore();
			// Only the locked range goes to the new store. Outside it the store keeps other
			// contents than the CPU copy, which a discard permits.
			glBufferSubData(GL_ARRAY_BUFFER, m_dirtyLo, m_dirtyHi - m_dirtyLo, m_cpu + m_dirtyLo);
		} else {
			glBufferSubData(GL_ARRAY_BUFFER, m_dirtyLo, m_dirtyHi - m_dirtyLo, m_cpu + m_dirtyLo);
		}
	}
	m_dirtyLo = m_dirtyHi = 0;
	m_discard = false;
	return D3D_OK;
}

VertexBuffer::VertexBuffer(Device *dev, UINT size, DWORD usage, DWORD fvf, D3DPOOL pool)
    : m_buf(dev, size, usage, pool, GL_ARRAY_BUFFER), m_fvf(fvf)
{
	HoldDevice(dev);
}

VertexBuffer::~VertexBuffer()
{
	// The device's table points at this object's reference count, and Reset reads through it, so
	// the entry must go before the object does. For a buffer that was never tracked this erases
	// nothing.
	m_buf.m_dev->TrackDefault(this, nullptr);
}

bool VertexBuffer::Is(REFIID riid) const
{
	return riid == IID_IUnknown_D3D9 || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DVertexBuffer9;
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	// The caller gets its own reference and has to release it.
	m_buf.m_dev->AddRef();
	*pp = m_buf.m_dev;
	return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC *d)
{
	if (!d)
		return D3DERR_INVALIDCALL;
	*d = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_buf.m_usage, m_buf.m_pool, m_buf.m_size, m_fvf};
	return D3D_OK;
}

IndexBuffer::IndexBuffer(Device *dev, UINT size, DWORD usage, D3DFORMAT fmt, D3DPOOL pool)
    : m_buf(dev, size, usage, pool, GL_ELEMENT_ARRAY_BUFFER), m_fmt(fmt)
{
	HoldDevice(dev);
}

IndexBuffer::~IndexBuffer()
{
	m_buf.m_dev->TrackDefault(this, nullptr);
}

bool IndexBuffer::Is(REFIID riid) const
{
	return riid == IID_IUnknown_D3D9 || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DIndexBuffer9;
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	m_buf.m_dev->AddRef();
	*pp = m_buf.m_dev;
	return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC *d)
{
	if (!d)
		return D3DERR_INVALIDCALL;
	*d = {m_fmt, D3DRTYPE_INDEXBUFFER, m_buf.m_usage, m_buf.m_pool, m_buf.m_size};
	return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer9 **pp, HANDLE *pSharedHandle)
{
	if (!pp || pSharedHandle)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	if (Length == 0 || Pool > D3DPOOL_SCRATCH || ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED))
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateVertexBuffer: length %u usage 0x%x pool %u\n", Length, Usage,
		          Pool);
	VertexBuffer *vb = new VertexBuffer(this, Length, Usage, FVF, Pool);
	// Only default-pool buffers are tracked: Reset refuses to run while one of them has a non-zero
	// reference count.
	if (Pool == D3DPOOL_DEFAULT)
		TrackDefault(vb, vb->RefsPtr());
	*pp = vb;
	return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer9 **pp, HANDLE *pSharedHandle)
{
	if (!pp || pSharedHandle)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	if (Length == 0 || Pool > D3DPOOL_SCRATCH || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32) ||
	    ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED))
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateIndexBuffer: length %u format %u pool %u\n", Length, Format,
		          Pool);
	IndexBuffer *ib = new IndexBuffer(this, Length, Usage, Format, Pool);
	// Tracked for Reset as vertex buffers are; the IndexBuffer destructor removes the entry.
	if (Pool == D3DPOOL_DEFAULT)
		TrackDefault(ib, ib->RefsPtr());
	*pp = ib;
	return D3D_OK;
}

// ---- private data -------------------------------------------------------------------------
PrivateData::~PrivateData()
{
	for (Entry &e : m_entries)
		if (e.object)
			e.object->Release();
}

HRESULT PrivateData::Set(REFGUID guid, const void *data, DWORD size, DWORD flags)
{
	if (!data || ((flags & D3DSPD_IUNKNOWN) && size != sizeof(IUnknown *)))
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetPrivateData: no data, or an interface of %u bytes\n", size);
	// An older entry under the same GUID is dropped only after the arguments have passed, so a
	// refused call keeps it. This also keeps GUIDs unique in the list.
	Free(guid);
	Entry e;
	e.guid = guid;
	if (flags & D3DSPD_IUNKNOWN) {
		memcpy(&e.object, data, sizeof e.object);
		if (e.object)
			e.object->AddRef();
	} else {
		e.bytes.assign((const uint8_t *)data, (const uint8_t *)data + size);
	}
	m_entries.push_back(std::move(e));
	return D3D_OK;
}

// With null data only the needed size is reported. A short buffer gets the needed size and
// D3DERR_MOREDATA with nothing copied: for a 12-byte entry and *size 8, *size becomes 12.
HRESULT PrivateData::Get(REFGUID guid, void *data, DWORD *size) const
{
	if (!size)
		return D3DERR_INVALIDCALL;
	for (const Entry &e : m_entries) {
		if (!(e.guid == guid))
			continue;
		const DWORD need = e.object ? (DWORD)sizeof(IUnknown *) : (DWORD)e.bytes.size();
		if (!data) {
			*size = need;
			return D3D_OK;
		}
		if (*size < need) {
			*size = need;
			return D3DERR_MOREDATA;
		}
		*size = need;
		if (e.object) {
			e.object->AddRef(); // the caller releases what it was given
			memcpy(data, &e.object, sizeof e.object);
		} else if (need) {
			memcpy(data, e.bytes.data(), need);
		}
		return D3D_OK;
	}
	return D3DERR_NOTFOUND;
}

// Set keeps one entry per GUID, so the search can stop at the first match. Set calls this too and
// ignores D3DERR_NOTFOUND.
HRESULT PrivateData::Free(REFGUID guid)
{
	for (size_t i = 0; i < m_entries.size(); ++i) {
		if (!(m_entries[i].guid == guid))
			continue;
		if (m_entries[i].object)
			m_entries[i].object->Release();
		m_entries.erase(m_entries.begin() + (std::ptrdiff_t)i);
		return D3D_OK;
	}
	return D3DERR_NOTFOUND;
}

// ---- declarations --------------------------------------------------------------------------
} // namespace d3d9gl

int D3D9_DeclTypeSize(BYTE t)
{
	// Indexed by D3DDECLTYPE value, in bytes: D3DDECLTYPE_FLOAT3 is 2 and gives 12. Types past the
	// table count as 0 bytes.
	static const int sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
	return t < 17 ? sizes[t] : 0;
}

// Lays the parts of an FVF code out in stream 0 in their fixed order, without gaps. XYZ, normal
// and one 2-float texture coordinate give offsets 0, 12 and 24, and a count of 3, which leaves out
// the end marker. On false, the array may be partly filled and has no end marker.
bool D3D9_FvfToElements(DWORD fvf, D3DVERTEXELEMENT9 out[MAXD3DDECLLENGTH + 1], UINT *count)
{
	UINT n = 0;
	WORD off = 0;
	// The offset grows after each element, so the order of the calls below is the memory layout of
	// the vertex.
	auto add = [&](BYTE type, BYTE usage, BYTE index) {
		out[n++] = {0, off, type, D3DDECLMETHOD_DEFAULT, usage, index};
		off += (WORD)D3D9_DeclTypeSize(type);
	};
	const DWORD pos = fvf & D3DFVF_POSITION_MASK;
	switch (pos) {
	case 0:
		break;
	case D3DFVF_XYZ:
		add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
		break;
	case D3DFVF_XYZRHW:
		add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
		break;
	case D3DFVF_XYZW:
		add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
		break;
	case D3DFVF_XYZB1:
	case D3DFVF_XYZB2:
	case D3DFVF_XYZB3:
	case D3DFVF_XYZB4:
	case D3DFVF_XYZB5: {
		add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
		// The codes step by 2 from XYZRHW (4): XYZB1 is 6 and gives 1, XYZB5 is 14 and gives 5.
		const int betas = (int)(pos - D3DFVF_XYZRHW) / 2; // XYZB1 .. XYZB5
		const bool lastIdx = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
		// A LASTBETA flag turns the last beta into packed bone indices. XYZB4 with UBYTE4 gives
		// three float weights at offset 12 and the indices at 24; XYZB1 with it has indices and no
		// weights.
		const int weights = lastIdx ? betas - 1 : betas;
		if (weights > 0)
			add((BYTE)(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
		if (lastIdx)
			add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
			    D3DDECLUSAGE_BLENDINDICES, 0);
		break;
	}
	default:
		return false;
	}
	if (fvf & D3DFVF_NORMAL)
		add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
	if (fvf & D3DFVF_PSIZE)
		add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
	if (fvf & D3DFVF_DIFFUSE)
		add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
	if (fvf & D3DFVF_SPECULAR)
		add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
	const UINT tex = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
	// The count field is four bits wide and can hold up to 15, but at most 8 coordinate sets
	// exist.
	if (tex > 8)
		return false;
	for (UINT i = 0; i < tex; ++i) {
		static const BYTE sizeType[] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
		                                D3DDECLTYPE_FLOAT1};
		// Each set has a two-bit size code from bit 16 up, so set 1 uses bits 18 and 19. Code 0
		// means two floats, and 3 means one, hence the table's order.
		add(sizeType[(fvf >> (16 + i * 2)) & 3], D3DDECLUSAGE_TEXCOORD, (BYTE)i);
	}
	out[n] = D3DDECL_END();
	if (count)
		*count = n;
	return true;
}

namespace d3d9gl {

// Copies the elements up to the end marker and works out in advance what draws ask about the
// layout. A null list gives an empty declaration.
VertexDecl::VertexDecl(Device *dev, const D3DVERTEXELEMENT9 *el, DWORD fvf) : m_dev(dev), m_fvf(fvf)
{
	HoldDevice(dev);
	for (; el && el->Stream != 0xFF; ++el) {
		m_el.push_back(*el);
		// Components per D3DDECLTYPE, not bytes: a D3DCOLOR counts 4. The Type < 17 test below
		// keeps the index inside the table.
		int comps[] = {1, 2, 3, 4, 4, 4, 2, 4, 4, 2, 4, 2, 4, 3, 3, 2, 4};
		if (el->Usage == D3DDECLUSAGE_POSITIONT)
			m_rhw = true;
		else if (el->Usage == D3DDECLUSAGE_NORMAL && el->UsageIndex == 0)
			m_normal = true;
		else if (el->Usage == D3DDECLUSAGE_COLOR && el->UsageIndex == 0)
			m_color0 = true;
		else if (el->Usage == D3DDECLUSAGE_COLOR && el->UsageIndex == 1)
			m_color1 = true;
		else if (el->Usage == D3DDECLUSAGE_TEXCOORD && el->UsageIndex < 8 && el->Type < 17)
			m_texSize[el->UsageIndex] = comps[el->Type];
	}
	// What a run of coalesced draws needs: everything drawn read from stream 0, a float position
	// (pre-transformed, or moved by the world matrix on the CPU) and a float normal if any.
	bool stream0 = true, badNormal = false;
	for (const D3DVERTEXELEMENT9 &e : m_el) {
		// Elements for which AttribSlot has no slot may lie in another stream without ruling out
		// runs.
		if (AttribSlot(e.Usage, e.UsageIndex) >= 0 && e.Stream != 0)
			stream0 = false;
		if (e.Usage == D3DDECLUSAGE_POSITIONT && e.Type == D3DDECLTYPE_FLOAT4)
			m_runPos = e.Offset;
		else if (e.Usage == D3DDECLUSAGE_POSITION && e.UsageIndex == 0 &&
		         (e.Type == D3DDECLTYPE_FLOAT3 || e.Type == D3DDECLTYPE_FLOAT4))
			m_runPos = e.Offset;
		else if (e.Usage == D3DDECLUSAGE_NORMAL && e.UsageIndex == 0) {
			if (e.Type == D3DDECLTYPE_FLOAT3)
				m_runNormal = e.Offset;
			else
				badNormal = true;
		}
	}
	// A negative m_runPos means no float position was found, so such a declaration is never
	// coalesced.
	m_runnable = stream0 && !badNormal && m_runPos >= 0;
}

HRESULT VertexDecl::GetDevice(IDirect3DDevice9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	m_dev->AddRef();
	*pp = m_dev;
	return D3D_OK;
}

// The count includes the end marker, so 3 elements report 4. Callers can pass a null array first
// to learn how much room the copy needs.
HRESULT VertexDecl::GetDeclaration(D3DVERTEXELEMENT9 *pElement, UINT *pNum)
{
	if (!pNum)
		return D3DERR_INVALIDCALL;
	*pNum = (UINT)m_el.size() + 1;
	if (pElement) {
		for (size_t i = 0; i < m_el.size(); ++i)
			pElement[i] = m_el[i];
		pElement[m_el.size()] = D3DDECL_END();
	}
	return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9 *el, IDirect3DVertexDeclaration9 **pp)
{
	if (!el || !pp)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	size_t n = 0;
	for (const D3DVERTEXELEMENT9 *e = el; e->Stream != 0xFF; ++e, ++n) {
		// The length test also stops the walk over an array that lacks its end marker.
		if (n >= MAXD3DDECLLENGTH || e->Type >= D3DDECLTYPE_UNUSED || e->Stream >= D3D9_MAX_STREAMS ||
		    e->Usage > D3DDECLUSAGE_SAMPLE)
			D3D9_FAIL(D3DERR_INVALIDCALL, "CreateVertexDeclaration: bad element %u\n", (unsigned)n);
	}
	*pp = new VertexDecl(this, el, 0);
	return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl)
{
	VertexDecl *d = static_cast<VertexDecl *>(pDecl);
	// While a state block is being recorded, the declaration goes only into the block and the live
	// state stays as it is.
	if (m_recording) {
		m_recording->m_mask.decl = true;
		BindPtr(m_recording->m_s.decl, d);
		return D3D_OK;
	}
	// Changing must run while the old declaration is still bound; setting the same one again skips
	// it.
	if (m_s.decl != d)
		Changing();
	BindPtr(m_s.decl, d);
	// A declaration made by SetFVF brings its code along; one from CreateVertexDeclaration carries
	// 0, so GetFVF then reports 0.
	m_s.fvf = d ? d->m_fvf : 0;
	return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = m_s.decl;
	if (m_s.decl)
		m_s.decl->AddRef();
	return D3D_OK;
}

// Each FVF code is turned into a declaration once and cached until the device goes, so repeated
// calls cost a lookup. Code 0 unbinds the declaration. A code that can't be expressed fails before
// any state is touched.
HRESULT Device::SetFVF(DWORD FVF)
{
	VertexDecl *d = nullptr;
	if (FVF) {
		auto it = m_fvfDecls.find(FVF);
		if (it == m_fvfDecls.end()) {
			D3DVERTEXELEMENT9 el[MAXD3DDECLLENGTH + 1];
			if (!D3D9_FvfToElements(FVF, el, nullptr))
				D3D9_FAIL(D3DERR_INVALIDCALL, "SetFVF: code 0x%x cannot be expressed\n", FVF);
			d = new VertexDecl(this, el, FVF);
			d->KeptByDevice(); // the cache's own, which holds no reference to the device
			m_fvfDecls[FVF] = d;
		} else {
			d = it->second;
		}
	}
	if (m_recording) {
		// Both are marked because an FVF code also sets the declaration.
		m_recording->m_mask.fvf = m_recording->m_mask.decl = true;
		m_recording->m_s.fvf = FVF;
		BindPtr(m_recording->m_s.decl, d);
		return D3D_OK;
	}
	if (m_s.decl != d)
		Changing();
	BindPtr(m_s.decl, d);
	m_s.fvf = FVF;
	return D3D_OK;
}

HRESULT Device::GetFVF(DWORD *pFVF)
{
	if (!pFVF)
		return D3DERR_INVALIDCALL;
	*pFVF = m_s.fvf;
	return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT n, IDirect3DVertexBuffer9 *pStreamData, UINT OffsetInBytes, UINT Stride)
{
	if (n >= D3D9_MAX_STREAMS || Stride > 255)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetStreamSource: stream %u stride %u\n", n, Stride);
	// The same assignments below serve recording and live state; the epoch moves only when a live
	// binding really changes. Changing is not called, since a pending run holds its own copy of
	// its vertices.
	StateMirror &s = m_recording ? m_recording->m_s : m_s;
	if (m_recording)
		m_recording->m_mask.streams[n] = true;
	else if (s.streams[n] != pStreamData || s.streamOffset[n] != OffsetInBytes || s.streamStride[n] != Stride)
		++m_sourceEpoch;
	BindPtr(s.streams[n], static_cast<VertexBuffer *>(pStreamData));
	s.streamOffset[n] = OffsetInBytes;
	s.streamStride[n] = Stride;
	return D3D_OK;
}

// Reports the live binding even while a state block is recorded.
HRESULT Device::GetStreamSource(UINT n, IDirect3DVertexBuffer9 **pp, UINT *pOffset, UINT *pStride)
{
	if (n >= D3D9_MAX_STREAMS || !pp || !pOffset || !pStride)
		return D3DERR_INVALIDCALL;
	*pp = m_s.streams[n];
	if (*pp)
		(*pp)->AddRef();
	*pOffset = m_s.streamOffset[n];
	*pStride = m_s.streamStride[n];
	return D3D_OK;
}

HRESULT Device::SetStreamSourceFreq(UINT n, UINT Setting)
{
	if (n >= D3D9_MAX_STREAMS)
		return D3DERR_INVALIDCALL;
	// Only the plain frequency of 1 is accepted, so nothing is stored and GetStreamSourceFreq can
	// answer 1 for every stream.
	if (Setting != 1)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetStreamSourceFreq: instancing is not built\n");
	return D3D_OK;
}

HRESULT Device::GetStreamSourceFreq(UINT n, UINT *pSetting)
{
	if (n >= D3D9_MAX_STREAMS || !pSetting)
		return D3DERR_INVALIDCALL;
	*pSetting = 1;
	return D3D_OK;
}

// Follows SetStreamSource: recorded into the block, or bound live with a new epoch if the buffer
// differs. Null unbinds.
HRESULT Device::SetIndices(IDirect3DIndexBuffer9 *pIndexData)
{
	StateMirror &s = m_recording ? m_recording->m_s : m_s;
	if (m_recording)
		m_recording->m_mask.indices = true;
	else if (s.indices != pIndexData)
		++m_sourceEpoch;
	BindPtr(s.indices, static_cast<IndexBuffer *>(pIndexData));
	return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = m_s.indices;
	if (*pp)
		(*pp)->AddRef();
	return D3D_OK;
}

} // namespace d3d9gl
