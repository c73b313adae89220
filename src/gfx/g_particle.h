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

// _UD.ParticleCreateTab(table) -> light userdata (the new description).
int luaF_UD_ParticleCreateTab(lua_State *L);
