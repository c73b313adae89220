// g_particle.h: particle descriptions (the recipe of an emitter, read from script tables by
// _UD.ParticleCreateTab) and the descriptor readers shared with game-object motions.
// Rendering pipeline. Descriptions live in their Lua state's pooled memory until it closes;
// emitters copy them. Main thread only.
#pragma once

#include <cstdint>

#include "gfx/s_modificator.h"

struct lua_State;
class LUA_CTableReader;
struct CResTexture;

// Emission kinds (G_particle_desc_s::emission).
enum
{
	PARTICLE_EMIT_NONE = 0,
	PARTICLE_EMIT_BLAST = 1,
	PARTICLE_EMIT_CONTINUOUS = 2
};

// Kill flags: what ends a particle.
#define PARTICLE_KILL_SPEED 0x01u
#define PARTICLE_KILL_SIZE 0x02u
#define PARTICLE_KILL_ROT 0x04u
#define PARTICLE_KILL_COL 0x08u
#define PARTICLE_KILL_ANIM 0x10u
#define PARTICLE_KILL_TIME 0x20u
#define PARTICLE_KILL_DIST 0x40u

// The depend value that times every property by the particle's lifetime.
#define PARTICLE_DEPEND_KILL_TIME_ALL 0xCB65u

struct G_particle_desc_s
{
	uint32_t emission;
	uint8_t matrix_depend;
	uint8_t matrix_affect_emiter;
	uint8_t matrix_only_pos;
	int32_t shape_kind; // 0 emission points; 1..5 the owner mesh's triangles
	int32_t distrib;
	uint8_t assign_parrent;
	// Emission point 0 (for triangle shapes the scale of a triangle's normal), then points 1..5;
	// the first (0, 0, 0) among points 1..5 ends the list.
	D3DXVECTOR3 shape_points[6];
	TCModificatorDesc<float> emiter_time;
	TCModificatorDesc<int> emiter_particles;
	TCModificatorDesc<float> emit_per_sec;
	TCModificatorDesc<int> emit_at_once;
	TCModificatorDesc<D3DXVECTOR3> emiter_pos;
	TCModificatorDesc<D3DXVECTOR3> emiter_direction; // radians
	CResTexture *texture;
	TCModificatorDesc<int> anim_num;
	int32_t veltype;
	uint32_t kill;
	uint32_t depend;
	TCModificatorDesc<float> kill_time;
	TCModificatorDesc<float> kill_dist;
	TCModificatorDesc<int> anim_frame;
	TCModificatorDesc<float> size;
	TCModificatorDesc<float> speed;
	TCModificatorDesc<float> rot; // radians
	TCModificatorDesc<D3DCOLOR> color;
	TCModificatorDesc<D3DXVECTOR3> gravity;
};

// Descriptor readers: the reader stands on a key whose value is a descriptor table. They never
// fail (true); keys of other shapes, and keys too short for the letters tested, are skipped.
bool G_ParticleParseModFloat2(LUA_CTableReader &r, TCModificatorDesc<float> *desc);
bool G_ParticleParseModInt2(LUA_CTableReader &r, TCModificatorDesc<int> *desc);
bool G_ParticleParseModVec3(LUA_CTableReader &r, TCModificatorDesc<D3DXVECTOR3> *desc);
bool G_ParticleParseModVec4(LUA_CTableReader &r, TCModificatorDesc<D3DXCOLOR> *desc);
bool G_ParticleParseModColor(LUA_CTableReader &r, TCModificatorDesc<D3DCOLOR> *desc);
// The same when the reader's current key equals `name` (any case); false otherwise.
bool G_ParticleKeyModFloat2(const char *name, LUA_CTableReader &r, TCModificatorDesc<float> *desc);
bool G_ParticleKeyModInt2(const char *name, LUA_CTableReader &r, TCModificatorDesc<int> *desc);
bool G_ParticleKeyModVec3(const char *name, LUA_CTableReader &r, TCModificatorDesc<D3DXVECTOR3> *desc);
bool G_ParticleKeyModColor(const char *name, LUA_CTableReader &r, TCModificatorDesc<D3DCOLOR> *desc);

// Object motions: A zeroes `desc` and, when the key equals `name`, reads and finishes it (true).
// B picks position, rotation or scale by the key's eleventh character ('p', 'r', 's'; a shorter
// key picks none), zeroes it (scale starts from (1, 1, 1)), reads it, turns rotation degrees
// into radians and finishes it; false when no descriptor was picked.
bool G_ParticleDescFromObjectA(LUA_CTableReader &r, const char *name, TCModificatorDesc<D3DXCOLOR> *desc);
bool G_ParticleDescFromObjectB(LUA_CTableReader &r, TCModificatorDesc<D3DXVECTOR3> *pos,
                               TCModificatorDesc<D3DXVECTOR3> *rot, TCModificatorDesc<D3DXVECTOR3> *scale);

// The colour word of r, g, b, a in 0..1: each channel × 255 truncated and clamped to 0..255.
D3DCOLOR G_ParticleColorWord(const float rgba[4]);

// Reads the description table the reader stands at (depth 0: its start table) into `d`, a
// default-made description: the keys of the particle table, the texture looked up by name (a
// missing one is logged and drops the animation ranges). Unknown keys are logged and skipped.
void G_ParticleDescRead(LUA_CTableReader &r, G_particle_desc_s *d);

// ---------------------------------------------------------------- the particle system
// A fixed pool of emitters lives with the device; a particle game object takes an emitter with
// a description, updates it once a frame and frees it when its status is not 0. Emitters step,
// kill and emit camera-facing quads, drawn by type-7 render items through one shared dynamic
// vertex buffer and index buffer of 1024 quads.

struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct G_coll_planes_s;
class G_CTexture;

#define PARTICLE_FVF 0x242u // XYZ | DIFFUSE | TEX2
#define PARTICLE_BATCH 1024

// The drawn particle.
struct G_particle_s
{
	D3DXVECTOR3 pos;
	D3DCOLOR color;
	float rect[4]; // left, top, right, bottom
	float size;    // half the quad's side
	float rot;     // radians
};

// A particle's simulation state.
struct G_particle_state_s
{
	float age;
	float lifetime;
	float dist; // remaining distance (0: none)
	int32_t anim_list;
	TCModificator<int> frame;
	TCModificator<D3DCOLOR> color;
	TCModificator<float> size;
	TCModificator<float> rot;
	TCModificator<float> speed;
	D3DXVECTOR3 gravity;
	D3DXVECTOR3 velocity;
};

// A descriptor's start value: the base, or base + r × spread with one ring value when its flags
// have MODDESC_RANDOM_START (ints truncate the product).
float G_ParticleStartValue(const TCModificatorDesc<float> &d);
int G_ParticleStartValue(const TCModificatorDesc<int> &d);
D3DXVECTOR3 G_ParticleStartValue(const TCModificatorDesc<D3DXVECTOR3> &d);

// (−sin b · cos a, cos b · cos a, sin a) for a = angles.x, b = angles.y.
D3DXVECTOR3 G_DirFromAngles(const D3DXVECTOR3 &angles);

// The rectangle of frame `frame` of list `list` (unsigned comparisons): (0, 0, 1, 1) without a
// texture, a frame list or such a list; the list's last frame past its end.
void G_ParticleTexFrame(const G_CTexture *tex, uint32_t list, uint32_t frame, float rect[4]);

class G_CParticleEmitter
{
  public:
	G_CParticleEmitter();

	// Room for m particles; both counts 0; the slot free.
	void Init(int m);
	// Starts from a copy of `desc`. The matrix, rotation (a velocity) and the bounding sphere
	// (centre, radius) may be null; the plane set (triangle shapes) may be null. 0.
	int Start(const G_particle_desc_s *desc, const D3DXMATRIX *matrix, const D3DXVECTOR3 *unusedPos,
	          const G_coll_planes_s *planes, const D3DXVECTOR3 *rotation, const D3DXMATRIX *unusedMatrix,
	          const float *sphere, const D3DXVECTOR3 *unusedVelocity);
	// One frame: steps and kills particles, emits, sets the status. 0.
	int Update(float dt, const D3DXVECTOR3 *velocity, const D3DXMATRIX *parent, const float *sphere);
	// The slot is free again.
	void Free();
	// Draws the particles for a queue item with that matrix (or none). The draw's result.
	int Render(const D3DXMATRIX *itemMatrix);

	void UpdateMatrices(bool first, const D3DXVECTOR3 *velocity, const D3DXMATRIX *parent, const D3DXVECTOR3 *parentPos);
	void UpdateEmissionPoints();
	void UpdateStatus();
	void Emit(int n);
	bool EmitA(bool blast, float s, const D3DXVECTOR3 &o, float f);
	bool EmitB(uint32_t triangle, int corner);
	void EmitVelocity(G_particle_state_s *st, int i);
	bool NewParticle();
	void ParticleStart(G_particle_state_s *st);
	void ParticleUpdateOne(G_particle_s *p, const G_particle_state_s *st) const;
	bool ParticleStep(G_particle_s *p, G_particle_state_s *st, float dt);
	bool InUse() const { return m_inUse; }
	int Count() const { return particles.Count(); }

	G_particle_desc_s desc;
	float lifetime;
	int32_t budget;
	TCModificator<float> rate;
	int32_t at_once;
	TCModificator<D3DXVECTOR3> offset;
	TCModificator<D3DXVECTOR3> direction;
	D3DXMATRIX R, A, O;
	D3DXMATRIX *current;
	uint32_t variant;
	int32_t capacity;
	uint32_t status;
	const G_coll_planes_s *planes;
	uint32_t cursor;
	int32_t emitted;
	float time;
	float accum;
	const float *sphere;
	uint32_t positions;
	D3DXVECTOR3 normals[6];
	D3DXMATRIX point_matrix[6];
	D3DXVECTOR3 points[6];
	D3DXVECTOR3 prev_points[6];
	TCArray<G_particle_s> particles;
	TCArray<G_particle_state_s> states;

  private:
	D3DXVECTOR3 OffsetValue();
	bool m_inUse; // from Start (through Spawn) to Free, whatever the emission kind
};

class G_CParticlePool
{
  public:
	// n emitters with room for m particles each (device creation).
	void Init(int n, int m);
	// Emitter count 0, the memory kept (device destruction).
	void Clear() { m_count = 0; }
	// k more emitters; the array grows when it lacks room.
	void Reserve(int k);
	// The index of the first free emitter, started as G_CParticleEmitter::Start; −1 when none.
	int Spawn(const G_particle_desc_s *desc, const D3DXMATRIX *matrix, const D3DXVECTOR3 *unusedPos,
	          const G_coll_planes_s *planes, const D3DXVECTOR3 *rotation, const D3DXMATRIX *unusedMatrix,
	          const float *sphere, const D3DXVECTOR3 *unusedVelocity);
	// Every emitter and the array freed (end of the program).
	void Free();
	// Emitter i of the current count, or null.
	G_CParticleEmitter *Get(int i) { return i >= 0 && i < m_count ? m_emitters[i] : nullptr; }
	int Count() const { return m_count; }

  private:
	G_CParticleEmitter **m_emitters = nullptr;
	int m_capacity = 0, m_count = 0;
	int m_n = 0, m_m = 0;
};

extern G_CParticlePool g_particlePool;

// The shared quad buffers (default pool: made at reset, released at loss and destruction).
class G_CParticleQuads
{
  public:
	static int RestoreDeviceObjects(int quads);
	static int InvalidateDeviceObjects();
	static int quads;
	static IDirect3DVertexBuffer9 *vb;
	static IDirect3DIndexBuffer9 *ib;
};

// Draws `count` particles as camera-facing quads (variant 0..3) with the world matrix (or the
// current one when null), in batches of up to 1024 quads. 0, or the failing call's result; a
// failure without drawing anything while either quad buffer is missing.
HRESULT G_ParticleRender(uint32_t variant, const D3DXMATRIX *world, const G_particle_s *particles, int count);

// The type-7 render item: emitter `index` of the pool drawn with the item's matrix.
void G_ParticlePoolRender(int index, const D3DXMATRIX *matrix);
