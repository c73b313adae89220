// g_primitive_test.cpp: the plane's buffers and pixels on the real device, and fog states read
// back from it.
#include "common/testdevice.h"
#include "g_scene_fixture.h"
#include "gfx/g_primitive.h"

#include <cstring>

using namespace fire_test;

namespace {

// Checks the plane primitive by locking its buffers and by drawing it, and the fog helper by
// reading render states back. The fixture adds nothing of its own; the device is created once for
// the suite, so render states carry over from test to test and each test sets the ones it relies
// on.
struct Plane : SceneDeviceTest
{
};

TEST_F(Plane, BuffersOfOneAndTwoCells)
{
	G_CPrim2dPlane p;
	ASSERT_EQ(p.RestoreDeviceObjects(1, 1), 0);
	EXPECT_EQ(p.VertexCount(), 4u);
	EXPECT_EQ(p.IndexCount(), 6u);
	G_plane_vertex_s *v = nullptr;
	ASSERT_EQ(p.VertexBuffer()->Lock(0, 0, (void **)&v, D3DLOCK_READONLY), D3D_OK);
	// Each row is x, y, u, v; v runs against y, so the bottom edge at y -0.5 has v 1.
	const float want[4][4] = {
	    {-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 1, 1}, {-0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 1, 0}};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(v[i].x, want[i][0]);
		EXPECT_EQ(v[i].y, want[i][1]);
		EXPECT_EQ(v[i].u, want[i][2]);
		EXPECT_EQ(v[i].v, want[i][3]);
		EXPECT_EQ(v[i].nz, -1.f);
	}
	p.VertexBuffer()->Unlock();
	WORD *ix = nullptr;
	ASSERT_EQ(p.IndexBuffer()->Lock(0, 0, (void **)&ix, D3DLOCK_READONLY), D3D_OK);
	// For a cell whose first vertex is i, with r vertices to a row, the order is i+1, i, i+r, then
	// i+1, i+r, i+r+1; here i is 0 and r is 2.
	const WORD wantIx[6] = {1, 0, 2, 1, 2, 3};
	EXPECT_EQ(memcmp(ix, wantIx, sizeof wantIx), 0);
	p.IndexBuffer()->Unlock();

	ASSERT_EQ(p.RestoreDeviceObjects(2, 1), 0); // restoring again replaces the buffers
	EXPECT_EQ(p.VertexCount(), 6u);
	EXPECT_EQ(p.IndexCount(), 12u);
	ASSERT_EQ(p.IndexBuffer()->Lock(0, 0, (void **)&ix, D3DLOCK_READONLY), D3D_OK);
	// The second cell has i = 1, and two cells across give r = 3: 2, 1, 4, then 2, 4, 5.
	const WORD second[6] = {2, 1, 4, 2, 4, 5};
	EXPECT_EQ(memcmp(ix + 6, second, sizeof second), 0);
	p.IndexBuffer()->Unlock();
	EXPECT_EQ(p.InvalidateDeviceObjects(), 0);
	EXPECT_EQ(p.VertexBuffer(), nullptr);
	D3DXMATRIX m;
	D3DXMatrixIdentity(&m);
	EXPECT_EQ(p.Render(&m), 0); // released: draws nothing
	EXPECT_EQ(p.RestoreDeviceObjects(0, 1), E_FAIL);
	// 300 by 300 cells would need 301 * 301 = 90601 vertices, more than a 16-bit index can
	// address.
	EXPECT_EQ(p.RestoreDeviceObjects(300, 300), E_FAIL);
}

TEST_F(Plane, DrawsWhereItsMatrixPutsIt)
{
	G_CPrim2dPlane p;
	ASSERT_EQ(p.RestoreDeviceObjects(1, 1), 0);
	D3DXMATRIX id, world;
	D3DXMatrixIdentity(&id);
	FlatView(FALSE);
	dev->SetTexture(0, nullptr);
	// The unit plane scaled to the right half of the screen, vertically full.
	D3DXMatrixScaling(&world, 1, 2, 1);
	// After scaling, x spans -0.5 to 0.5, so this shift gives 0 to 1, the right half of clip
	// space; z 0.5 sits inside the 0 to 1 depth range.
	world._41 = 0.5f;
	world._43 = 0.5f;
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
	dev->BeginScene();
	EXPECT_EQ(p.Render(&world), 0);
	dev->EndScene();
	EXPECT_RGB(Pixel(48, 32), 0xFFFFFFu, 2);
	EXPECT_RGB(Pixel(16, 32), 0x000000u, 2);
}

TEST_F(Plane, FogStatesReadBack)
{
	auto state = [&](D3DRENDERSTATETYPE s) {
		// The odd start value keeps a read that stores nothing from passing as 0 or FALSE.
		DWORD v = 0xDEAD;
		dev->GetRenderState(s, &v);
		return v;
	};
	// Float render states travel as the raw bits of a DWORD, so expected values are converted the
	// same way.
	auto bits = [](float f) {
		DWORD d;
		memcpy(&d, &f, 4);
		return d;
	};
	// Known values first, so the checks below can tell a state left alone from one that was
	// written.
	dev->SetRenderState(D3DRS_FOGSTART, 0);
	dev->SetRenderState(D3DRS_FOGEND, 0);
	dev->SetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
	G_SetFog(true, false, 0x00112233, 1, true, 5, 50, 0.25f); // exponential vertex fog, range
	EXPECT_EQ(state(D3DRS_FOGENABLE), (DWORD)TRUE);
	EXPECT_EQ(state(D3DRS_FOGCOLOR), 0x00112233u);
	EXPECT_EQ(state(D3DRS_FOGVERTEXMODE), 1u);
	EXPECT_EQ(state(D3DRS_RANGEFOGENABLE), (DWORD)TRUE);
	EXPECT_EQ(state(D3DRS_FOGDENSITY), bits(0.25f));
	EXPECT_EQ(state(D3DRS_FOGSTART), 0u); // neither start nor end for mode 1
	EXPECT_EQ(state(D3DRS_FOGEND), 0u);
	dev->SetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
	G_SetFog(true, true, 0, 3, true, 5, 50, 0.5f); // linear table fog: range fog untouched
	EXPECT_EQ(state(D3DRS_FOGTABLEMODE), 3u);
	EXPECT_EQ(state(D3DRS_RANGEFOGENABLE), (DWORD)FALSE);
	EXPECT_EQ(state(D3DRS_FOGSTART), bits(5));
	EXPECT_EQ(state(D3DRS_FOGEND), bits(50));
	// Still the density of the first call: linear mode ignores the 0.5 passed here.
	EXPECT_EQ(state(D3DRS_FOGDENSITY), bits(0.25f));
	G_SetFog(false, false, 0, 0, false, 0, 0, 0);
	EXPECT_EQ(state(D3DRS_FOGENABLE), (DWORD)FALSE);
}

} // namespace
