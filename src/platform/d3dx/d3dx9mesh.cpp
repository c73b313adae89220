// d3dx9mesh.cpp: ID3DXMesh over device vertex and index buffers, vertex formats and
// declarations, cloning with element-by-element conversion, and subset drawing.
// Platform layer (d3dx). The mesh tools (clean, tangent frame, bounds, intersect) are in
// d3dx9mesh_tools.cpp.
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/d3dx/d3dx9mesh_local.h"
#include "platform/d3dx/d3dx9unknown.h"

#include <cstring>
#include <new>
#include <vector>

// Builds indexed triangle meshes whose vertices and indices live in device buffers and whose
// subset numbers live in plain memory. Both creation functions reduce their input to a declaration
// plus an FVF code, 0 when none matches, and go through CreateMesh to Mesh::Init, which must
// succeed before the mesh is used. Cloning runs the same Init on a second mesh, then copies
// vertices, indices and subset numbers into it. The free declaration functions supply the lengths
// and strides this rests on.
const GUID IID_ID3DXBaseMesh = {0x7ed943dd, 0x52e8, 0x40b5, {0xa8, 0xd8, 0x76, 0x68, 0x5c, 0x40, 0x63, 0x30}};
const GUID IID_ID3DXMesh = {0x4020e5c2, 0x1403, 0x4929, {0x88, 0x3f, 0xe2, 0xe8, 0x49, 0xfa, 0xc1, 0x95}};

namespace {

// Number of floats of a float element type, 0 for the others.
int FloatCount(BYTE t)
{
	// The float types are numbered 0 to 3, so type plus one is the count: FLOAT3 is 2 and gives 3.
	return t <= D3DDECLTYPE_FLOAT4 ? t + 1 : 0;
}

// Holds one reference each to its device, its two buffers and, once made, its declaration. Init
// fixes the counts, options and layout; later calls change buffer contents and subset numbers, not
// sizes.
class Mesh final : public D3DX_CUnknown<ID3DXMesh, IID_ID3DXMesh, IID_ID3DXBaseMesh>
{
  public:
	// Also runs on a mesh whose Init stopped halfway, so each pointer may still be null. The
	// device goes last, after the objects it created.
	~Mesh() override
	{
		if (m_decl)
			m_decl->Release();
		if (m_vb)
			m_vb->Release();
		if (m_ib)
			m_ib->Release();
		if (m_dev)
			m_dev->Release();
	}

	// On failure nothing is undone here: the caller releases the mesh, and the destructor frees
	// whatever was already made.
	HRESULT Init(DWORD faces, DWORD verts, DWORD options, DWORD fvf, const D3DVERTEXELEMENT9 *decl,
	             IDirect3DDevice9 *dev)
	{
		const UINT len = D3DXGetDeclLength(decl);
		// This also catches a missing end marker, which D3DXGetDeclLength reports as 65.
		if (len > MAXD3DDECLLENGTH)
			return D3DERR_INVALIDCALL;
		m_elements.assign(decl, decl + len);
		m_elements.push_back(D3DDECL_END());
		m_stride = D3DXGetDeclVertexSize(decl, 0);
		if (m_stride == 0 || faces == 0 || verts == 0)
			return D3DERR_INVALIDCALL;
		// With 65535 vertices the highest index is 65534, which fits a WORD. CopyInto relies on
		// this limit when it narrows indices.
		if (!(options & D3DXMESH_32BIT) && verts > 0xFFFF)
			return D3DERR_INVALIDCALL;
		// Sizes beyond what a 32-bit buffer length holds are refused, never wrapped.
		const uint64_t vbBytes = (uint64_t)verts * m_stride;
		// 100 faces take 600 bytes with 16-bit indices and 1200 with 32-bit ones. The limit below
		// also keeps faces * 3 within a DWORD for the loops in the other methods.
		const uint64_t ibBytes = (uint64_t)faces * 3 * ((options & D3DXMESH_32BIT) ? 4 : 2);
		if (vbBytes > 0x7FFFFFFF || ibBytes > 0x7FFFFFFF)
			return E_OUTOFMEMORY;
		m_faces = faces;
		m_verts = verts;
		m_options = options;
		m_fvf = fvf;
		m_dev = dev;
		m_dev->AddRef();
		const D3DPOOL vbPool = PoolOf(options, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED);
		const D3DPOOL ibPool = PoolOf(options, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED);
		DWORD vbUsage = 0, ibUsage = 0;
		if (options & D3DXMESH_VB_WRITEONLY)
			vbUsage |= D3DUSAGE_WRITEONLY;
		if (options & D3DXMESH_VB_DYNAMIC)
			vbUsage |= D3DUSAGE_DYNAMIC;
		if (options & D3DXMESH_IB_WRITEONLY)
			ibUsage |= D3DUSAGE_WRITEONLY;
		if (options & D3DXMESH_IB_DYNAMIC)
			ibUsage |= D3DUSAGE_DYNAMIC;
		HRESULT hr = dev->CreateVertexBuffer((UINT)vbBytes, vbUsage, fvf, vbPool, &m_vb, nullptr);
		if (FAILED(hr))
			return hr;
		hr = dev->CreateIndexBuffer((UINT)ibBytes, ibUsage,
		                            (options & D3DXMESH_32BIT) ? D3DFMT_INDEX32 : D3DFMT_INDEX16, ibPool,
		                            &m_ib, nullptr);
		if (FAILED(hr))
			return hr;
		try {
			m_attribs.assign(faces, 0);
		} catch (const std::bad_alloc &) {
			return E_OUTOFMEMORY;
		}
		return D3D_OK;
	}

	// Faces need not be sorted by subset, but scattered ones cost extra draw calls. With subset
	// numbers {0, 0, 1, 1, 0}, subset 0 takes two calls: two triangles from index 0 and one from
	// index 12.
	HRESULT DrawSubset(DWORD attrib) override
	{
		HRESULT hr = m_fvf ? m_dev->SetFVF(m_fvf) : SetDecl();
		if (FAILED(hr))
			return hr;
		if (FAILED(hr = m_dev->SetStreamSource(0, m_vb, 0, m_stride)) || FAILED(hr = m_dev->SetIndices(m_ib)))
			return hr;
		// One draw per run of consecutive faces with this subset number.
		for (DWORD f = 0; f < m_faces;) {
			if (m_attribs[f] != attrib) {
				++f;
				continue;
			}
			DWORD end = f;
			while (end < m_faces && m_attribs[end] == attrib)
				++end;
			hr = m_dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_verts, f * 3, end - f);
			if (FAILED(hr))
				return hr;
			f = end;
		}
		return D3D_OK;
	}

	DWORD GetNumFaces() override { return m_faces; }
	DWORD GetNumVertices() override { return m_verts; }
	DWORD GetFVF() override { return m_fvf; }
	HRESULT GetDeclaration(D3DVERTEXELEMENT9 out[MAX_FVF_DECL_SIZE]) override
	{
		if (!out)
			return D3DERR_INVALIDCALL;
		const D3DVERTEXELEMENT9 end = D3DDECL_END();
		// At most 64 elements and the marker are stored, so they fit the 65 slots; leftover slots
		// repeat the end marker.
		for (int i = 0; i < MAX_FVF_DECL_SIZE; i++)
			out[i] = i < (int)m_elements.size() ? m_elements[i] : end;
		return D3D_OK;
	}
	DWORD GetNumBytesPerVertex() override { return m_stride; }
	DWORD GetOptions() override { return m_options; }
	HRESULT GetDevice(LPDIRECT3DDEVICE9 *pp) override
	{
		if (!pp)
			return D3DERR_INVALIDCALL;
		m_dev->AddRef();
		*pp = m_dev;
		return D3D_OK;
	}

	HRESULT CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 dev, LPD3DXMESH *out) override
	{
		D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
		const HRESULT hr = D3DXDeclaratorFromFVF(fvf, decl);
		if (FAILED(hr))
			return hr;
		return Clone(options, fvf, decl, dev, out);
	}
	HRESULT CloneMesh(DWORD options, const D3DVERTEXELEMENT9 *decl, LPDIRECT3DDEVICE9 dev,
	                  LPD3DXMESH *out) override
	{
		// Checked here because D3DXMESH_FvfFromDecl walks the elements before Clone runs.
		if (!decl)
			return D3DERR_INVALIDCALL;
		return Clone(options, D3DXMESH_FvfFromDecl(decl), decl, dev, out);
	}

	HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER9 *pp) override { return Hand(m_vb, pp); }
	HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER9 *pp) override { return Hand(m_ib, pp); }
	HRESULT LockVertexBuffer(DWORD flags, LPVOID *pp) override { return m_vb->Lock(0, 0, pp, flags); }
	HRESULT UnlockVertexBuffer() override { return m_vb->Unlock(); }
	HRESULT LockIndexBuffer(DWORD flags, LPVOID *pp) override { return m_ib->Lock(0, 0, pp, flags); }
	HRESULT UnlockIndexBuffer() override { return m_ib->Unlock(); }

	// Rebuilds the runs from the subset numbers on each call, so edits to them show up at once. A
	// subset whose faces are scattered gets several entries: {0, 0, 1, 1, 0} gives three.
	HRESULT GetAttributeTable(D3DXATTRIBUTERANGE *table, DWORD *size) override
	{
		if (!size)
			return D3DERR_INVALIDCALL;
		const bool is32 = (m_options & D3DXMESH_32BIT) != 0;
		void *ip = nullptr;
		// Indices are needed just for the vertex ranges, so a count-only call takes no lock; ip
		// then stays null and the unlock is skipped.
		if (table && FAILED(m_ib->Lock(0, 0, &ip, D3DLOCK_READONLY)))
			return D3DERR_INVALIDCALL;
		DWORD n = 0;
		HRESULT hr = D3D_OK;
		for (DWORD f = 0; f < m_faces;) {
			DWORD end = f;
			while (end < m_faces && m_attribs[end] == m_attribs[f])
				++end;
			if (table) {
				// A table that is too small keeps the entries written so far and leaves *size as
				// it was. Leaving by break lets the unlock below run.
				if (n >= *size) {
					hr = D3DERR_INVALIDCALL;
					break;
				}
				DWORD lo = 0xFFFFFFFF, hi = 0;
				for (DWORD i = f * 3; i < end * 3; i++) {
					const DWORD v = is32 ? ((const DWORD *)ip)[i] : ((const WORD *)ip)[i];
					lo = v < lo ? v : lo;
					hi = v > hi ? v : hi;
				}
				// The range runs from the lowest to the highest index, gaps included: indices 4,
				// 5, 6, 5, 6, 9 give start 4 and count 6.
				table[n] = {m_attribs[f], f, end - f, lo, hi - lo + 1};
			}
			++n;
			f = end;
		}
		if (ip)
			m_ib->Unlock();
		if (SUCCEEDED(hr))
			*size = n;
		return hr;
	}

	// Hands out the live array and ignores the flags, so writes take effect immediately and
	// unlocking has nothing to do.
	HRESULT LockAttributeBuffer(DWORD, DWORD **pp) override
	{
		if (!pp)
			return D3DERR_INVALIDCALL;
		*pp = m_attribs.data();
		return D3D_OK;
	}
	HRESULT UnlockAttributeBuffer() override { return D3D_OK; }

  private:
	// System memory wins when both bits are set; with neither, the buffer goes to the default
	// pool.
	static D3DPOOL PoolOf(DWORD options, DWORD sys, DWORD managed)
	{
		if (options & sys)
			return D3DPOOL_SYSTEMMEM;
		if (options & managed)
			return D3DPOOL_MANAGED;
		return D3DPOOL_DEFAULT;
	}

	template <class B> static HRESULT Hand(B *b, B **pp)
	{
		if (!pp)
			return D3DERR_INVALIDCALL;
		b->AddRef();
		*pp = b;
		return D3D_OK;
	}

	// The declaration object is created once and reused, which holds because m_elements does not
	// change after Init.
	HRESULT SetDecl()
	{
		if (!m_decl) {
			const HRESULT hr = m_dev->CreateVertexDeclaration(m_elements.data(), &m_decl);
			if (FAILED(hr))
				return hr;
		}
		return m_dev->SetVertexDeclaration(m_decl);
	}

	// The device may differ from this mesh's own. *out stays null until both Init and the copy
	// succeed, so a caller does not receive a half-filled clone.
	HRESULT Clone(DWORD options, DWORD fvf, const D3DVERTEXELEMENT9 *decl, IDirect3DDevice9 *dev,
	              LPD3DXMESH *out)
	{
		if (!out || !dev)
			return D3DERR_INVALIDCALL;
		*out = nullptr;
		Mesh *m = new (std::nothrow) Mesh;
		if (!m)
			return E_OUTOFMEMORY;
		HRESULT hr = m->Init(m_faces, m_verts, options, fvf, decl, dev);
		if (SUCCEEDED(hr))
			hr = CopyInto(m);
		if (FAILED(hr)) {
			m->Release();
			return hr;
		}
		*out = m;
		return D3D_OK;
	}

	// Needs a target whose Init succeeded with this mesh's face and vertex counts. Each failure
	// path unlocks what it locked, and Clone then discards the target.
	HRESULT CopyInto(Mesh *m)
	{
		BYTE *src = nullptr, *dst = nullptr;
		if (FAILED(m_vb->Lock(0, 0, (void **)&src, D3DLOCK_READONLY)))
			return D3DERR_INVALIDCALL;
		if (FAILED(m->m_vb->Lock(0, 0, (void **)&dst, 0))) {
			m_vb->Unlock();
			return D3DERR_INVALIDCALL;
		}
		// Elements are eight bytes without padding, so memcmp compares them exactly. Equal lists
		// imply equal strides, which permits one block copy.
		const bool sameLayout = m->m_elements.size() == m_elements.size() &&
		                        memcmp(m->m_elements.data(), m_elements.data(),
		                               m_elements.size() * sizeof(D3DVERTEXELEMENT9)) == 0;
		if (sameLayout)
			memcpy(dst, src, (size_t)m_verts * m_stride);
		for (const D3DVERTEXELEMENT9 &d : m->m_elements) {
			if (sameLayout)
				break;
			if (d.Stream == 0xFF)
				break;
			const D3DVERTEXELEMENT9 *s = D3DXMESH_FindElement(m_elements.data(), d.Usage, d.UsageIndex);
			if (!s)
				continue; // the new mesh's buffer starts zeroed
			const int dn = FloatCount(d.Type), sn = FloatCount(s->Type);
			for (DWORD v = 0; v < m_verts; v++) {
				const BYTE *sp = src + (size_t)v * m_stride + s->Offset;
				BYTE *dp = dst + (size_t)v * m->m_stride + d.Offset;
				// Equal types are copied raw. Different float types pass through four zeroed
				// floats: FLOAT2 (u, v) becomes FLOAT4 (u, v, 0, 0), and FLOAT3 to FLOAT2 drops z.
				// Other pairs are not converted and leave the target bytes untouched.
				if (d.Type == s->Type)
					memcpy(dp, sp, D3D9_DeclTypeSize(d.Type));
				else if (dn && sn) {
					float f[4] = {0, 0, 0, 0};
					memcpy(f, sp, sn * 4);
					memcpy(dp, f, dn * 4);
				}
			}
		}
		m->m_vb->Unlock();
		m_vb->Unlock();

		void *si = nullptr, *di = nullptr;
		if (FAILED(m_ib->Lock(0, 0, &si, D3DLOCK_READONLY)))
			return D3DERR_INVALIDCALL;
		if (FAILED(m->m_ib->Lock(0, 0, &di, 0))) {
			m_ib->Unlock();
			return D3DERR_INVALIDCALL;
		}
		const bool s32 = (m_options & D3DXMESH_32BIT) != 0, d32 = (m->m_options & D3DXMESH_32BIT) != 0;
		// Index widths may differ, so each value passes through a DWORD. Narrowing loses nothing
		// for an index below the vertex count, given the limit in Init.
		for (DWORD i = 0; i < m_faces * 3; i++) {
			const DWORD v = s32 ? ((const DWORD *)si)[i] : ((const WORD *)si)[i];
			if (d32)
				((DWORD *)di)[i] = v;
			else
				((WORD *)di)[i] = (WORD)v;
		}
		m->m_ib->Unlock();
		m_ib->Unlock();
		// Init already gave the target one entry per face, so this copy fits the storage it has.
		m->m_attribs = m_attribs;
		return D3D_OK;
	}

	IDirect3DDevice9 *m_dev = nullptr;
	IDirect3DVertexBuffer9 *m_vb = nullptr;
	IDirect3DIndexBuffer9 *m_ib = nullptr;
	IDirect3DVertexDeclaration9 *m_decl = nullptr; // made on the first draw of a non-FVF mesh
	std::vector<D3DVERTEXELEMENT9> m_elements;     // with the end marker
	std::vector<DWORD> m_attribs;
	DWORD m_faces = 0, m_verts = 0, m_options = 0, m_fvf = 0, m_stride = 0;
};

HRESULT CreateMesh(DWORD faces, DWORD verts, DWORD options, DWORD fvf, const D3DVERTEXELEMENT9 *decl,
                   IDirect3DDevice9 *dev, LPD3DXMESH *out)
{
	if (!out || !dev || !decl)
		return D3DERR_INVALIDCALL;
	*out = nullptr;
	Mesh *m = new (std::nothrow) Mesh;
	if (!m)
		return E_OUTOFMEMORY;
	const HRESULT hr = m->Init(faces, verts, options, fvf, decl, dev);
	if (FAILED(hr)) {
		m->Release();
		return hr;
	}
	*out = m;
	return D3D_OK;
}

} // namespace

const D3DVERTEXELEMENT9 *D3DXMESH_FindElement(const D3DVERTEXELEMENT9 *decl, BYTE usage, BYTE index)
{
	// The end marker is what stops the search, so the declaration must have one.
	for (; decl->Stream != 0xFF; ++decl)
		if (decl->Stream == 0 && decl->Usage == usage && decl->UsageIndex == index)
			return decl;
	return nullptr;
}

DWORD D3DXMESH_FvfFromDecl(const D3DVERTEXELEMENT9 *decl)
{
	// The FVF whose declaration equals this one, else 0.
	const D3DVERTEXELEMENT9 *p = D3DXMESH_FindElement(decl, D3DDECLUSAGE_POSITION, 0);
	if (!p || p->Type != D3DDECLTYPE_FLOAT3)
		return 0;
	DWORD fvf = D3DFVF_XYZ;
	if (D3DXMESH_FindElement(decl, D3DDECLUSAGE_NORMAL, 0))
		fvf |= D3DFVF_NORMAL;
	if (D3DXMESH_FindElement(decl, D3DDECLUSAGE_PSIZE, 0))
		fvf |= D3DFVF_PSIZE;
	if (D3DXMESH_FindElement(decl, D3DDECLUSAGE_COLOR, 0))
		fvf |= D3DFVF_DIFFUSE;
	if (D3DXMESH_FindElement(decl, D3DDECLUSAGE_COLOR, 1))
		fvf |= D3DFVF_SPECULAR;
	int tex = 0;
	while (tex < 8) {
		const D3DVERTEXELEMENT9 *t = D3DXMESH_FindElement(decl, D3DDECLUSAGE_TEXCOORD, (BYTE)tex);
		// Texture sets must run from 0 without gaps: with sets 0 and 2 the count stops at 1, the
		// lengths below differ and the result is 0. The type test also keeps the index into fmt in
		// range.
		if (!t || t->Type > D3DDECLTYPE_FLOAT4)
			break;
		static const DWORD fmt[4] = {D3DFVF_TEXTUREFORMAT1, D3DFVF_TEXTUREFORMAT2, D3DFVF_TEXTUREFORMAT3,
		                             D3DFVF_TEXTUREFORMAT4};
		// Each set has a two-bit size field from bit 16 up. FLOAT2 for set 0 and FLOAT3 for set 1
		// add 0 and 1 << 18; the count adds 2 << 8, together 0x40200.
		fvf |= fmt[t->Type] << (tex * 2 + 16);
		++tex;
	}
	fvf |= (DWORD)tex << D3DFVF_TEXCOUNT_SHIFT;
	D3DVERTEXELEMENT9 again[MAX_FVF_DECL_SIZE];
	if (FAILED(D3DXDeclaratorFromFVF(fvf, again)))
		return 0;
	const UINT n = D3DXGetDeclLength(decl);
	if (D3DXGetDeclLength(again) != n)
		return 0;
	// The same elements at other offsets or in another order give 0, and such a mesh is drawn
	// through its declaration.
	for (UINT i = 0; i < n; i++)
		if (memcmp(&again[i], &decl[i], sizeof(D3DVERTEXELEMENT9)) != 0)
			return 0;
	return fvf;
}

HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 out[MAX_FVF_DECL_SIZE])
{
	if (!out)
		return D3DERR_INVALIDCALL;
	// The top 16 bits are the texture coordinate sizes. A bit outside this set is refused, not
	// ignored.
	const DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
	                    D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
	                    D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
	// A vertex without a position describes no mesh.
	if ((fvf & ~known) || !(fvf & D3DFVF_POSITION_MASK))
		return D3DERR_INVALIDCALL;
	return D3D9_FvfToElements(fvf, out, nullptr) ? D3D_OK : D3DERR_INVALIDCALL;
}

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
	D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
	if (FAILED(D3DXDeclaratorFromFVF(fvf, decl)))
		return 0;
	// XYZ, NORMAL and one FLOAT2 texture set give 12 + 12 + 8 = 32.
	return D3DXGetDeclVertexSize(decl, 0);
}

UINT D3DXGetDeclLength(const D3DVERTEXELEMENT9 *decl)
{
	UINT n = 0;
	// Null counts as empty. The bound lets the count reach 65, which Init can tell from the legal
	// maximum of 64.
	while (decl && decl[n].Stream != 0xFF && n <= MAXD3DDECLLENGTH)
		++n;
	return n;
}

UINT D3DXGetDeclVertexSize(const D3DVERTEXELEMENT9 *decl, DWORD stream)
{
	UINT size = 0;
	for (UINT i = 0, n = D3DXGetDeclLength(decl); i < n; i++)
		if (decl[i].Stream == stream) {
			// Taking the largest end makes the result independent of element order. A FLOAT3 at
			// offset 12 ends at 24.
			const UINT end = decl[i].Offset + (UINT)D3D9_DeclTypeSize(decl[i].Type);
			size = end > size ? end : size;
		}
	return size;
}

HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD verts, DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 dev,
                          LPD3DXMESH *out)
{
	D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
	// Cleared before the FVF check, so a refused code also leaves a null mesh.
	if (out)
		*out = nullptr;
	const HRESULT hr = D3DXDeclaratorFromFVF(fvf, decl);
	if (FAILED(hr))
		return hr;
	return CreateMesh(faces, verts, options, fvf, decl, dev, out);
}

HRESULT D3DXCreateMesh(DWORD faces, DWORD verts, DWORD options, const D3DVERTEXELEMENT9 *decl,
                       LPDIRECT3DDEVICE9 dev, LPD3DXMESH *out)
{
	if (!decl)
		return D3DERR_INVALIDCALL;
	return CreateMesh(faces, verts, options, D3DXMESH_FvfFromDecl(decl), decl, dev, out);
}
