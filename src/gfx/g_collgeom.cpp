// g_collgeom.cpp: bounds, plane sets, sphere probes, picking and orientation matrices.
#include "gfx/g_collgeom.h"

#include "base/T_memalloc.h"

#include <cmath>
#include <cstring>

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
	int n = 0;
	for (DWORD f = 0; f < faces; f++) {
		DWORD i[3];
		for (int k = 0; k < 3; k++)
			i[k] = is32 ? ((const DWORD *)ip)[f * 3 + k] : ((const WORD *)ip)[f * 3 + k];
		if (i[0] >= verts || i[1] >= verts || i[2] >= verts)
			continue;
		G_coll_tri_s &t = tris[n++];
		for (int k = 0; k < 3; k++)
			memcpy(&t.c[k], vp + (size_t)i[k] * stride, 12);
		// Unit normal of (c1 - c0) x (c2 - c0); the plane through c0 with it (as the plane from
		// the three points would be).
		const D3DXVECTOR3 e1 = t.c[1] - t.c[0], e2 = t.c[2] - t.c[0];
		D3DXVECTOR3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
		const float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
		n = len > 0 ? n / len : D3DXVECTOR3(0, 0, 0);
		t.normal = n;
		t.plane = D3DXPLANE(n.x, n.y, n.z, -(n.x * t.c[0].x + n.y * t.c[0].y + n.z * t.c[0].z));
	}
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
