// g_collgeom_test.cpp: box sides, sphere probes on plane sets from real meshes, transformed
// bounds, picks beside and on a moved mesh, orientation matrices.
#include "common/testdevice.h"
#include "gfx/g_collgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct V
{
	float x, y, z, nx, ny, nz, u, v;
};

// A mesh of the given triangles (position, normal, texture layout).
LPD3DXMESH TriMesh(IDirect3DDevice9 *dev, const std::vector<D3DXVECTOR3> &corners)
{
	LPD3DXMESH m = nullptr;
	const DWORD faces = (DWORD)corners.size() / 3;
	EXPECT_EQ(D3DXCreateMeshFVF(faces, faces * 3, D3DXMESH_SYSTEMMEM,
	                            D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, dev, &m),
	          D3D_OK);
	V *v = nullptr;
	m->LockVertexBuffer(0, (void **)&v);
	for (size_t i = 0; i < corners.size(); i++)
		v[i] = {corners[i].x, corners[i].y, corners[i].z, 0, 1, 0, 0, 0};
	m->UnlockVertexBuffer();
	WORD *ix = nullptr;
	m->LockIndexBuffer(0, (void **)&ix);
	for (size_t i = 0; i < corners.size(); i++)
		ix[i] = (WORD)i;
	m->UnlockIndexBuffer();
	return m;
}

TEST(CollGeom, BoxSide)
{
	G_CCollGeom b;
	const D3DXVECTOR3 mn(0, 0, 0), mx(1, 1, 1);
	b.SetBox(&mn, &mx);
	EXPECT_EQ(b.extent, D3DXVECTOR3(1, 1, 1));
	EXPECT_EQ(b.corners[5], D3DXVECTOR3(1, 0, 1));
	struct Case
	{
		D3DXVECTOR3 c;
		float r;
		uint8_t mask;
		int side;
	} cases[] = {
	    {{0.05f, 0.5f, 0.5f}, 0.1f, 63, 1},
	    {{0.05f, 0.5f, 0.5f}, 0.1f, 62, 0}, // -x not asked for
	    {{0.95f, 0.5f, 0.5f}, 0.1f, 63, 2},
	    {{0.5f, 0.05f, 0.5f}, 0.1f, 63, 4},
	    {{0.5f, 0.95f, 0.5f}, 0.1f, 63, 8},
	    {{0.5f, 0.5f, 0.95f}, 0.1f, 63, 0}, // z needs the sphere wholly beyond the side
	    {{0.5f, 0.5f, 1.2f}, 0.1f, 63, 32},
	    {{0.5f, 0.5f, -0.2f}, 0.1f, 63, 16},
	    {{0.5f, 0.5f, 0.5f}, 0.1f, 63, 0},
	    {{-1, 0.5f, 0.5f}, 0.1f, 63, 1}, // the first flag in order wins
	};
	for (const Case &c : cases)
		EXPECT_EQ(G_CollBoxSide(&b, c.mask, &c.c, c.r), c.side) << c.c.x << "," << c.c.y << "," << c.c.z;
}

TEST(CollGeom, TransformedBounds)
{
	D3DXMATRIX m, s, t;
	D3DXMatrixScaling(&s, 2, 3, 4);
	D3DXMatrixTranslation(&t, 10, 0, 0);
	D3DXMatrixMultiply(&m, &s, &t);
	D3DXVECTOR3 c;
	float r = 0;
	const D3DXVECTOR3 c0(1, 1, 1);
	G_CCollGeom::TransformSphere(&c, &r, &c0, 0.5f, &m);
	EXPECT_EQ(c, D3DXVECTOR3(12, 3, 4));
	EXPECT_FLOAT_EQ(r, 1.0f); // the x scale applied to the radius, never the centre's length
	G_CCollGeom b, out;
	const D3DXVECTOR3 mn(-1, -1, -1), mx(1, 1, 1);
	b.SetBox(&mn, &mx);
	D3DXMATRIX rot;
	D3DXMatrixRotationZ(&rot, (float)M_PI / 4);
	G_CCollGeom::TransformBox(&out, &b, &rot);
	EXPECT_NEAR(out.bmax.x, sqrtf(2), 1e-5);
	EXPECT_NEAR(out.bmin.y, -sqrtf(2), 1e-5);
	EXPECT_NEAR(out.bmax.z, 1, 1e-5);
	EXPECT_NEAR(out.extent.x, 2 * sqrtf(2), 1e-5);
}

struct CollMesh : fire_test::DeviceTest
{
};

TEST_F(CollMesh, SphereProbeOnFloor)
{
	// A floor triangle whose normal points up (wound so (c1-c0) x (c2-c0) is +y), and the same
	// one upside down.
	LPD3DXMESH up = TriMesh(dev, {{-1, 0, -1}, {-1, 0, 1}, {1, 0, -1}});
	LPD3DXMESH down = TriMesh(dev, {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}});
	G_coll_planes_s su, sd;
	ASSERT_TRUE(G_CCollGeom::PlanesFromMesh(&su, up));
	ASSERT_TRUE(G_CCollGeom::PlanesFromMesh(&sd, down));
	ASSERT_EQ(su.count, 1);
	EXPECT_NEAR(su.tris[0].normal.y, 1, 1e-6);
	struct Case
	{
		G_coll_planes_s *set;
		D3DXVECTOR3 p;
		float length;
		bool hit;
		float dist;
	} cases[] = {
	    {&su, {-0.5f, 0.5f, -0.5f}, 1.0f, true, 0.5f}, {&su, {-0.5f, 0.5f, -0.5f}, 0.4f, false, 0},
	    {&su, {-0.5f, 0.5f, -0.5f}, 0.5f, false, 0}, // exactly L is not a hit
	    {&su, {0.9f, 0.5f, 0.9f}, 1.0f, false, 0},   // beside the triangle
	    {&sd, {-0.5f, 0.5f, -0.5f}, 1.0f, false, 0}, // facing away: not tested
	};
	const D3DXVECTOR3 down3(0, -1, 0);
	for (const Case &c : cases) {
		G_coll_probe_s r;
		EXPECT_EQ(G_CCollGeom::SphereProbe(&c.p, c.length, &down3, c.set, &r), c.hit) << c.length;
		if (c.hit) {
			EXPECT_NEAR(r.dist, c.dist, 1e-6);
			EXPECT_NEAR(r.hit.y, 0, 1e-6);
			EXPECT_EQ(r.normal, su.tris[0].normal);
		}
	}
	G_CCollGeom::Release(&su);
	G_CCollGeom::Release(&sd);
	EXPECT_EQ(su.count, 0);
	G_coll_probe_s r;
	const D3DXVECTOR3 p(0, 1, 0);
	EXPECT_FALSE(G_CCollGeom::SphereProbe(&p, 10, &down3, &su, &r)); // a released set finds nothing
	up->Release();
	down->Release();
}

// Every face's record in face order, with 16- and 32-bit indices, against the same arithmetic in
// double precision: whole groups of four, a degenerate face (zero normal), a face naming a vertex
// past the end (left out, the faces after it kept) and a tail of fewer than four.
TEST_F(CollMesh, PlanesOfEveryFaceInOrder)
{
	const DWORD faces = 11, verts = 12, bad = 6; // face 6 names vertex 40
	for (DWORD wide : {0u, (DWORD)D3DXMESH_32BIT}) {
		SCOPED_TRACE(wide ? "32-bit" : "16-bit");
		LPD3DXMESH m = nullptr;
		ASSERT_EQ(D3DXCreateMeshFVF(faces, verts, D3DXMESH_SYSTEMMEM | wide, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
		                            dev, &m),
		          D3D_OK);
		V *v = nullptr;
		m->LockVertexBuffer(0, (void **)&v);
		for (DWORD i = 0; i < verts; i++)
			v[i] = {sinf(i * 1.7f) * 3, cosf(i * 0.9f) * 2 + i, (float)(i % 5) - 2.5f, 0, 1, 0, 0, 0};
		v[11] = v[10]; // face 3 below has two equal corners
		m->UnlockVertexBuffer();
		std::vector<DWORD> idx;
		for (DWORD f = 0; f < faces; f++)
			idx.insert(idx.end(), {f % verts, (f * 5 + 1) % verts, (f * 7 + 3) % verts});
		idx[3 * 3] = 10, idx[3 * 3 + 1] = 11, idx[3 * 3 + 2] = 2;
		idx[bad * 3 + 1] = 40;
		void *ip = nullptr;
		m->LockIndexBuffer(0, &ip);
		for (size_t i = 0; i < idx.size(); i++)
			if (wide)
				((DWORD *)ip)[i] = idx[i];
			else
				((WORD *)ip)[i] = (WORD)idx[i];
		m->UnlockIndexBuffer();

		G_coll_planes_s set;
		ASSERT_TRUE(G_CCollGeom::PlanesFromMesh(&set, m));
		ASSERT_EQ(set.count, (int)faces - 1);
		int r = 0;
		for (DWORD f = 0; f < faces; f++) {
			if (f == bad)
				continue;
			SCOPED_TRACE(f);
			const G_coll_tri_s &t = set.tris[r++];
			double c[3][3];
			for (int k = 0; k < 3; k++) {
				const V &p = v[idx[f * 3 + k]];
				EXPECT_EQ(t.c[k], D3DXVECTOR3(p.x, p.y, p.z));
				c[k][0] = p.x, c[k][1] = p.y, c[k][2] = p.z;
			}
			const double e1[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]},
			             e2[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
			double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
			               e1[0] * e2[1] - e1[1] * e2[0]};
			const double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
			for (double &x : n)
				x = len > 0 ? x / len : 0;
			EXPECT_NEAR(t.normal.x, n[0], 1e-5);
			EXPECT_NEAR(t.normal.y, n[1], 1e-5);
			EXPECT_NEAR(t.normal.z, n[2], 1e-5);
			EXPECT_EQ(t.plane.a, t.normal.x);
			EXPECT_EQ(t.plane.c, t.normal.z);
			EXPECT_NEAR(t.plane.d, -(n[0] * c[0][0] + n[1] * c[0][1] + n[2] * c[0][2]), 1e-4);
		}
		EXPECT_EQ(set.tris[3].normal, D3DXVECTOR3(0, 0, 0)); // the degenerate face
		G_CCollGeom::Release(&set);
		m->Release();
	}
}

// Vertices of 16 bytes or more are read four faces at a time, smaller ones face by face: the
// same faces give the same records to the bit either way (positions only, 12 bytes, against
// position, normal and texture, 32 bytes), through a degenerate face, faces whose normal
// overflows, a face left out and a tail of fewer than four.
TEST_F(CollMesh, FourFacesAtATimeAsOneByOne)
{
	const DWORD verts = 14;
	std::vector<D3DXVECTOR3> pos;
	for (DWORD i = 0; i < verts; i++)
		pos.push_back({sinf(i * 2.3f) * 50, cosf(i * 1.1f) * 7 - i, (float)(i % 3) * 0.25f});
	pos[12] = {1e30f, -1e30f, 3};
	pos[13] = {-1e30f, 2, 1e30f};
	std::vector<WORD> idx;
	for (DWORD f = 0; f < 10; f++)
		idx.insert(idx.end(), {(WORD)(f % 12), (WORD)((f * 5 + 1) % 12), (WORD)((f * 7 + 3) % 12)});
	idx.insert(idx.end(), {12, 13, 0, 1, 1, 1, 2, 99, 3, 13, 4, 12, 5, 6, 7});
	auto planes = [&](DWORD fvf, G_coll_planes_s *set) {
		LPD3DXMESH m = nullptr;
		ASSERT_EQ(D3DXCreateMeshFVF((DWORD)idx.size() / 3, verts, D3DXMESH_SYSTEMMEM, fvf, dev, &m), D3D_OK);
		const DWORD stride = m->GetNumBytesPerVertex();
		BYTE *v = nullptr;
		m->LockVertexBuffer(0, (void **)&v);
		memset(v, 0x7F, (size_t)stride * verts);
		for (DWORD i = 0; i < verts; i++)
			memcpy(v + (size_t)i * stride, &pos[i], 12);
		m->UnlockVertexBuffer();
		void *ip = nullptr;
		m->LockIndexBuffer(0, &ip);
		memcpy(ip, idx.data(), idx.size() * 2);
		m->UnlockIndexBuffer();
		ASSERT_TRUE(G_CCollGeom::PlanesFromMesh(set, m));
		m->Release();
	};
	G_coll_planes_s one, four;
	planes(D3DFVF_XYZ, &one);
	planes(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, &four);
	ASSERT_EQ(one.count, (int)idx.size() / 3 - 1); // the face naming vertex 99 is left out
	ASSERT_EQ(four.count, one.count);
	for (int i = 0; i < one.count; i++)
		EXPECT_EQ(memcmp(&one.tris[i], &four.tris[i], sizeof(G_coll_tri_s)), 0) << "record " << i;
	EXPECT_EQ(four.tris[11].normal, D3DXVECTOR3(0, 0, 0)); // corners 1, 1, 1
	EXPECT_EQ(four.tris[12].c[0], pos[13]);                 // the face after the one left out
	G_CCollGeom::Release(&one);
	G_CCollGeom::Release(&four);
}

TEST_F(CollMesh, PicksBesideAndOnAMovedMesh)
{
	LPD3DXMESH m = TriMesh(dev, {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}});
	const D3DXVECTOR3 org(5, 0, -10), dir(0, 0, 1);
	D3DXMATRIX world;
	D3DXMatrixIdentity(&world);
	EXPECT_FALSE(G_IsMeshPicked(&org, &dir, m, &world));
	D3DXMatrixTranslation(&world, 5, 0, 3);
	EXPECT_TRUE(G_IsMeshPicked(&org, &dir, m, &world));
	D3DXMATRIX scaled;
	D3DXMatrixScaling(&scaled, 0.1f, 0.1f, 1);
	scaled._41 = 5.5f; // small and moved just off the ray
	EXPECT_FALSE(G_IsMeshPicked(&org, &dir, m, &scaled));
	EXPECT_FALSE(G_IsMeshPicked(&org, &dir, nullptr, &world));
	m->Release();
}

TEST(CollGeom, OrientationMatrices)
{
	struct Case
	{
		D3DXVECTOR3 dir;
		bool identity;
	} cases[] = {{{0, 0, 1}, true},   {{0, 1, 0}, true},  {{0, 0, 0}, true}, {{0, -1, 0}, false},
	             {{1, -1, 0}, false}, {{3, 0, 0}, false}, {{1, 2, 3}, false}};
	for (const Case &c : cases) {
		D3DXMATRIX m;
		G_MatrixFromDirection(&m, &c.dir);
		if (c.identity) {
			EXPECT_TRUE(D3DXMatrixIsIdentity(&m)) << c.dir.x << c.dir.y << c.dir.z;
			continue;
		}
		// Orthonormal rows, z along the direction.
		const D3DXVECTOR3 x(m._11, m._12, m._13), y(m._21, m._22, m._23), z(m._31, m._32, m._33);
		D3DXVECTOR3 d;
		D3DXVec3Normalize(&d, &c.dir);
		EXPECT_NEAR(D3DXVec3Length(&x), 1, 1e-5);
		EXPECT_NEAR(D3DXVec3Length(&y), 1, 1e-5);
		EXPECT_NEAR(D3DXVec3Dot(&x, &y), 0, 1e-5);
		EXPECT_NEAR(D3DXVec3Dot(&z, &d), 1, 1e-5);
	}
	D3DXMATRIX m;
	const D3DXVECTOR3 dir(0, 0, 2), pos(1, 2, 3), up(0, 1, 0);
	G_MatrixLookAlong(&m, &dir, &pos, &up);
	EXPECT_NEAR(m._11, 1, 1e-3);
	EXPECT_NEAR(m._22, 1, 1e-3);
	EXPECT_NEAR(m._33, 1, 1e-3);
	EXPECT_EQ(m._41, 1.f);
	EXPECT_EQ(m._43, 3.f);
	// Looking straight down the up vector: a full frame, no zero row.
	const D3DXVECTOR3 downDir(0, -1, 0);
	G_MatrixLookAlong(&m, &downDir, &pos, &up);
	const D3DXVECTOR3 x(m._11, m._12, m._13);
	EXPECT_NEAR(D3DXVec3Length(&x), 1, 1e-4);
}

} // namespace
