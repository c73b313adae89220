// d3dx9mesh_test.cpp: ID3DXMesh and the mesh tools on the real headless device: vertex sizes,
// clones, subsets drawn and read back, cleaning, a quad's tangent frame, bounds, intersection
// distances and reference counting.
#include "common/testdevice.h"
#include "platform/d3dx/d3dx9mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Field order and sizes must match COL_FVF, since Make copies these structs into the vertex buffer
// as raw bytes: three floats, then a packed ARGB colour, 16 bytes.
struct ColVertex
{
	float x, y, z;
	DWORD colour;
};
const DWORD COL_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Matches PNT_FVF byte for byte: position, normal and one texture set of two floats, 32 bytes or 8
// floats. Tests that read a vertex buffer as floats depend on this order.
struct PntVertex
{
	float x, y, z, nx, ny, nz, u, v;
};
const DWORD PNT_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Adds mesh building to the device fixture, whose dev is used for creation. Make and Quad hand
// back a mesh with one reference, which the calling test must release.
struct MeshTest : fire_test::DeviceTest
{
	// A mesh of `faces` faces over the given vertices, indices and subsets.
	template <class V>
	LPD3DXMESH Make(DWORD fvf, const V *v, DWORD nv, const WORD *idx, DWORD faces, const DWORD *attr,
	                DWORD options = D3DXMESH_SYSTEMMEM)
	{
		LPD3DXMESH m = nullptr;
		// EXPECT followed by a null return, because ASSERT can only be used in a function
		// returning void. Callers have to check the pointer themselves.
		EXPECT_EQ(D3DXCreateMeshFVF(faces, nv, options, fvf, dev, &m), D3D_OK);
		if (!m)
			return nullptr;
		void *p = nullptr;
		m->LockVertexBuffer(0, &p);
		memcpy(p, v, nv * sizeof(V));
		m->UnlockVertexBuffer();
		m->LockIndexBuffer(0, &p);
		// Three 16-bit indices per face, 6 bytes. The options must therefore not include
		// D3DXMESH_32BIT, or this would fill only half of the buffer with the wrong layout.
		memcpy(p, idx, faces * 6);
		m->UnlockIndexBuffer();
		// One DWORD per face names its subset. Without a list the attribute buffer is left as the
		// mesh was created.
		if (attr) {
			DWORD *a = nullptr;
			m->LockAttributeBuffer(0, &a);
			memcpy(a, attr, faces * 4);
			m->UnlockAttributeBuffer();
		}
		return m;
	}

	// A unit quad in the x-y plane facing -z, as two faces (subsets 0 and 1).
	LPD3DXMESH Quad(DWORD options = D3DXMESH_SYSTEMMEM)
	{
		// v is 1 along the bottom edge and 0 along the top, so it grows as y falls; the tangent
		// frame test relies on this. The two faces share vertices 1 and 2, the diagonal.
		static const PntVertex v[4] = {{-0.5f, -0.5f, 0, 0, 0, -1, 0, 1},
		                               {0.5f, -0.5f, 0, 0, 0, -1, 1, 1},
		                               {-0.5f, 0.5f, 0, 0, 0, -1, 0, 0},
		                               {0.5f, 0.5f, 0, 0, 0, -1, 1, 0}};
		static const WORD idx[6] = {0, 2, 1, 1, 2, 3};
		static const DWORD attr[2] = {0, 1};
		return Make(PNT_FVF, v, 4, idx, 2, attr, options);
	}
};

TEST(D3DXMeshFormat, VertexSizesAndDeclarations)
{
	// A set without a size flag has two floats, so TEX2 with TEXCOORDSIZE3(1) is 12 + 8 + 12.
	// XYZB5 with LASTBETA_UBYTE4 is four float weights plus four bytes of indices. Formats without
	// a position give 0.
	struct Case
	{
		DWORD fvf;
		UINT size;
	} cases[] = {
	    {D3DFVF_XYZ, 12},
	    {D3DFVF_XYZ | D3DFVF_NORMAL, 24},
	    {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, 20},
	    {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
	    {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 12 + 8 + 12},
	    {D3DFVF_XYZ | D3DFVF_TEX8, 12 + 8 * 8},
	    {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 16},
	    {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},
	    {D3DFVF_XYZB1, 16},
	    {D3DFVF_XYZB2 | D3DFVF_NORMAL, 20 + 12},
	    {D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4, 12 + 16 + 4},
	    {0, 0},
	    {D3DFVF_NORMAL, 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;

	D3DVERTEXELEMENT9 d[MAX_FVF_DECL_SIZE];
	ASSERT_EQ(D3DXDeclaratorFromFVF(PNT_FVF | D3DFVF_DIFFUSE, d), D3D_OK);
	// The end marker is not counted: position, normal, colour and texture coordinate make 4.
	ASSERT_EQ(D3DXGetDeclLength(d), 4u);
	EXPECT_EQ(d[1].Usage, D3DDECLUSAGE_NORMAL);
	EXPECT_EQ(d[1].Offset, 12);
	EXPECT_EQ(d[2].Usage, D3DDECLUSAGE_COLOR);
	// The colour follows the normal at 24 and takes 4 bytes, which pushes the texture coordinates
	// from 24 to 28.
	EXPECT_EQ(d[2].Offset, 24);
	EXPECT_EQ(d[3].Usage, D3DDECLUSAGE_TEXCOORD);
	EXPECT_EQ(d[3].Offset, 28);
}

TEST_F(MeshTest, CreateRejectsBadArguments)
{
	LPD3DXMESH m = nullptr;
	// In turn: no faces, more vertices than 16-bit indices can reach, a format without a position,
	// and no device. m must still be null after all four.
	EXPECT_EQ(D3DXCreateMeshFVF(0, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, dev, &m), D3DERR_INVALIDCALL);
	EXPECT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, dev, &m), D3DERR_INVALIDCALL);
	EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_NORMAL, dev, &m), D3DERR_INVALIDCALL);
	EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, nullptr, &m), D3DERR_INVALIDCALL);
	EXPECT_EQ(m, nullptr);
	// The vertex count refused above is accepted once the mesh has 32-bit indices.
	ASSERT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DFVF_XYZ, dev, &m), D3D_OK);
	EXPECT_EQ(m->GetNumBytesPerVertex(), 12u);
	m->Release();
}

TEST_F(MeshTest, CloneConvertsElementByElement)
{
	LPD3DXMESH q = Quad();
	ASSERT_TRUE(q);
	// To position + diffuse + two texture sets (the second of 3 floats): normal dropped,
	// colour and the second set zero, texture 0 kept.
	LPD3DXMESH c = nullptr;
	const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1);
	ASSERT_EQ(q->CloneMeshFVF(D3DXMESH_MANAGED | D3DXMESH_32BIT, fvf, dev, &c), D3D_OK);
	EXPECT_EQ(c->GetFVF(), fvf);
	EXPECT_EQ(c->GetNumBytesPerVertex(), 12u + 4 + 8 + 12);
	float *v = nullptr;
	ASSERT_EQ(c->LockVertexBuffer(D3DLOCK_READONLY, (void **)&v), D3D_OK);
	// The clone's stride is 36 bytes, 9 floats: position at 0, colour at 3, texture 0 at 4 and the
	// second set at 6.
	const float *v3 = v + 3 * 9; // vertex 3
	EXPECT_FLOAT_EQ(v3[0], 0.5f);
	EXPECT_FLOAT_EQ(v3[1], 0.5f);
	DWORD colour;
	// The colour occupies a float slot, so its bits are copied out rather than converted.
	memcpy(&colour, &v3[3], 4);
	EXPECT_EQ(colour, 0u);
	EXPECT_FLOAT_EQ(v3[4], 1.0f);
	EXPECT_FLOAT_EQ(v3[5], 0.0f);
	EXPECT_FLOAT_EQ(v3[6], 0.0f);
	c->UnlockVertexBuffer();
	DWORD *i32 = nullptr;
	ASSERT_EQ(c->LockIndexBuffer(D3DLOCK_READONLY, (void **)&i32), D3D_OK);
	// The source has 16-bit indices and the clone 32-bit ones, so they must be widened one by one;
	// the last index of the quad is still 3.
	EXPECT_EQ(i32[5], 3u);
	c->UnlockIndexBuffer();
	DWORD n = 0;
	// The first call, with a null table, only returns the number of entries; the second fills the
	// array.
	ASSERT_EQ(c->GetAttributeTable(nullptr, &n), D3D_OK);
	ASSERT_EQ(n, 2u);
	D3DXATTRIBUTERANGE r[2];
	ASSERT_EQ(c->GetAttributeTable(r, &n), D3D_OK);
	EXPECT_EQ(r[1].AttribId, 1u);
	EXPECT_EQ(r[1].FaceStart, 1u);
	// Subset 1 is face 1 with indices 1, 2, 3, so its vertex range starts at 1 and covers 3
	// vertices.
	EXPECT_EQ(r[1].VertexStart, 1u);
	EXPECT_EQ(r[1].VertexCount, 3u);
	c->Release();
	q->Release();
}

TEST_F(MeshTest, DrawSubsetDrawsOnlyItsFaces)
{
	// Two full-height halves of the screen: left subset 1 red, right subset 0 green.
	static const ColVertex v[8] = {{-1, -1, 0.5f, 0xFFFF0000}, {0, -1, 0.5f, 0xFFFF0000},
	                               {-1, 1, 0.5f, 0xFFFF0000},  {0, 1, 0.5f, 0xFFFF0000},
	                               {0, -1, 0.5f, 0xFF00FF00},  {1, -1, 0.5f, 0xFF00FF00},
	                               {0, 1, 0.5f, 0xFF00FF00},   {1, 1, 0.5f, 0xFF00FF00}};
	static const WORD idx[12] = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
	static const DWORD attr[4] = {1, 1, 0, 0};
	LPD3DXMESH m = Make(COL_FVF, v, 8, idx, 4, attr, D3DXMESH_MANAGED);
	ASSERT_TRUE(m);
	// With lighting off the vertex colours reach the target unchanged, and with culling and depth
	// testing off, only the choice of subset decides what appears.
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	// Subset 2 has no faces: drawing it must still succeed and leave both halves in the clear
	// colour.
	for (DWORD s = 0; s < 3; s++) {
		// Clearing on each pass removes the previous subset's pixels, so the half that is not
		// drawn must show the background.
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000080, 1.f, 0);
		dev->BeginScene();
		ASSERT_EQ(m->DrawSubset(s), D3D_OK);
		dev->EndScene();
		SCOPED_TRACE(s);
		EXPECT_RGB(Pixel(16, 32), s == 1 ? 0xFF0000u : 0x000080u, 2);
		EXPECT_RGB(Pixel(48, 32), s == 0 ? 0x00FF00u : 0x000080u, 2);
	}
	m->Release();
}

TEST_F(MeshTest, CleanDropsDegenerateFaces)
{
	static const PntVertex v[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}};
	// Face 1 uses vertex 0 twice. Face 2 joins (0, 0), (1, 0) and (2, 0), which lie on one line.
	// Faces 0 and 3 have area and stay.
	static const WORD idx[12] = {0, 2, 1, 0, 0, 1, 0, 1, 3, 1, 2, 3};
	static const DWORD attr[4] = {5, 6, 7, 8};
	LPD3DXMESH m = Make(PNT_FVF, v, 4, idx, 4, attr);
	LPD3DXMESH c = nullptr;
	ASSERT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, m, nullptr, &c, nullptr, nullptr), D3D_OK);
	ASSERT_EQ(c->GetNumFaces(), 2u); // the repeated index and the collinear face go
	DWORD *a = nullptr;
	c->LockAttributeBuffer(0, &a);
	// Attributes must move with their faces: the survivors keep 5 and 8, so the list closes up
	// without taking the first two values.
	EXPECT_EQ(a[0], 5u);
	EXPECT_EQ(a[1], 8u);
	c->UnlockAttributeBuffer();
	c->Release();
	m->Release();
}

TEST_F(MeshTest, QuadTangentFrame)
{
	LPD3DXMESH q = Quad();
	static const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
	                                         {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
	                                         {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
	                                         {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
	                                         {0, 44, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
	                                         D3DDECL_END()};
	LPD3DXMESH c = nullptr;
	// The quad's own format has no room for a tangent or binormal, so it is first cloned into a
	// layout that has both; the call below writes its results into that clone.
	ASSERT_EQ(q->CloneMesh(D3DXMESH_MANAGED, decl, dev, &c), D3D_OK);
	// A layout with tangents has no FVF equivalent, so the mesh reports 0.
	EXPECT_EQ(c->GetFVF(), 0u);
	ASSERT_EQ(D3DXComputeTangentFrameEx(c, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_TANGENT, 0,
	                                    D3DDECLUSAGE_BINORMAL, 0, D3DDECLUSAGE_NORMAL, 0, 0, nullptr, 0.01f,
	                                    0.25f, 0.01f, nullptr, nullptr),
	          D3D_OK);
	float *v = nullptr;
	ASSERT_EQ(c->LockVertexBuffer(D3DLOCK_READONLY, (void **)&v), D3D_OK);
	for (int i = 0; i < 4; i++) {
		// The stride is 56 bytes, 14 floats. The tangent at byte 32 is float 8, and the binormal
		// follows three floats later at byte 44.
		const float *t = v + i * 14 + 8, *b = t + 3;
		// u grows with x, v grows downwards (with -y).
		EXPECT_NEAR(t[0], 1, 1e-5);
		EXPECT_NEAR(t[1], 0, 1e-5);
		EXPECT_NEAR(t[2], 0, 1e-5);
		EXPECT_NEAR(b[0], 0, 1e-5);
		EXPECT_NEAR(b[1], -1, 1e-5);
		EXPECT_NEAR(b[2], 0, 1e-5);
	}
	c->UnlockVertexBuffer();
	// The mesh draws through its declaration.
	EXPECT_EQ(c->DrawSubset(0), D3D_OK);
	// A layout without a tangent is refused.
	EXPECT_EQ(D3DXComputeTangentFrameEx(q, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_TANGENT, 0, D3DX_DEFAULT, 0,
	                                    D3DDECLUSAGE_NORMAL, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr),
	          D3DERR_INVALIDCALL);
	c->Release();
	q->Release();
}

TEST(D3DXMeshBounds, BoxAndSphere)
{
	const PntVertex v[3] = {{0, 0, 0}, {4, 0, 0}, {2, 3, -1}};
	D3DXVECTOR3 mn, mx, c;
	float r = 0;
	// The position comes first in PntVertex, so the array can be passed as vectors, with the
	// stride stepping over normal and texture coordinates.
	ASSERT_EQ(D3DXComputeBoundingBox((const D3DXVECTOR3 *)v, 3, sizeof(PntVertex), &mn, &mx), D3D_OK);
	EXPECT_EQ(mn, D3DXVECTOR3(0, 0, -1));
	EXPECT_EQ(mx, D3DXVECTOR3(4, 3, 0));
	ASSERT_EQ(D3DXComputeBoundingSphere((const D3DXVECTOR3 *)v, 3, sizeof(PntVertex), &c, &r), D3D_OK);
	// The centre is the average of the points: (0 + 4 + 2) / 3 = 2, 3 / 3 = 1 and -1 / 3.
	EXPECT_NEAR(c.x, 2, 1e-6);
	EXPECT_NEAR(c.y, 1, 1e-6);
	EXPECT_NEAR(c.z, -1.0f / 3, 1e-6);
	// The radius reaches the farthest point. The first two are at squared distance 4 + 1 + 1/9,
	// the third only at 4 + 4/9.
	EXPECT_NEAR(r, sqrtf(4 + 1 + 1.0f / 9), 1e-5);
	EXPECT_EQ(D3DXComputeBoundingBox((const D3DXVECTOR3 *)v, 0, sizeof(PntVertex), &mn, &mx),
	          D3DERR_INVALIDCALL);
}

TEST_F(MeshTest, IntersectFindsNearestFace)
{
	// Two parallel quads at z = 0 and z = 2 (the far one first in the face order).
	PntVertex v[8];
	// Bit 0 of i picks the side in x and bit 1 the side in y, giving the same corner order as
	// Quad. The first four vertices lie at z = 2, the next four at z = 0.
	for (int q = 0; q < 2; q++)
		for (int i = 0; i < 4; i++)
			v[q * 4 + i] = {(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, q ? 0.f : 2.f, 0, 0, -1, 0, 0};
	static const WORD idx[12] = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
	LPD3DXMESH m = Make(PNT_FVF, v, 8, idx, 4, nullptr);
	struct Case
	{
		D3DXVECTOR3 org, dir;
		BOOL hit;
		float dist;
		DWORD firstFace; // the quad hit: faces 0-1 far, 2-3 near
	} cases[] = {
	    {{0.5f, -0.5f, -3}, {0, 0, 1}, TRUE, 3, 2},    // the nearer quad, after the far one in the list
	    {{0.5f, -0.5f, -3}, {0, 0, 2}, TRUE, 1.5f, 2}, // in units of the direction's length
	    {{0.5f, -0.5f, 1}, {0, 0, 1}, TRUE, 1, 0},     // the near one is behind the origin
	    {{0.5f, -0.5f, 3}, {0, 0, 1}, FALSE, 0, 0},    // both behind the origin
	    {{1.5f, 0, -3}, {0, 0, 1}, FALSE, 0, 0},       // beside
	};
	for (const Case &c : cases) {
		// The outputs start at values no correct hit would give, so a result that was never
		// written shows up in the checks.
		BOOL hit = 7;
		DWORD face = 99, count = 0;
		float u = -1, vv = -1, d = -1;
		// A miss is not an error: the call returns D3D_OK for every case, and only hit tells the
		// two apart.
		ASSERT_EQ(D3DXIntersect(m, &c.org, &c.dir, &hit, &face, &u, &vv, &d, nullptr, &count), D3D_OK);
		EXPECT_EQ(hit, c.hit);
		if (c.hit) {
			EXPECT_NEAR(d, c.dist, 1e-5);
			// The rays at (0.5, -0.5) run through the diagonal shared by both faces of a quad,
			// where x + y = 0, so either face is a correct answer.
			EXPECT_TRUE(face == c.firstFace || face == c.firstFace + 1) << face;
			EXPECT_GE(u, 0.f);
			EXPECT_GE(vv, 0.f);
			EXPECT_LE(u + vv, 1.f);
		}
	}
	// All hits and barycentrics: through vertex 4's corner region of face 2 (4, 6, 5).
	const D3DXVECTOR3 org(-0.5f, -1, -1), dir(0, 0, 1);
	BOOL hit;
	DWORD face, count;
	float u, vv, d;
	LPD3DXBUFFER all = nullptr;
	ASSERT_EQ(D3DXIntersect(m, &org, &dir, &hit, &face, &u, &vv, &d, &all, &count), D3D_OK);
	ASSERT_TRUE(hit);
	// The ray passes through both quads, one hit in each, and the buffer holds one
	// D3DXINTERSECTINFO per hit. The caller owns that buffer and releases it.
	EXPECT_EQ(count, 2u);
	ASSERT_TRUE(all);
	EXPECT_EQ(all->GetBufferSize(), 2 * sizeof(D3DXINTERSECTINFO));
	all->Release();
	EXPECT_EQ(face, 2u);
	EXPECT_NEAR(u, 0, 1e-5);      // weight of vertex 6 (-1, 1)
	// The ray meets the bottom edge at x = -0.5, a quarter of the way from vertex 4 at -1 to
	// vertex 5 at 1, so vertex 6 has no weight.
	EXPECT_NEAR(vv, 0.25f, 1e-5); // weight of vertex 5 (1, -1)
	m->Release();
}

TEST_F(MeshTest, SharedMeshIsReleasedOnce)
{
	LPD3DXMESH m = Quad(D3DXMESH_MANAGED);
	IDirect3DVertexBuffer9 *vb = nullptr;
	// Takes a separate reference on the buffer, so it outlives the mesh and its count can be
	// checked at the end. If the mesh kept its own reference, the last Release would return 1.
	ASSERT_EQ(m->GetVertexBuffer(&vb), D3D_OK);
	EXPECT_EQ(m->AddRef(), 2u); // a second holder (an instance)
	EXPECT_EQ(m->Release(), 1u);
	EXPECT_EQ(m->Release(), 0u);
	EXPECT_EQ(vb->Release(), 0u); // the mesh let go of its buffer
}

TEST(D3DXErrorString, NamesCodes)
{
	// Building strings compares the text; comparing the returned pointers with the literals would
	// compare addresses.
	EXPECT_EQ(std::u16string(DXGetErrorStringW(D3DERR_INVALIDCALL)), u"D3DERR_INVALIDCALL");
	EXPECT_EQ(std::u16string(DXGetErrorStringW(E_OUTOFMEMORY)), u"E_OUTOFMEMORY");
	// A code without a name gives a fixed text rather than null, so the result can go straight
	// into a string.
	EXPECT_EQ(std::u16string(DXGetErrorStringW((HRESULT)0x12345678)), u"Unknown");
}

} // namespace
