// g_bmf_pending.h: PENDING: the scene file's material record as the scene format defines it,
// for the materials until the scene reader (g_bmf.h) lands; then delete this file and include
// g_bmf.h, which declares the same names.
#pragma once

#include "base/T_string.h"
#include "platform/d3d9/d3d9types.h"

#include <cstdint>

#define BMF_MAP_DIFFUSE 0
#define BMF_MAP_SPECULAR 1
#define BMF_MAP_DISPLACEMENT 2
#define BMF_MAP_UNUSED 3
#define BMF_MAP_BUMP 4

struct bmf_material_fixed_s
{
	uint32_t id;
	D3DMATERIAL9 colours;
	uint32_t kind;
	float factor1, factor2;
	float unused[4];
	float bump;
};
static_assert(sizeof(bmf_material_fixed_s) == 104, "material record");

struct bmf_material_s
{
	bmf_material_fixed_s f = {};
	TCString name;
	TCString texts[27]; // no key fills them
	TCString maps[5];   // BMF_MAP_*
};
