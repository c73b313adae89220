// d3dx9mesh_tools.cpp: mesh tools over ID3DXMesh: cleaning, tangent frames, bounds, ray
// intersection, and the result-code names. Platform layer (d3dx).
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/d3dx/d3dx9mesh_local.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The mesh's index list, read through a read-only lock.
bool ReadIndices(ID3DXMesh *m, std::vector<DWORD> &out)
{
	void *p = nullptr;
	if (FAILED(m->LockIndexBuffer(D3DLOCK_READONLY, &p)))
		return false;
	// Widening to DWORD here frees the callers from the index width and from holding the index
	// lock while they work.
	const DWORD n = m->GetNumFaces() * 3;
	out.resize(n);
	const bool is32 = (m->GetOptions() & D3DXMESH_32BIT) != 0;
	for (DWORD i = 0; i < n; i++)
		out[i] = is32 ? ((const DWORD *)p)[i] : ((const WORD *)p)[i];
	m->UnlockIndexBuffer();
	return true;
}

// Copies 12 bytes, three floats, so the vertex data needs no particular alignment for D3DXVECTOR3.
D3DXVECTOR3 ReadVec3(const BYTE *p)
{
	D3DXVECTOR3 v;
	memcpy(&v, p, 12);
	return v;
}

} // namespace

// First lists the faces to keep, then creates a mesh of that size and fills it. The clean kind and
// input adjacency are ignored. The vertex block is carried over whole, unused vertices included,
// so surviving indices need no renumbering. Positions are read from the first 12 bytes of each
// vertex.
HRESULT D3DXCleanMesh(D3DXCLEANTYPE, LPD3DXMESH in, const DWORD *, LPD3DXMESH *out, DWORD *adjOut,
                      LPD3DXBUFFER *errors)
{
	if (errors)
		*errors = nullptr;
	if (!in || !out)
		return D3DERR_INVALIDCALL;
	*out = nullptr;
	std::vector<DWORD> idx;
	if (!ReadIndices(in, idx))
		return D3DERR_INVALIDCALL;
	const DWORD faces = in->GetNumFaces(), verts = in->GetNumVertices(), stride = in->GetNumBytesPerVertex();
	BYTE *vp = nullptr;
	if (FAILED(in->LockVertexBuffer(D3DLOCK_READONLY, (void **)&vp)))
		return D3DERR_INVALIDCALL;
	std::vector<DWORD> keep;
	for (DWORD f = 0; f < faces; f++) {
		const DWORD a = idx[f * 3], b = idx[f * 3 + 1], c = idx[f * 3 + 2];
		// Faces with an index past the vertex count are dropped too, and this must come before the
		// positions are read through those indices.
		if (a == b || b == c || a == c || a >= verts || b >= verts || c >= verts)
			continue;
		const D3DXVECTOR3 pa = ReadVec3(vp + (size_t)a * stride), pb = ReadVec3(vp + (size_t)b * stride),
		                  pc = ReadVec3(vp + (size_t)c * stride);
		D3DXVECTOR3 e1 = pb - pa, e2 = pc - pa, n;
		D3DXVec3Cross(&n, &e1, &e2);
		// The test is for exactly zero, so very thin triangles stay. Corners (0,0,0), (1,0,0) and
		// (2,0,0) give a zero cross product and are dropped.
		if (n.x == 0 && n.y == 0 && n.z == 0)
			continue;
		keep.push_back(f);
	}
	in->UnlockVertexBuffer();
	if (keep.empty())
		return D3DERR_INVALIDCALL; // a mesh needs at least one face

	D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
	in->GetDeclaration(decl);
	IDirect3DDevice9 *dev = nullptr;
	in->GetDevice(&dev);
	LPD3DXMESH m = nullptr;
	// Reusing the options and declaration gives the new mesh the same index width and stride,
	// which the block copy of the vertices below depends on.
	HRESULT hr = D3DXCreateMesh((DWORD)keep.size(), verts, in->GetOptions(), decl, dev, &m);
	// GetDevice added a reference and the new mesh took its own, so this one is returned whether
	// or not creation succeeded.
	dev->Release();
	if (FAILED(hr))
		return hr;
	BYTE *src = nullptr, *dst = nullptr;
	in->LockVertexBuffer(D3DLOCK_READONLY, (void **)&src);
	m->LockVertexBuffer(0, (void **)&dst);
	memcpy(dst, src, (size_t)verts * stride);
	m->UnlockVertexBuffer();
	in->UnlockVertexBuffer();
	void *ip = nullptr;
	DWORD *sa = nullptr, *da = nullptr;
	m->LockIndexBuffer(0, &ip);
	in->LockAttributeBuffer(D3DLOCK_READONLY, &sa);
	m->LockAttributeBuffer(0, &da);
	const bool is32 = (m->GetOptions() & D3DXMESH_32BIT) != 0;
	// i numbers the new faces and keep[i] the old ones. With keep = {0, 2}, new face 1 takes old
	// indices 6 to 8 into slots 3 to 5, along with the subset number of old face 2.
	for (size_t i = 0; i < keep.size(); i++) {
		for (int k = 0; k < 3; k++) {
			const DWORD v = idx[keep[i] * 3 + k];
			if (is32)
				((DWORD *)ip)[i * 3 + k] = v;
			else
				((WORD *)ip)[i * 3 + k] = (WORD)v;
		}
		da[i] = sa[keep[i]];
	}
	m->UnlockAttributeBuffer();
	in->UnlockAttributeBuffer();
	m->UnlockIndexBuffer();
	// Filling bytes with 0xFF makes each DWORD 0xFFFFFFFF. Three entries per kept face are
	// written, so an array sized for the input mesh is large enough.
	if (adjOut)
		memset(adjOut, 0xFF, keep.size() * 3 * sizeof(DWORD));
	*out = m;
	return D3D_OK;
}

// Sums area-weighted face directions at the vertices, then makes each vertex's frame orthonormal.
// Adjacency and the three thresholds are ignored and vertices are not split, so the vertex count
// stays the same and the mapping output is null.
HRESULT D3DXComputeTangentFrameEx(ID3DXMesh *mesh, DWORD texSem, DWORD texIdx, DWORD uSem, DWORD uIdx,
                                  DWORD vSem, DWORD vIdx, DWORD nSem, DWORD nIdx, DWORD options,
                                  const DWORD *, FLOAT, FLOAT, FLOAT, ID3DXMesh **out, ID3DXBuffer **mapping)
{
	if (mapping)
		*mapping = nullptr;
	if (!mesh)
		return D3DERR_INVALIDCALL;
	D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
	mesh->GetDeclaration(decl);
	const D3DVERTEXELEMENT9 *pos = D3DXMESH_FindElement(decl, D3DDECLUSAGE_POSITION, 0);
	const D3DVERTEXELEMENT9 *tex = D3DXMESH_FindElement(decl, (BYTE)texSem, (BYTE)texIdx);
	// The chosen normal element is both the source of the normals and, with
	// D3DXTANGENT_CALCULATE_NORMALS, the place they are written.
	const D3DVERTEXELEMENT9 *nrm = nSem == D3DX_DEFAULT ? D3DXMESH_FindElement(decl, D3DDECLUSAGE_NORMAL, 0)
	                                                    : D3DXMESH_FindElement(decl, (BYTE)nSem, (BYTE)nIdx);
	const D3DVERTEXELEMENT9 *tan =
	    uSem == D3DX_DEFAULT ? nullptr : D3DXMESH_FindElement(decl, (BYTE)uSem, (BYTE)uIdx);
	const D3DVERTEXELEMENT9 *bin =
	    vSem == D3DX_DEFAULT ? nullptr : D3DXMESH_FindElement(decl, (BYTE)vSem, (BYTE)vIdx);
	auto isF3 = [](const D3DVERTEXELEMENT9 *e) { return e && e->Type == D3DDECLTYPE_FLOAT3; };
	// Types are checked strictly because the code below copies raw bytes: 12 for each vector and 8
	// for the texture coordinate. An output that was asked for but is absent from the layout is an
	// error, while a skipped one leaves its pointer null.
	if (!isF3(pos) || !isF3(nrm) || !tex || tex->Type != D3DDECLTYPE_FLOAT2 ||
	    (uSem != D3DX_DEFAULT && !isF3(tan)) || (vSem != D3DX_DEFAULT && !isF3(bin)))
		return D3DERR_INVALIDCALL;

	ID3DXMesh *target = mesh;
	if (out) {
		*out = nullptr;
		IDirect3DDevice9 *dev = nullptr;
		mesh->GetDevice(&dev);
		// The clone has the same declaration, so the element offsets found above also hold for it.
		// It is made before any lock is taken here, since cloning locks the source buffers itself.
		const HRESULT hr = mesh->CloneMesh(mesh->GetOptions(), decl, dev, &target);
		dev->Release();
		if (FAILED(hr))
			return hr;
	}
	std::vector<DWORD> idx;
	BYTE *vp = nullptr;
	if (!ReadIndices(target, idx) || FAILED(target->LockVertexBuffer(0, (void **)&vp))) {
		// Without an output pointer the target is the caller's own mesh, whose reference must not
		// be released here.
		if (out)
			target->Release();
		return D3DERR_INVALIDCALL;
	}
	const DWORD verts = target->GetNumVertices(), stride = target->GetNumBytesPerVertex();
	auto at = [&](DWORD v, const D3DVERTEXELEMENT9 *e) { return vp + (size_t)v * stride + e->Offset; };
	// One running sum per vertex. A vertex that no face uses keeps zero sums.
	std::vector<D3DXVECTOR3> T(verts, D3DXVECTOR3(0, 0, 0)), B(verts, D3DXVECTOR3(0, 0, 0)),
	    N(verts, D3DXVECTOR3(0, 0, 0));
	for (size_t f = 0; f + 2 < idx.size(); f += 3) {
		const DWORD i0 = idx[f], i1 = idx[f + 1], i2 = idx[f + 2];
		if (i0 >= verts || i1 >= verts || i2 >= verts)
			continue;
		const D3DXVECTOR3 p0 = ReadVec3(at(i0, pos)), p1 = ReadVec3(at(i1, pos)), p2 = ReadVec3(at(i2, pos));
		float t0[2], t1[2], t2[2];
		memcpy(t0, at(i0, tex), 8);
		memcpy(t1, at(i1, tex), 8);
		memcpy(t2, at(i2, tex), 8);
		const D3DXVECTOR3 e1 = p1 - p0, e2 = p2 - p0;
		D3DXVECTOR3 fn;
		D3DXVec3Cross(&fn, &e1, &e2); // length = twice the area: the area weight
		const float area = D3DXVec3Length(&fn);
		const float du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1], du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
		// The edges satisfy e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B; det is the
		// determinant of that system. Corners (0,0,0), (2,0,0), (0,3,0) with coordinates (0,0),
		// (1,0), (0,1) give det 1, T (2,0,0) and B (0,3,0).
		const float det = du1 * dv2 - du2 * dv1;
		D3DXVECTOR3 ft(0, 0, 0), fb(0, 0, 0);
		// A face whose texture coordinates span no area has det 0. It adds no tangent or binormal
		// but still counts toward the normals.
		if (det != 0 && std::isfinite(det)) {
			ft = (e1 * dv2 - e2 * dv1) / det;
			fb = (e2 * du1 - e1 * du2) / det;
			// Unit length removes the texture scale, leaving the area as the sole weight. In the
			// example above fn is (0,0,6), so each corner receives (6,0,0) and (0,6,0).
			D3DXVec3Normalize(&ft, &ft);
			D3DXVec3Normalize(&fb, &fb);
		}
		for (DWORD v : {i0, i1, i2}) {
			T[v] += ft * area;
			B[v] += fb * area;
			N[v] += fn; // already area-weighted
		}
	}
	for (DWORD v = 0; v < verts; v++) {
		D3DXVECTOR3 n;
		// The projections below assume a unit normal. Recomputed ones are normalized here; stored
		// ones are used as they are.
		if (options & D3DXTANGENT_CALCULATE_NORMALS) {
			D3DXVec3Normalize(&n, &N[v]);
			memcpy(at(v, nrm), &n, 12);
		} else
			n = ReadVec3(at(v, nrm));
		// Gram-Schmidt: tangent orthogonal to the normal, binormal orthogonal to both.
		D3DXVECTOR3 t = T[v] - n * D3DXVec3Dot(&n, &T[v]);
		// The tangent must have unit length before the next line projects onto it. With n =
		// (0,0,1) and T = (3,0,4), the projection leaves (3,0,0), which becomes (1,0,0).
		D3DXVec3Normalize(&t, &t);
		// Starting from the summed B instead of a cross product of n and t keeps the direction of
		// v, so mirrored texture coordinates keep their handedness.
		D3DXVECTOR3 b = B[v] - n * D3DXVec3Dot(&n, &B[v]) - t * D3DXVec3Dot(&t, &B[v]);
		D3DXVec3Normalize(&b, &b);
		if (tan)
			memcpy(at(v, tan), &t, 12);
		if (bin)
			memcpy(at(v, bin), &b, 12);
	}
	target->UnlockVertexBuffer();
	if (out)
		*out = target;
	return D3D_OK;
}

HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3 *first, DWORD n, DWORD stride, D3DXVECTOR3 *mn,
                               D3DXVECTOR3 *mx)
{
	if (!first || !mn || !mx || n == 0)
		return D3DERR_INVALIDCALL;
	// Starting both corners at the first position avoids artificial extremes; a single point gives
	// a box with min equal to max.
	const BYTE *p = (const BYTE *)first;
	*mn = *mx = ReadVec3(p);
	for (DWORD i = 1; i < n; i++) {
		const D3DXVECTOR3 v = ReadVec3(p + (size_t)i * stride);
		D3DXVec3Minimize(mn, mn, &v);
		D3DXVec3Maximize(mx, mx, &v);
	}
	return D3D_OK;
}

HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3 *first, DWORD n, DWORD stride, D3DXVECTOR3 *centre,
                                  FLOAT *radius)
{
	if (!first || !centre || !radius || n == 0)
		return D3DERR_INVALIDCALL;
	const BYTE *p = (const BYTE *)first;
	// Two passes, because the radius needs the finished centre. The sphere holds the points but
	// need not be the smallest: x = 0, 0, 6 gives centre 2 and radius 4, while centre 3 and radius
	// 3 would do.
	D3DXVECTOR3 sum(0, 0, 0);
	for (DWORD i = 0; i < n; i++)
		sum += ReadVec3(p + (size_t)i * stride);
	*centre = sum / (float)n;
	float r2 = 0;
	for (DWORD i = 0; i < n; i++) {
		const D3DXVECTOR3 d = ReadVec3(p + (size_t)i * stride) - *centre;
		const float l = D3DXVec3LengthSq(&d);
		// Squared distances keep the same order, so one square root at the end is enough.
		r2 = l > r2 ? l : r2;
	}
	*radius = sqrtf(r2);
	return D3D_OK;
}

// Tests each face in turn while both buffers stay locked. Positions are taken from the first 12
// bytes of each vertex.
HRESULT D3DXIntersect(LPD3DXBASEMESH mesh, const D3DXVECTOR3 *org, const D3DXVECTOR3 *dir, BOOL *hit,
                      DWORD *face, FLOAT *pu, FLOAT *pv, FLOAT *dist, LPD3DXBUFFER *allHits, DWORD *hitCount)
{
	if (allHits)
		*allHits = nullptr;
	if (!mesh || !org || !dir || !hit)
		return D3DERR_INVALIDCALL;
	*hit = FALSE;
	void *ip = nullptr;
	BYTE *vp = nullptr;
	if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ip)))
		return D3DERR_INVALIDCALL;
	if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, (void **)&vp))) {
		mesh->UnlockIndexBuffer();
		return D3DERR_INVALIDCALL;
	}
	const DWORD faces = mesh->GetNumFaces(), verts = mesh->GetNumVertices(),
	            stride = mesh->GetNumBytesPerVertex();
	const bool is32 = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
	std::vector<D3DXINTERSECTINFO> hits;
	// With no hit these zeros go to the outputs, so a caller must look at *hit before using face 0
	// or distance 0.
	D3DXINTERSECTINFO best = {0, 0, 0, 0};
	const float o[3] = {org->x, org->y, org->z}, d[3] = {dir->x, dir->y, dir->z};
	bool any = false;
	// One loop per index width, so the face loop has no branch on it.
	auto scan = [&](const auto *ix) {
		for (DWORD f = 0; f < faces; f++) {
			const DWORD i[3] = {ix[f * 3], ix[f * 3 + 1], ix[f * 3 + 2]};
			if (i[0] >= verts || i[1] >= verts || i[2] >= verts)
				continue;
			float p0[3], p1[3], p2[3];
			memcpy(p0, vp + (size_t)i[0] * stride, 12);
			memcpy(p1, vp + (size_t)i[1] * stride, 12);
			memcpy(p2, vp + (size_t)i[2] * stride, 12);
			// Möller-Trumbore, both sides, with the arithmetic written out (this loop is the pick).
			const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
			const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
			// pv3 is dir x e2. For corners (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25,0.25,-2)
			// along (0,0,1), it is (-1,0,0) and det is -1; u and v come out as 0.25 and t as 2.
			const float pv3[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
			                      d[0] * e2[1] - d[1] * e2[0]};
			const float det = e1[0] * pv3[0] + e1[1] * pv3[1] + e1[2] * pv3[2];
			// A det near zero means the ray runs parallel to the face or the face has no area. The
			// absolute value accepts either sign, so faces are hit from behind as well.
			if (fabsf(det) < 1e-12f)
				continue;
			const float inv = 1.0f / det;
			const float tv[3] = {o[0] - p0[0], o[1] - p0[1], o[2] - p0[2]};
			const float u = (tv[0] * pv3[0] + tv[1] * pv3[1] + tv[2] * pv3[2]) * inv;
			if (u < 0 || u > 1)
				continue;
			const float qv[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
			                     tv[0] * e1[1] - tv[1] * e1[0]};
			const float v = (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]) * inv;
			// Together with the test of u this keeps points inside the triangle; v needs no upper
			// test of its own because u is not negative.
			if (v < 0 || u + v > 1)
				continue;
			// The direction is not normalized: with a direction of length 2, a face 10 units away
			// gives t = 5.
			const float t = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) * inv;
			if (t < 0)
				continue;
			const D3DXINTERSECTINFO h = {f, u, v, t};
			if (allHits)
				hits.push_back(h);
			// The strict comparison lets the lowest face number win when two hits are equally far.
			if (!any || t < best.Dist)
				best = h;
			any = true;
		}
	};
	if (is32)
		scan((const DWORD *)ip);
	else
		scan((const WORD *)ip);
	mesh->UnlockVertexBuffer();
	mesh->UnlockIndexBuffer();
	*hit = any ? TRUE : FALSE;
	if (face)
		*face = best.FaceIndex;
	if (pu)
		*pu = best.U;
	if (pv)
		*pv = best.V;
	if (dist)
		*dist = best.Dist;
	// The full count is known just when the hit list was requested; otherwise any hit is reported
	// as 1.
	if (hitCount)
		*hitCount = any ? (allHits ? (DWORD)hits.size() : 1) : 0;
	// Without hits the list stays null. Entries are in face order, not sorted by distance.
	if (allHits && !hits.empty()) {
		if (SUCCEEDED(D3DXCreateBuffer((DWORD)(hits.size() * sizeof(D3DXINTERSECTINFO)), allHits)))
			memcpy((*allHits)->GetBufferPointer(), hits.data(), hits.size() * sizeof(D3DXINTERSECTINFO));
	}
	return D3D_OK;
}

const WCHAR *DXGetErrorStringW(HRESULT hr)
{
	struct Name
	{
		HRESULT hr;
		const WCHAR *name;
	};
	static const Name names[] = {
	    {D3D_OK, u"S_OK"},
	    {S_FALSE, u"S_FALSE"},
	    {E_FAIL, u"E_FAIL"},
	    {E_NOTIMPL, u"E_NOTIMPL"},
	    {E_NOINTERFACE, u"E_NOINTERFACE"},
	    {E_POINTER, u"E_POINTER"},
	    {E_ABORT, u"E_ABORT"},
	    {E_OUTOFMEMORY, u"E_OUTOFMEMORY"},
	    {E_INVALIDARG, u"E_INVALIDARG"},
	    {E_ACCESSDENIED, u"E_ACCESSDENIED"},
	    {D3DERR_WRONGTEXTUREFORMAT, u"D3DERR_WRONGTEXTUREFORMAT"},
	    {D3DERR_UNSUPPORTEDCOLOROPERATION, u"D3DERR_UNSUPPORTEDCOLOROPERATION"},
	    {D3DERR_UNSUPPORTEDCOLORARG, u"D3DERR_UNSUPPORTEDCOLORARG"},
	    {D3DERR_UNSUPPORTEDALPHAOPERATION, u"D3DERR_UNSUPPORTEDALPHAOPERATION"},
	    {D3DERR_UNSUPPORTEDALPHAARG, u"D3DERR_UNSUPPORTEDALPHAARG"},
	    {D3DERR_TOOMANYOPERATIONS, u"D3DERR_TOOMANYOPERATIONS"},
	    {D3DERR_CONFLICTINGTEXTUREFILTER, u"D3DERR_CONFLICTINGTEXTUREFILTER"},
	    {D3DERR_UNSUPPORTEDFACTORVALUE, u"D3DERR_UNSUPPORTEDFACTORVALUE"},
	    {D3DERR_CONFLICTINGRENDERSTATE, u"D3DERR_CONFLICTINGRENDERSTATE"},
	    {D3DERR_UNSUPPORTEDTEXTUREFILTER, u"D3DERR_UNSUPPORTEDTEXTUREFILTER"},
	    {D3DERR_CONFLICTINGTEXTUREPALETTE, u"D3DERR_CONFLICTINGTEXTUREPALETTE"},
	    {D3DERR_DRIVERINTERNALERROR, u"D3DERR_DRIVERINTERNALERROR"},
	    {D3DERR_NOTFOUND, u"D3DERR_NOTFOUND"},
	    {D3DERR_MOREDATA, u"D3DERR_MOREDATA"},
	    {D3DERR_DEVICELOST, u"D3DERR_DEVICELOST"},
	    {D3DERR_DEVICENOTRESET, u"D3DERR_DEVICENOTRESET"},
	    {D3DERR_NOTAVAILABLE, u"D3DERR_NOTAVAILABLE"},
	    {D3DERR_OUTOFVIDEOMEMORY, u"D3DERR_OUTOFVIDEOMEMORY"},
	    {D3DERR_INVALIDDEVICE, u"D3DERR_INVALIDDEVICE"},
	    {D3DERR_INVALIDCALL, u"D3DERR_INVALIDCALL"},
	    {D3DERR_DRIVERINVALIDCALL, u"D3DERR_DRIVERINVALIDCALL"},
	    {D3DERR_WASSTILLDRAWING, u"D3DERR_WASSTILLDRAWING"},
	};
	// The first row with an equal value wins, so D3D_OK, which is 0, is reported as S_OK.
	for (const Name &n : names)
		if (n.hr == hr)
			return n.name;
	return u"Unknown";
}
