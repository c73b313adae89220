// g_particle_test.cpp: emitters and particles with a fixed random ring (emission counts and
// timing, status, gravity, distance kill, swap-with-last, depend timers, triangle shapes, blast
// directions, capacity, the pool's slots) and the quads drawn on the real device and read back
// (each variant, a rotated one, 2500 quads in three batches, a lost/reset cycle).
#include "common/luatest.h"
#include "common/testdevice.h"
#include "gfx/g_collgeom.h"
#include "gfx/g_particle.h"
#include "gfx/g_textur.h"
#include "gfx/gs_renderState.h"
#include "sys/s_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

using namespace fire_test;

namespace {

void SetRing(std::initializer_list<float> values)
{
	int i = 0;
	for (float v : values)
		g_randTable.values[1 + i++] = v;
	g_randTable.read = 0;
	g_randState = 1;
}

template <class T> void Const(TCModificatorDesc<T> &d, const T &v)
{
	d.start.base = v;
	d.Finish();
}

template <class T> void Linear(TCModificatorDesc<T> &d, float time, const T &from, const T &to)
{
	d.time = time;
	d.start.base = from;
	d.end.base = to;
	d.Finish();
}

G_particle_desc_s Desc(uint32_t emission)
{
	G_particle_desc_s d{};
	d.emission = emission;
	Const(d.speed, 1.0f);
	Const(d.size, 0.5f);
	Const(d.color, (D3DCOLOR)0xFFFFFFFF);
	return d;
}

struct Emitter : G_CParticleEmitter
{
	explicit Emitter(int capacity = 100) { Init(capacity); }
	void Go(const G_particle_desc_s &d) { Start(&d, nullptr, nullptr, planeSet, nullptr, nullptr, nullptr, nullptr); }
	const G_coll_planes_s *planeSet = nullptr;
};

} // namespace

TEST(ParticleEmitter, ContinuousRateStatusAndLifetimes)
{
	SetRing({});
	G_particle_desc_s d = Desc(PARTICLE_EMIT_CONTINUOUS);
	Const(d.emit_per_sec, 4.0f);
	Emitter e; // emiter_time 0 and emiter_particles 0: never ends by itself
	e.Go(d);
	EXPECT_EQ(e.Count(), 0);
	e.Update(0.375f, nullptr, nullptr, nullptr);
	EXPECT_EQ(e.Count(), 1);
	EXPECT_FLOAT_EQ(e.accum, 0.125f);
	e.Update(0.375f, nullptr, nullptr, nullptr);
	EXPECT_EQ(e.Count(), 3);
	EXPECT_FLOAT_EQ(e.accum, 0.0f);
	for (int i = 0; i < 50; i++)
		e.Update(1.0f, nullptr, nullptr, nullptr);
	EXPECT_EQ(e.status, 0u);

	// emiter_time 2 and a budget of 0: status 4 at the first update.
	Const(d.emiter_time, 2.0f);
	e.Go(d);
	e.Update(0.1f, nullptr, nullptr, nullptr);
	EXPECT_EQ(e.status, 4u);
	// A budget of 3 reached and the lifetime over; with kill flags only once no particle lives.
	Const(d.emiter_particles, 3);
	Const(d.emiter_time, 1.0f);
	e.Go(d);
	e.Update(0.9f, nullptr, nullptr, nullptr);
	EXPECT_EQ(e.emitted, 3);
	EXPECT_EQ(e.status, 4u);
	e.Update(0.2f, nullptr, nullptr, nullptr);
	EXPECT_EQ(e.status, 6u);
	EXPECT_EQ(e.Count(), 3); // emission stopped with the lifetime
	d.kill = PARTICLE_KILL_TIME;
	Const(d.kill_time, 0.5f);
	e.Go(d);
	e.Update(0.9f, nullptr, nullptr, nullptr);
	EXPECT_EQ(e.status, 0u);
	e.Update(0.6f, nullptr, nullptr, nullptr);
	EXPECT_EQ(e.Count(), 0);
	EXPECT_EQ(e.status, 7u);
}

TEST(ParticleEmitter, GravityDistanceAndSwapWithLast)
{
	SetRing({1.0f, 0.1f, 2.0f});
	G_particle_desc_s d = Desc(PARTICLE_EMIT_BLAST);
	Const(d.speed, 0.0f);
	Const(d.emit_at_once, 3);
	Const(d.gravity, D3DXVECTOR3(0, -1, 0));
	d.kill_time.start.spread = 1.0f; // lifetimes from the ring: 1, 0.1, 2
	d.kill_time.Finish();
	d.kill = PARTICLE_KILL_TIME;
	Emitter e;
	e.Go(d);
	ASSERT_EQ(e.Count(), 3);
	EXPECT_EQ(g_randTable.read, 3);
	EXPECT_FLOAT_EQ(e.states[1].lifetime, 0.1f);
	float before = e.states[0].velocity.y;
	const float deltas[3] = {-0.01f, -0.04f, -0.09f};
	for (float want : deltas) {
		e.Update(0.1f, nullptr, nullptr, nullptr);
		EXPECT_NEAR(e.states[0].velocity.y - before, want, 1e-6f);
		before = e.states[0].velocity.y;
	}
	// The particle of lifetime 0.1 died in the second step; the last one took its place.
	ASSERT_EQ(e.Count(), 2);
	EXPECT_FLOAT_EQ(e.states[1].lifetime, 2.0f);

	// Distance: dies in the step in which it has moved more than 1 in all; 0 never kills.
	SetRing({});
	G_particle_desc_s m = Desc(PARTICLE_EMIT_BLAST);
	Const(m.emit_at_once, 1);
	Const(m.kill_dist, 1.0f);
	Emitter a;
	a.Go(m);
	for (int i = 0; i < 3; i++)
		a.Update(0.3f, nullptr, nullptr, nullptr);
	EXPECT_EQ(a.Count(), 1);
	EXPECT_NEAR(a.particles[0].pos.y, 0.9f, 1e-5f);
	a.Update(0.3f, nullptr, nullptr, nullptr);
	EXPECT_EQ(a.Count(), 0);
	Const(m.kill_dist, 0.0f);
	a.Go(m);
	for (int i = 0; i < 20; i++)
		a.Update(0.3f, nullptr, nullptr, nullptr);
	EXPECT_EQ(a.Count(), 1);
}

TEST(ParticleEmitter, DependTimers)
{
	struct Case
	{
		uint32_t depend;
		float speed, size, rot, color; // expected rates
	};
	// speed over 2 s, size over 4, rotation over 8, colour over 16; lifetime 10.
	const Case cases[] = {
	    {0, 0.5f, 0.25f, 0.125f, 0.0625f},
	    {0xC, 0.5f, 0.1f, 0.125f, 0.0625f},         // size_on_speed: size timed
	    {0xC0, 0.5f, 0.1f, 0.5f, 0.5f},             // rot_on_size: size timed, rot and colour speed's
	    {0xA00, 0.5f, 0.25f, 0.125f, 0.1f},         // col_on_size / col_on_time: colour timed
	    {0x1800, 0.5f, 0.25f, 0.125f, 0.1f},        // col_on_rot shares a bit with the timed test
	    {0x21, 0.1f, 0.25f, 0.1f, 0.0625f},         // speed_on_time (0x20 times the rotation too)
	    {PARTICLE_DEPEND_KILL_TIME_ALL, 0.1f, 0.1f, 0.1f, 0.1f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.depend);
		SetRing({});
		G_particle_desc_s d = Desc(PARTICLE_EMIT_BLAST);
		Const(d.emit_at_once, 1);
		Const(d.kill_time, 10.0f);
		Linear(d.speed, 2, 1.0f, 1.0f);
		Linear(d.size, 4, 1.0f, 1.0f);
		Linear(d.rot, 8, 1.0f, 1.0f);
		Linear(d.color, 16, (D3DCOLOR)0, (D3DCOLOR)0xFFFFFFFF);
		d.depend = c.depend;
		Emitter e;
		e.Go(d);
		ASSERT_EQ(e.Count(), 1);
		const G_particle_state_s &s = e.states[0];
		EXPECT_FLOAT_EQ(s.speed.rate, c.speed);
		EXPECT_FLOAT_EQ(s.size.rate, c.size);
		EXPECT_FLOAT_EQ(s.rot.rate, c.rot);
		EXPECT_FLOAT_EQ(s.color.rate, c.color);
	}
}

TEST(ParticleEmitter, TriangleShapesBlastDirectionsAndCapacity)
{
	G_coll_tri_s tris[2] = {};
	tris[0].c[0] = D3DXVECTOR3(0, 0, 0);
	tris[0].c[1] = D3DXVECTOR3(3, 0, 0);
	tris[0].c[2] = D3DXVECTOR3(0, 3, 0);
	tris[1].c[0] = D3DXVECTOR3(10, 0, 0);
	tris[1].c[1] = D3DXVECTOR3(13, 0, 0);
	tris[1].c[2] = D3DXVECTOR3(10, 6, 0);
	tris[0].normal = tris[1].normal = D3DXVECTOR3(0, 0, 1);
	G_coll_planes_s set;
	set.count = 2;
	set.tris = tris;
	const D3DXVECTOR3 c0(1, 1, 0), c1(11, 2, 0); // centroids
	struct Case
	{
		int kind;
		std::vector<D3DXVECTOR3> want; // positions of a blast of one emission
	};
	const Case cases[] = {
	    {1, {tris[0].c[0], tris[1].c[0]}},
	    {2, {c0, c1}},
	    {3, {tris[0].c[0], c1, tris[0].c[0], c1}},
	    // The corner follows the cursor, which wraps at the triangle count: with two triangles
	    // kinds 4 and 5 take corner 0 of the first and corner 1 of the second.
	    {4, {tris[0].c[0], tris[1].c[1], tris[0].c[0], tris[1].c[1], tris[0].c[0], tris[1].c[1]}},
	    {5, {tris[0].c[0], tris[1].c[1], tris[0].c[0], tris[1].c[1], tris[0].c[0], tris[1].c[1], tris[0].c[0], tris[1].c[1]}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.kind);
		G_particle_desc_s d = Desc(PARTICLE_EMIT_BLAST);
		d.shape_kind = c.kind;
		d.shape_points[0] = D3DXVECTOR3(1, 1, 2);
		Emitter e;
		e.planeSet = &set;
		e.Go(d);
		ASSERT_EQ(e.Count(), (int)c.want.size());
		for (int i = 0; i < e.Count(); i++) {
			EXPECT_NEAR(e.particles[i].pos.x, c.want[i].x, 1e-5f) << i;
			EXPECT_NEAR(e.particles[i].pos.y, c.want[i].y, 1e-5f) << i;
			EXPECT_NEAR(e.states[i].velocity.z, 1.0f, 1e-6f);
		}
		EXPECT_EQ(e.emitted, (int)c.want.size());
	}

	// A blast spreads its directions evenly: s = k / n replaces the random number.
	SetRing({});
	G_particle_desc_s d = Desc(PARTICLE_EMIT_BLAST);
	Const(d.emit_at_once, 4);
	d.emiter_direction.start.spread = D3DXVECTOR3(0, 2 * (float)M_PI, 0);
	d.emiter_direction.Finish();
	Emitter e;
	e.Go(d);
	ASSERT_EQ(e.Count(), 4);
	EXPECT_EQ(g_randTable.read, 0);
	const float want[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(e.states[i].velocity.x, want[i][0], 1e-5f) << i;
		EXPECT_NEAR(e.states[i].velocity.y, want[i][1], 1e-5f) << i;
	}

	// Capacity: emission stops; nothing grows past the room given.
	G_particle_desc_s fast = Desc(PARTICLE_EMIT_CONTINUOUS);
	Const(fast.emit_per_sec, 1000.0f);
	Emitter small(5);
	small.Go(fast);
	for (int i = 0; i < 4; i++)
		small.Update(0.5f, nullptr, nullptr, nullptr);
	EXPECT_EQ(small.Count(), 5);
	EXPECT_EQ(small.particles.m_max, 5);
}

TEST(ParticleEmitter, EmissionPointsFollowTheParentAndTheSphere)
{
	SetRing({});
	G_particle_desc_s d = Desc(PARTICLE_EMIT_BLAST);
	Const(d.emit_at_once, 1);
	d.shape_points[0] = D3DXVECTOR3(1, 0, 0);
	d.shape_points[1] = D3DXVECTOR3(0, 0, 2);
	d.shape_points[3] = D3DXVECTOR3(9, 9, 9); // after the zero point 2: not counted
	d.assign_parrent = 1;
	d.matrix_affect_emiter = 1;
	D3DXMATRIX parent;
	D3DXMatrixTranslation(&parent, 5, 0, 0);
	const float sphere[4] = {10, 0, 0, 3};
	Emitter e;
	e.Start(&d, &parent, nullptr, nullptr, nullptr, nullptr, sphere, nullptr);
	EXPECT_EQ(e.positions, 2u);
	ASSERT_EQ(e.Count(), 2);
	EXPECT_EQ(e.emitted, 2);
	// The sphere's centre replaces the parent's translation; points are scaled by its radius.
	EXPECT_FLOAT_EQ(e.particles[0].pos.x, 13);
	EXPECT_FLOAT_EQ(e.particles[1].pos.x, 10);
	EXPECT_FLOAT_EQ(e.particles[1].pos.z, 6);

	// Depending particles are placed relative to the emitter, whose matrix draws them.
	d.matrix_affect_emiter = 0;
	d.matrix_depend = 1;
	d.assign_parrent = 0;
	e.Start(&d, &parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
	ASSERT_EQ(e.Count(), 2);
	EXPECT_FLOAT_EQ(e.particles[0].pos.x, 1);
	EXPECT_FLOAT_EQ(e.particles[1].pos.z, 2);
	e.Update(0.0f, nullptr, &parent, nullptr);
	EXPECT_FLOAT_EQ(e.R._41, 5);

	// An unknown velocity type is logged at the matrix update and the velocity start.
	LogSink log;
	d.veltype = 7;
	e.Start(&d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
	EXPECT_TRUE(log.Has("wrong velocity type\n"));
	EXPECT_EQ(e.Count(), 2);
}

// A texture's frame rectangle, as particles take it: the default frame without a texture, lists or frames; the last
// frame of its list past the end (unsigned indices, so huge values count as past the end).
TEST(ParticleTexFrame, DefaultLastAndOwnFrames)
{
	G_CTexture tex;
	float r[4];
	G_ParticleTexFrame(&tex, 0, 0, r); // no frame list at all
	EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{0, 0, 1, 1}));
	tex.AddFrameList(4);
	tex.Add(0.25f, 0.5f, 0.0f, 0.0f);
	tex.Add(0.25f, 0.5f, 0.25f, 0.5f);
	tex.AddFrameList(4); // an empty list
	const struct
	{
		const G_CTexture *tex;
		uint32_t list, frame;
		std::vector<float> rect;
	} cases[] = {
	    {nullptr, 0, 0, {0, 0, 1, 1}},
	    {&tex, 0, 0, {0, 0, 0.25f, 0.5f}},
	    {&tex, 0, 1, {0.25f, 0.5f, 0.5f, 1}},
	    {&tex, 0, 2, {0.25f, 0.5f, 0.5f, 1}},
	    {&tex, 0, 0xFFFFFFFFu, {0.25f, 0.5f, 0.5f, 1}},
	    {&tex, 1, 0, {0, 0, 1, 1}},
	    {&tex, 2, 0, {0, 0, 1, 1}},
	    {&tex, 0x80000000u, 1, {0, 0, 1, 1}},
	};
	for (const auto &c : cases) {
		G_ParticleTexFrame(c.tex, c.list, c.frame, r);
		EXPECT_EQ(std::vector<float>(r, r + 4), c.rect) << c.list << " " << c.frame;
		if (c.tex) {
			float own[4];
			c.tex->GetFrame(c.list, c.frame, own);
			EXPECT_EQ(std::vector<float>(own, own + 4), c.rect) << c.list << " " << c.frame;
		}
	}
}

TEST(ParticlePool, SlotsStayTakenUntilFreed)
{
	G_CParticlePool pool;
	pool.Init(2, 10);
	G_particle_desc_s none = Desc(PARTICLE_EMIT_NONE); // no emission type
	EXPECT_EQ(pool.Spawn(&none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
	EXPECT_EQ(pool.Spawn(&none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
	EXPECT_EQ(pool.Spawn(&none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
	pool.Get(0)->Free();
	EXPECT_EQ(pool.Spawn(&none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
	EXPECT_EQ(pool.Spawn(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
	pool.Clear();
	EXPECT_EQ(pool.Get(0), nullptr);
	pool.Init(3, 4); // device created again: every slot free, room for 4
	ASSERT_EQ(pool.Count(), 3);
	EXPECT_FALSE(pool.Get(0)->InUse());
	EXPECT_EQ(pool.Get(2)->capacity, 4);
	pool.Free();
}

namespace {

// Quads on the 64 x 64 test device with identity view and projection: clip space is world space.
class ParticleDraw : public DeviceTest
{
  protected:
	void SetUp() override
	{
		DeviceTest::SetUp();
		G_SetDevice(dev);
		G_renderState = {};
		D3DXMatrixIdentity(&G_renderState.view);
		dev->SetTransform(D3DTS_VIEW, &G_renderState.view);
		dev->SetTransform(D3DTS_PROJECTION, &G_renderState.view);
		G_CParticleQuads::RestoreDeviceObjects(1024);
	}
	void TearDown() override
	{
		G_CParticleQuads::InvalidateDeviceObjects();
		G_SetDevice(nullptr);
		DeviceTest::TearDown();
	}
	void States(bool textured)
	{
		dev->SetRenderState(D3DRS_ZENABLE, FALSE);
		dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
		dev->SetTextureStageState(0, D3DTSS_COLOROP, textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
		dev->SetTextureStageState(0, D3DTSS_COLORARG1, textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
		dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
		dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
		dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
	}
	HRESULT Draw(uint32_t variant, const std::vector<G_particle_s> &ps)
	{
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
		dev->BeginScene();
		const HRESULT hr = G_ParticleRender(variant, nullptr, ps.data(), (int)ps.size());
		dev->EndScene();
		return hr;
	}
	// Pixel at clip-space (x, y).
	DWORD At(float x, float y) { return Pixel((int)((x + 1) * 32), (int)((1 - y) * 32)) & 0xFFFFFF; }

	static G_particle_s P(float x, float y, float size, D3DCOLOR c, float rot = 0)
	{
		G_particle_s p{};
		p.pos = D3DXVECTOR3(x, y, 0.5f);
		p.color = c;
		p.rect[2] = p.rect[3] = 1;
		p.size = size;
		p.rot = rot;
		return p;
	}
};

} // namespace

TEST_F(ParticleDraw, VariantsGiveTheirPixels)
{
	States(false);
	// Variant 0: the first particle's size and colour for all; quads are diamonds of half
	// diagonal `size` along the view axes.
	ASSERT_EQ(Draw(0, {P(-0.5f, 0, 0.25f, 0xFFFF0000), P(0.5f, 0, 0.1f, 0xFF00FF00)}), 0);
	EXPECT_EQ(At(-0.5f, 0), 0xFF0000u);
	EXPECT_EQ(At(0.5f, 0.15f), 0xFF0000u); // the first particle's size
	EXPECT_EQ(At(-0.5f + 0.2f, 0.2f), 0u); // outside the diamond
	// Variant 1: own size and colour.
	ASSERT_EQ(Draw(1, {P(-0.5f, 0, 0.25f, 0xFFFF0000), P(0.5f, 0, 0.1f, 0xFF00FF00)}), 0);
	EXPECT_EQ(At(0.5f, 0), 0x00FF00u);
	EXPECT_EQ(At(0.5f, 0.15f), 0u);
	// Variant 3: rotated by 45 degrees the diamond becomes an upright square.
	ASSERT_EQ(Draw(3, {P(0, 0, 0.5f, 0xFF0000FF, (float)M_PI / 4)}), 0);
	EXPECT_EQ(At(0.3f, 0.3f), 0x0000FFu);
	EXPECT_EQ(At(0.45f, 0), 0u);
	ASSERT_EQ(Draw(0, {P(0, 0, 0.5f, 0xFF0000FF)}), 0);
	EXPECT_EQ(At(0.3f, 0.3f), 0u);
	EXPECT_EQ(At(0.45f, 0), 0x0000FFu);

	// Variant 2: each particle's own rectangle of a two-texel texture (red | blue).
	IDirect3DTexture9 *tex = nullptr;
	ASSERT_EQ(dev->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
	((DWORD *)lr.pBits)[0] = 0xFFFF0000;
	((DWORD *)lr.pBits)[1] = 0xFF0000FF;
	tex->UnlockRect(0);
	States(true);
	dev->SetTexture(0, tex);
	G_particle_s left = P(-0.5f, 0, 0.3f, 0xFFFFFFFF), right = P(0.5f, 0, 0.3f, 0xFFFFFFFF);
	left.rect[2] = 0.5f;
	right.rect[0] = 0.5f;
	ASSERT_EQ(Draw(2, {left, right}), 0);
	EXPECT_EQ(At(-0.5f, 0), 0xFF0000u);
	EXPECT_EQ(At(0.5f, 0), 0x0000FFu);
	ASSERT_EQ(Draw(1, {left, right}), 0); // variant 1: the first particle's rectangle for all
	EXPECT_EQ(At(0.5f, 0), 0xFF0000u);
	dev->SetTexture(0, nullptr);
	tex->Release();
}

TEST_F(ParticleDraw, PoolEmitterDrawsEveryQuadInBatchesAndSurvivesAReset)
{
	States(false);
	G_CParticlePool pool;
	pool.Init(1, 2500);
	G_particle_desc_s d = Desc(PARTICLE_EMIT_CONTINUOUS);
	ASSERT_EQ(pool.Spawn(&d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
	G_CParticleEmitter *e = pool.Get(0);
	// 50 x 50 particles, one on each pixel centre of the top-left 50 x 50 pixels (pixel centres
	// lie on whole screen coordinates).
	for (int y = 0; y < 50; y++)
		for (int x = 0; x < 50; x++)
			e->particles.Add(P(x / 32.0f - 1, 1 - y / 32.0f, 0.9f / 32, 0xFFFFFFFF));
	ASSERT_EQ(e->Count(), 2500);
	auto drawPool = [&] {
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
		dev->BeginScene();
		const int r = e->Render(nullptr);
		dev->EndScene();
		return r;
	};
	auto lit = [&] {
		int n = 0, outside = 0;
		for (int y = 0; y < 64; y++)
			for (int x = 0; x < 64; x++) {
				const bool on = (Pixel(x, y) & 0xFFFFFF) != 0;
				if (x < 50 && y < 50)
					n += on;
				else
					outside += on;
			}
		return std::make_pair(n, outside);
	};
	ASSERT_EQ(drawPool(), 0);
	EXPECT_EQ(lit(), std::make_pair(2500, 0));

	// Lost: nothing drawn, a failure returned; reset: the buffers are made again.
	G_CParticleQuads::InvalidateDeviceObjects();
	EXPECT_NE(drawPool(), 0);
	EXPECT_EQ(lit(), std::make_pair(0, 0));
	ASSERT_EQ(dev->Reset(&pp), D3D_OK);
	States(false);
	dev->SetTransform(D3DTS_VIEW, &G_renderState.view);
	dev->SetTransform(D3DTS_PROJECTION, &G_renderState.view);
	G_CParticleQuads::RestoreDeviceObjects(1024);
	ASSERT_EQ(drawPool(), 0);
	EXPECT_EQ(lit(), std::make_pair(2500, 0));
	pool.Free();
}
