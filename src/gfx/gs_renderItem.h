// gs_renderItem.h: the render-queue item RQ_item_s, its types, the table of item kinds, and the
// growable queue.
// Rendering pipeline. Items are plain records copied by value; every pointer in one designates
// memory owned by a script block, a game object or the resource manager. Main thread only.
//
// Adding an item type: its RQT_ number below (past the last one: RQT_KIND_COUNT too), its slot
// struct over the payload words and its member in RQ_item_s's union, then one row of RQ_kinds with
// its handler (gs_renderItem.cpp), and a builder that fills the slots (a _Gfx.Add* entry,
// objects/LuaF_gfx_add.cpp). Nothing else walks items by type: the layer's sort and visits, and the
// forget walk when a resource goes, read the row.
#pragma once

#include "base/T_array.h"
#include "platform/d3dx/d3dx9math.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class CMeshMaterial;
struct D3DLIGHT9;
struct D3DMATERIAL9;
struct IDirect3DStateBlock9;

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

// The payload of each item type: named slots over the payload words p0..p10. Every slot is one
// pointer-sized word, so a walk over all words (p[0..10]) sees the same values. A word holds a
// pointer, an integer, or a float's bits (RQ_SetF / RQ_GetF). Resource handles are the addresses
// of the payload pointers inside resource records, so a reloaded resource is seen by its items.
struct RQ_scene_p // RQT_scene, RQT_scene_group
{
	void **scene; // CScene ** (a scene group: CSceneGroup **)
};
struct RQ_mesh_p // RQT_scene_mesh
{
	void **scene;    // CScene **
	uintptr_t index; // mesh index in the scene
	uintptr_t shadow; // non-zero: drawn in ambient and shadow-mesh passes
};
struct RQ_write_p // RQT_write
{
	const char *text; // a script block holding a zero-ended text
	void **font;      // G_CMeshFont **
	uintptr_t align;  // alignment flags
	uintptr_t unused3;
	const float *size; // passed through to the font renderer
};
struct RQ_plane_p // RQT_sprite, RQT_plane
{
	void *plane; // G_CPrim2dPlane *
};
struct RQ_particle_p // RQT_particle
{
	uintptr_t emitter; // index into the particle pool (i32, negative: none)
};
struct RQ_render_state_p // RQT_render_state
{
	uintptr_t state; // D3DRENDERSTATETYPE
	uintptr_t value;
	uintptr_t extra;
};
struct RQ_state_block_p // RQT_state_block_res
{
	IDirect3DStateBlock9 **block; // a state-block resource's block field
};
struct RQ_state_block_id_p // RQT_state_block_id
{
	uintptr_t id; // number of a named recorded block (G_CStateBlocks)
};
struct RQ_material_p // RQT_material
{
	const D3DMATERIAL9 *colours;
};
struct RQ_light_p // RQT_light
{
	uintptr_t unused0, unused1;
	const D3DLIGHT9 *light;
};
struct RQ_clear_p // RQT_clear_screen
{
	uintptr_t flags;   // D3DCLEAR_*
	uintptr_t colour;  // D3DCOLOR
	uintptr_t z;       // float bits
	uintptr_t stencil;
	const float *rect; // {x, y, width, height, min z, max z} or null
};
struct RQ_scene_begin_p // RQT_scene_begin, RQT_scene_end
{
	uintptr_t hdr; // non-zero: the HDR target
};
struct RQ_transform_p // RQT_transform
{
	uintptr_t kind; // D3DTRANSFORMSTATETYPE (2 view, 3 projection, 256 world)
	const D3DXMATRIX *matrix;
	const D3DXVECTOR3 *cameraPos; // the view only; may be null
	uintptr_t cameraLight;        // the view only
	uintptr_t value4;
};
struct RQ_viewport_p // RQT_viewport
{
	uintptr_t x, y, width, height; // DWORDs
	uintptr_t minZ, maxZ;          // float bits
};
struct RQ_fog_p // RQT_fog
{
	uintptr_t on;      // low byte
	uintptr_t tableFog; // 0: vertex fog
	uintptr_t colour;
	uintptr_t mode; // D3DFOGMODE
	uintptr_t rangeFog;
	uintptr_t start, end, density; // float bits
};

// One render item.
struct RQ_item_s
{
	uint32_t number;          // stamped by Append from the global counter; the first item is 1
	int32_t type;             // RQT_*
	const D3DXMATRIX *matrix; // world matrix of a visible item, null for helpers
	CMeshMaterial *material;  // material of a visible item, or null
	void *extra;              // per-object data for the mesh renderer
	float distance;           // sort key written by the sort
	const float *bounds;      // a game object's bounding data (box min at 4, max at 7); null: never culled
	union // payload p0..p10, by type
	{
		uintptr_t p[11];
		RQ_scene_p scene;
		RQ_mesh_p mesh;
		RQ_write_p write;
		RQ_plane_p plane;
		RQ_particle_p particle;
		RQ_render_state_p renderState;
		RQ_state_block_p stateBlock;
		RQ_state_block_id_p stateBlockId;
		RQ_material_p mat;
		RQ_light_p light;
		RQ_clear_p clear;
		RQ_scene_begin_p sceneBegin;
		RQ_transform_p transform;
		RQ_viewport_p viewport;
		RQ_fog_p fog;
	};
};
static_assert(sizeof(RQ_fog_p) <= 11 * sizeof(uintptr_t), "a payload is at most eleven words");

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

// What a layer does with an item of one type.
enum RQ_role_e : uint8_t
{
	RQ_ROLE_NONE,    // neither drawn nor run (type 8, type 0, negative types): reported if met
	RQ_ROLE_VISIBLE, // sorted from the first one with a matrix; drawn in the visiting order
	RQ_ROLE_HELPER   // changes device or frame state; run only at the front of a layer
};

// The bit of payload word `field` of slot struct `S`, for a row's handle mask.
#define RQ_SLOT_BIT(S, field) (1u << (offsetof(S, field) / sizeof(uintptr_t)))
// The number of payload words slot struct `S` covers.
#define RQ_SLOT_WORDS(S) ((uint8_t)(sizeof(S) / sizeof(uintptr_t)))

// One row per item type, indexed by the type.
//   handles  the payload words that hold a resource handle (the address of a resource record's
//            pointer field): RQ_ForgetHandle drops exactly these words when the record goes, and
//            the handler must skip an item whose handle word is null.
//   handler  runs one item (`time_step`: visible items advance scene clocks); null: the type has
//            none, and an item of it is reported by type when met.
struct RQ_kind_s
{
	int type;
	RQ_role_e role;
	uint8_t words;    // payload words the type's slot struct covers (at most 11)
	uint16_t handles; // bit i: p[i] holds a resource handle
	void (*handler)(RQ_item_s *item, bool time_step);
};

enum
{
	RQT_KIND_COUNT = RQT_scene_hdr_to_surf + 1
};
extern const RQ_kind_s RQ_kinds[RQT_KIND_COUNT];

// The row of `type`, or null for a type past the table (no handler).
inline const RQ_kind_s *RQ_KindOf(int type)
{
	return (unsigned)type < (unsigned)RQT_KIND_COUNT ? &RQ_kinds[type] : nullptr;
}
// The role of `type`. A type past the table is a helper above 8, as every type above 8 is, and no
// role below 0.
inline RQ_role_e RQ_RoleOf(int type)
{
	const RQ_kind_s *k = RQ_KindOf(type);
	return k ? k->role : type > 8 ? RQ_ROLE_HELPER : RQ_ROLE_NONE;
}
inline bool RQ_IsVisibleType(int type)
{
	return RQ_RoleOf(type) == RQ_ROLE_VISIBLE;
}
inline bool RQ_IsHelperType(int type)
{
	return RQ_RoleOf(type) == RQ_ROLE_HELPER;
}

// The walks of a layer hand each item to one of these (game objects and tests call them too). Each
// runs the handler of the item's row when the row has the role asked for, else logs the type
// ("RenderVisible not found:%d", "RQ - ProcessHelpers not found:%d").
void RQ_ProcessVisible(RQ_item_s *item, bool time_step);
void RQ_ProcessHelpers(RQ_item_s *item);
// Adds `light` as the current target's next shader light (at most three a target), with the
// fixed-function copy when the target asks for one. Light items and scene lights call it.
void RQ_SetShaderLights(const D3DLIGHT9 *light);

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
