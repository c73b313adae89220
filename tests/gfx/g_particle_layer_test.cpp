// g_particle_layer_test.cpp: a type-7 item queued by a script with _Gfx.AddObjParticle draws its
// pool emitter through the render layers on the test device; indexes of no emitter draw nothing.
#include "gs_render_testutil.h"
#include "gfx/g_particle.h"
#include "gfx/gs_renderItem.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_state.h"

using namespace render_test;

// Runs the whole path from script to pixel: a pool emitter is filled by hand, a Lua script queues
// it by index in the middle one of three layers, and Render draws the queue for the pixel checks.
// The particle quads, the pool and the Lua state are set up here and released at the end.
TEST_F(RenderTest, ParticleItemsDrawTheirPoolEmitter)
{
	ASSERT_TRUE(LUA_Open(0));
	lua_State *L = LUA_GetState();
	luaL_openlibs(L);
	for (const char *lib : {"UD", "Gfx"})
		LUA_OpenEngineLibrary(L, lib);
	G_CParticleQuads::RestoreDeviceObjects(PARTICLE_BATCH);
	g_particlePool.Init(2, 8);
	// With an all-zero descriptor the emission rate is 0, so the emitter holds just the particle
	// added below.
	G_particle_desc_s d{};
	d.emission = PARTICLE_EMIT_CONTINUOUS;
	// The slot number matters: the script names this emitter as 0, and slot 1 stays free for the
	// second call.
	ASSERT_EQ(g_particlePool.Spawn(&d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
	G_particle_s p{};
	p.pos = D3DXVECTOR3(32, 32, 1);
	p.color = 0xFF00FF00;
	p.rect[2] = p.rect[3] = 1;
	p.size = 12;
	g_particlePool.Get(0)->particles.Add(p);

	// The projection maps 0 to 64 onto the 64-pixel viewport, so the particle at (32, 32) lands
	// mid-screen, and its z of 1 lies within the depth range 0 to 10.
	ASSERT_EQ(luaL_dostring(L, R"(
		_Gfx.LayerInsert({{name = 'begin'}, {name = 'particles'}, {name = 'end'}})
		_Gfx.OrderListAdd('main')
		_Gfx.OrderInsert({{name = 'begin'}, {name = 'particles'}, {name = 'end'}})
		_Gfx.TargetAdd({order = 'main', type = 'normal'})
		_Gfx.TargetAdd({type = 'present'})
		_Gfx.LayerSetActive('begin')
		_Gfx.AddSceneBegin(0)
		_Gfx.AddClearScreen(1, 0xFF000000, 1, 1.0, 0, 0)
		_Gfx.AddSetViewPort(0, 0, 64, 64, 0, 1)
		proj = _UD.MatrixCreate() _UD.MatrixOffCenterLH(proj, 0, 64, 0, 64, 0, 10)
		_Gfx.AddSetProjection(proj)
		_Gfx.AddCamera(_UD.MatrixCreate())
		_Gfx.LayerSetActive('particles')
		_Gfx.AddObjParticle(0)
		_Gfx.AddObjParticle(1) -- a free emitter
		_Gfx.AddObjParticle(7) -- no such emitter
		_Gfx.AddObjParticle(-1)
		_Gfx.LayerSetActive('end')
		_Gfx.AddSceneEnd(0)
	)"),
	          0)
	    << lua_tostring(L, -1);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	// Taking the diffuse colour alone makes the expected pixel the particle's own green, whatever
	// texture is bound.
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
	G_render.Render();
	EXPECT_EQ(Pixel(32, 32) & 0xFFFFFF, 0x00FF00u);
	// Offsets from the centre add up to 0 + 8 = 8 here, under 12; at (40, 40) they add up to 8 + 8
	// = 16.
	EXPECT_EQ(Pixel(32, 24) & 0xFFFFFF, 0x00FF00u); // within the diamond of half diagonal 12
	EXPECT_EQ(Pixel(40, 40) & 0xFFFFFF, 0u);       // outside it
	EXPECT_EQ(Pixel(2, 2) & 0xFFFFFF, 0u);
	LUA_CloseAll();
	g_particlePool.Free();
	G_CParticleQuads::InvalidateDeviceObjects();
}
