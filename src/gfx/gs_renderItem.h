// gs_renderItem.h: the render-queue item RQ_item_s, its types, and the growable queue.
// Rendering pipeline. Items are plain records copied by value; every pointer in one designates
// memory owned by a script block, a game object or the resource manager. Main thread only.
#pragma once

#include "base/T_array.h"
#include "platform/d3dx/d3dx9math.h"

#include <cstdint>
#include <cstring>

class CMeshMaterial;

enum
{
	RQT_scene = 1,
	RQT_scene_group = 2,
	RQT_scene_mesh = 3,
	RQT_write = 4,
	RQT_sprite = 5,
	RQT_plane = 6,
	RQT_particle = 7,
	RQT_render_state = 9,
	RQT_state_block_res = 10,
	RQT_state_block_id = 11, // p0: number of a named recorded block (G_CStateBlocks)
	RQT_textures_null = 12,
	RQT_material = 13,
	RQT_all_lights_clear = 14,
	RQT_light = 15,
	RQT_clear_screen = 16,
	RQT_scene_begin = 17,
	RQT_scene_end = 18,
	RQT_transform = 21,
	RQT_viewport = 23,
	RQT_fog = 24,
	RQT_none = 25,
	RQT_dbg_texts = 26,
	RQT_scene_hdr_to_surf = 28
};

// One render item. Payload words are pointer-sized: a word holds a pointer, an integer, or a
// float's bits (RQ_SetF / RQ_GetF).
struct RQ_item_s
{
	uint32_t number;          // stamped by Append from the global counter; the first item is 1
	int32_t type;             // RQT_*
	const D3DXMATRIX *matrix; // world matrix of a visible item, null for helpers
	CMeshMaterial *material;  // material of a visible item, or null
	void *extra;              // per-object data for the mesh renderer
	float distance;           // sort key written by the sort
	const float *bounds;      // a game object's bounding data (box min at 4, max at 7); null: never culled
	uintptr_t p[11];          // payload p0..p10, by type
};

inline void RQ_SetF(uintptr_t &word, float f)
{
	uint32_t bits;
	memcpy(&bits, &f, 4);
	word = bits;
}

inline float RQ_GetF(uintptr_t word)
{
	const uint32_t bits = (uint32_t)word;
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

// Visible items are types 1 to 7; helpers 9 and above.
inline bool RQ_IsVisibleType(int type)
{
	return type >= 1 && type < 8;
}

// The queue of a layer: grows to twice its capacity when full (2 when empty); clearing keeps the
// storage.
struct RQ_ItemArray : TCArray<RQ_item_s>
{
	// Copies `staged` to the end with the next global item number, stamps `staged` with it too,
	// and returns the number.
	uint32_t Append(RQ_item_s &staged);
	void Clear() { m_count = 0; }
};

// The next number Append will hand out (for tests).
uint32_t RQ_PeekNextNumber();
