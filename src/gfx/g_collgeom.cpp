// g_collgeom.cpp: bounds, plane sets, sphere probes, picking and orientation matrices.
#include "gfx/g_collgeom.h"

#include "base/T_memalloc.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const float kTinyLength = 1e-6f;

// Rows x, y, z of a frame whose z is `dirN` (unit), x from `ref` x z (`ref` replaced when it is
// parallel to z), and the fourth row `pos`.
void Frame(D3DXMATRIX *out, const D3DXVECTOR3 &dirN, const D3DXVECTOR3 &ref, const D3DXVECTOR3 &pos)
{
	D3DXVECTOR3 x, y;
	D3DXVec3Cross(&x, &ref, &dirN);
	if (D3DXVec3Length(&x) < kTinyLength) {
		// The reference lies along the direction: z, or x when z lies along it too.
		const D3DXVECTOR3 other = fabsf(dirN.z) < 0.99f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(1, 0, 0);
		D3DXVec3Cross(&x, &other, &dirN);
	}
	D3DXVec3Normalize(&x, &x);
	D3DXVec3Cross(&y, &dirN, &x);
	D3DXVec3Normalize(&y, &y);
	*out = D3DXMATRIX(x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, dirN.x, dirN.y, dirN.z, 0, pos.x, pos.y, pos.z, 1);
}

} // namespace

void G_CCollGeom::SetBox(const D3DXVECTOR3 *mn, const D3DXVECTOR3 *mx)
{
	bmin = *mn;
	bmax = *mx;
	extent = bmax - bmin;
	for (int i = 0; i < 8; i++)
		corners[i] =
		    D3DXVECTOR3((i & 1) ? bmax.x : bmin.x, (i & 2) ? bmax.y : bmin.y, (i & 4) ? bmax.z : bmin.z);
}

void G_CCollGeom::TransformSphere(D3DXVECTOR3 *outCentre, float *outRadius, const D3DXVECTOR3 *c, float r,
                                  const D3DXMATRIX *m)
{
	D3DXVECTOR3 centre, edge;
	const D3DXVECTOR3 side = *c + D3DXVECTOR3(r, 0, 0);
	D3DXVec3TransformCoord(&centre, c, m);
	D3DXVec3TransformCoord(&edge, &side, m);
	const D3DXVECTOR3 d = edge - centre;
	*outCentre = centre;
	*outRadius = D3DXVec3Length(&d);
}

void G_CCollGeom::TransformBox(G_CCollGeom *out, const G_CCollGeom *in, const D3DXMATRIX *m)
{
	D3DXVECTOR3 c[8];
	D3DXVec3TransformCoordArray(c, sizeof(D3DXVECTOR3), in->corners, sizeof(D3DXVECTOR3), m, 8);
	memcpy(out->corners, c, sizeof c);
	out->bmin = out->bmax = c[0];
	for (int i = 1; i < 8; i++) {
		D3DXVec3Minimize(&out->bmin, &out->bmin, &c[i]);
		D3DXVec3Maximize(&out->bmax, &out->bmax, &c[i]);
	}
	out->extent = out->bmax - out->bmin;
}

bool G_CCollGeom::Release(G_coll_planes_s *set)
{
	if (set->tris)
		g_memWork.Free(set->tris);
	set->tris = nullptr;
	set->count = 0;
	return true;
}

namespace {

// One face's record from its corners: the unit normal of (c1 - c0) x (c2 - c0) (zero when that
// has no length) and the plane through c0 with it (as the plane from the three points would be).
void FaceRecord(G_coll_tri_s *t, const BYTE *a, const BYTE *b, const BYTE *c)
{
	memcpy(&t->c[0], a, 12);
	memcpy(&t->c[1], b, 12);
	memcpy(&t->c[2], c, 12);
	const D3DXVECTOR3 e1 = t->c[1] - t->c[0], e2 = t->c[2] - t->c[0];
	D3DXVECTOR3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
	const float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
	n = len > 0 ? n / len : D3DXVECTOR3(0, 0, 0);
	t->normal = n;
	t->plane = D3DXPLANE(n.x, n.y, n.z, -(n.x * t->c[0].x + n.y * t->c[0].y + n.z * t->c[0].z));
}

#if defined(__SSE2__)
// Four faces' records at once, the same operations in the same order as FaceRecord, so each
// record is bit for bit the one FaceRecord writes. p: the corners of face k at p[3k..3k+2]; 16
// bytes are read at each (vertices of at least 16 bytes).
inline void FaceRecords4(G_coll_tri_s *t, const BYTE *const p[12])
{
	__m128 a0 = _mm_loadu_ps((const float *)p[0]), a1 = _mm_loadu_ps((const float *)p[3]),
	       a2 = _mm_loadu_ps((const float *)p[6]), a3 = _mm_loadu_ps((const float *)p[9]);
	__m128 b0 = _mm_loadu_ps((const float *)p[1]), b1 = _mm_loadu_ps((const float *)p[4]),
	       b2 = _mm_loadu_ps((const float *)p[7]), b3 = _mm_loadu_ps((const float *)p[10]);
	__m128 c0 = _mm_loadu_ps((const float *)p[2]), c1 = _mm_loadu_ps((const float *)p[5]),
	       c2 = _mm_loadu_ps((const float *)p[8]), c3 = _mm_loadu_ps((const float *)p[11]);
	// Corners as 16-byte rows, each overlapping the next; the fourth float of the last is
	// overwritten by the normal below.
	const __m128 rows[4][3] = {{a0, b0, c0}, {a1, b1, c1}, {a2, b2, c2}, {a3, b3, c3}};
	for (int k = 0; k < 4; k++)
		for (int j = 0; j < 3; j++)
			_mm_storeu_ps(&t[k].c[j].x, rows[k][j]);
	_MM_TRANSPOSE4_PS(a0, a1, a2, a3); // a0..a2: x, y, z of the four first corners
	_MM_TRANSPOSE4_PS(b0, b1, b2, b3);
	_MM_TRANSPOSE4_PS(c0, c1, c2, c3);
	const __m128 e1x = _mm_sub_ps(b0, a0), e1y = _mm_sub_ps(b1, a1), e1z = _mm_sub_ps(b2, a2);
	const __m128 e2x = _mm_sub_ps(c0, a0), e2y = _mm_sub_ps(c1, a1), e2z = _mm_sub_ps(c2, a2);
	__m128 nx = _mm_sub_ps(_mm_mul_ps(e1y, e2z), _mm_mul_ps(e1z, e2y));
	__m128 ny = _mm_sub_ps(_mm_mul_ps(e1z, e2x), _mm_mul_ps(e1x, e2z));
	__m128 nz = _mm_sub_ps(_mm_mul_ps(e1x, e2y), _mm_mul_ps(e1y, e2x));
	const __m128 len =
	    _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
	const __m128 some = _mm_cmpgt_ps(len, _mm_setzero_ps()), one = _mm_set1_ps(1.0f);
	// n * (1 / len) where len > 0, else zero (also for a NaN length); 1 / 1 is taken where the
	// result is dropped, so nothing is divided by zero.
	const __m128 inv = _mm_div_ps(one, _mm_or_ps(_mm_and_ps(some, len), _mm_andnot_ps(some, one)));
	nx = _mm_and_ps(some, _mm_mul_ps(nx, inv));
	ny = _mm_and_ps(some, _mm_mul_ps(ny, inv));
	nz = _mm_and_ps(some, _mm_mul_ps(nz, inv));
	__m128 d = _mm_xor_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, a0), _mm_mul_ps(ny, a1)), _mm_mul_ps(nz, a2)),
	                      _mm_set1_ps(-0.0f));
	_MM_TRANSPOSE4_PS(nx, ny, nz, d); // rows (nx, ny, nz, d) of the four faces
	const __m128 planes[4] = {nx, ny, nz, d};
	for (int k = 0; k < 4; k++) {
		_mm_storeu_ps(&t[k].normal.x, planes[k]); // its fourth float is the plane's a, set next
		_mm_storeu_ps(&t[k].plane.a, planes[k]);
	}
}
#endif

} // namespace

bool G_CCollGeom::PlanesFromMesh(G_coll_planes_s *set, ID3DXMesh *mesh)
{
	Release(set);
	if (!mesh)
		return true;
	const DWORD faces = mesh->GetNumFaces();
	if (faces == 0 || faces > 0x7FFFFFFF / sizeof(G_coll_tri_s))
		return true;
	G_coll_tri_s *tris = (G_coll_tri_s *)g_memWork.Malloc((int)(faces * sizeof(G_coll_tri_s)));
	if (!tris)
		return true;
	void *ip = nullptr;
	BYTE *vp = nullptr;
	if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ip))) {
		g_memWork.Free(tris);
		return true;
	}
	if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, (void **)&vp))) {
		mesh->UnlockIndexBuffer();
		g_memWork.Free(tris);
		return true;
	}
	DWORD stride = D3DXGetFVFVertexSize(mesh->GetFVF());
	if (stride == 0)
		stride = mesh->GetNumBytesPerVertex();
	const DWORD verts = mesh->GetNumVertices();
	const bool is32 = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
	// The faces whose corners are all vertices, in order; with vertices of 16 bytes or more,
	// four at a time.
	const BYTE *p[12];
	int n = 0, pending = 0;
	for (DWORD f = 0; f < faces; f++) {
		DWORD i[3];
		for (int k = 0; k < 3; k++)
			i[k] = is32 ? ((const DWORD *)ip)[f * 3 + k] : ((const WORD *)ip)[f * 3 + k];
		if (i[0] >= verts || i[1] >= verts || i[2] >= verts)
			continue;
#if defined(__SSE2__)
		if (stride >= 16) {
			for (int k = 0; k < 3; k++)
				p[pending * 3 + k] = vp + (size_t)i[k] * stride;
			if (++pending == 4) {
				FaceRecords4(tris + n, p);
				n += 4;
				pending = 0;
			}
			continue;
		}
#endif
		FaceRecord(tris + n++, vp + (size_t)i[0] * stride, vp + (size_t)i[1] * stride, vp + (size_t)i[2] * stride);
	}
	for (int k = 0; k < pending; k++)
		FaceRecord(tris + n++, p[k * 3], p[k * 3 + 1], p[k * 3 + 2]);
	mesh->UnlockVertexBuffer();
	mesh->UnlockIndexBuffer();
	set->tris = tris;
	set->count = n;
	return true;
}

bool G_CollSameSide(const D3DXVECTOR3 *p, const D3DXVECTOR3 *q, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b)
{
	const D3DXVECTOR3 ba = *b - *a, pa = *p - *a, qa = *q - *a;
	D3DXVECTOR3 c1, c2;
	D3DXVec3Cross(&c1, &ba, &pa);
	D3DXVec3Cross(&c2, &ba, &qa);
	return D3DXVec3Dot(&c1, &c2) >= 0;
}

bool G_CollPointInTriangle(const D3DXVECTOR3 *p, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b,
                           const D3DXVECTOR3 *c)
{
	return G_CollSameSide(p, a, b, c) && G_CollSameSide(p, b, a, c) && G_CollSameSide(p, c, a, b);
}

bool G_CCollGeom::SphereProbe(const D3DXVECTOR3 *p, float length, const D3DXVECTOR3 *dir,
                              const G_coll_planes_s *set, G_coll_probe_s *out)
{
	D3DXVECTOR3 d;
	D3DXVec3Normalize(&d, dir);
	float best = length;
	int found = -1;
	D3DXVECTOR3 bestHit(0, 0, 0);
	for (int i = 0; set && i < set->count; i++) {
		const G_coll_tri_s &t = set->tris[i];
		if (D3DXVec3Dot(&t.normal, &d) >= 0)
			continue;
		const D3DXVECTOR3 end = *p - t.normal * length;
		D3DXVECTOR3 h;
		if (!D3DXPlaneIntersectLine(&h, &t.plane, p, &end))
			continue;
		const D3DXVECTOR3 hp = h - *p;
		const float dist = D3DXVec3Length(&hp);
		if (dist < best && G_CollPointInTriangle(&h, &t.c[0], &t.c[1], &t.c[2])) {
			best = dist;
			found = i;
			bestHit = h;
		}
	}
	if (found < 0)
		return false;
	const G_coll_tri_s &t = set->tris[found];
	memcpy(out->c, t.c, sizeof t.c);
	out->dist = best;
	out->hit = bestHit;
	out->normal = t.normal;
	return true;
}

int G_CollBoxSide(const G_CCollGeom *b, uint8_t mask, const D3DXVECTOR3 *c, float r)
{
	if ((mask & 1) && c->x - r < b->bmin.x)
		return 1;
	if ((mask & 2) && c->x + r > b->bmax.x)
		return 2;
	if ((mask & 4) && c->y - r < b->bmin.y)
		return 4;
	if ((mask & 8) && c->y + r > b->bmax.y)
		return 8;
	if ((mask & 16) && c->z + r < b->bmin.z)
		return 16;
	if ((mask & 32) && c->z - r > b->bmax.z)
		return 32;
	return 0;
}

bool G_IsMeshPicked(const D3DXVECTOR3 *origin, const D3DXVECTOR3 *dir, ID3DXMesh *mesh,
                    const D3DXMATRIX *world)
{
	if (!mesh)
		return false;
	D3DXMATRIX inv;
	if (!D3DXMatrixInverse(&inv, nullptr, world))
		return false;
	D3DXVECTOR3 o, d;
	D3DXVec3TransformCoord(&o, origin, &inv);
	D3DXVec3TransformNormal(&d, dir, &inv);
	BOOL hit = FALSE;
	if (FAILED(D3DXIntersect(mesh, &o, &d, &hit, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)))
		return false;
	return hit != FALSE;
}

void G_MatrixFromDirection(D3DXMATRIX *out, const D3DXVECTOR3 *dir)
{
	const float len = D3DXVec3Length(dir);
	if (!(len > kTinyLength) || (dir->x == 0 && dir->y == 1 && dir->z == 0)) {
		D3DXMatrixIdentity(out);
		return;
	}
	const D3DXVECTOR3 z = *dir / len;
	Frame(out, z, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 0));
}

void G_MatrixLookAlong(D3DXMATRIX *out, const D3DXVECTOR3 *dirIn, const D3DXVECTOR3 *pos,
                       const D3DXVECTOR3 *up)
{
	D3DXVECTOR3 dir = *dirIn;
	if (dir.x == up->x && dir.y == up->y && dir.z == up->z)
		dir.y += 0.0001f;
	const float len = D3DXVec3Length(&dir);
	if (!(len > kTinyLength)) {
		D3DXMatrixIdentity(out);
		return;
	}
	if (dir.x == dir.y)
		dir.x -= 0.0001f;
	if (dir.z == dir.y)
		dir.z -= 0.0001f;
	if (dir.z == dir.x)
		dir.x -= 0.0001f;
	D3DXVECTOR3 z;
	D3DXVec3Normalize(&z, &dir);
	Frame(out, z, *up, *pos);
}
