// g_material.h: materials (colour block, up to four textures, a recorded state block, an effect
// binding, factors), how one is made from a scene file's material record and applied to the
// device, the effect calls of the mesh renderer, and the material map of named materials.
// Subsystem: resources and scene assets. Depends on textures and the texture manager, effects,
// the graphics detail values and the render pipeline's target options. Main thread only.
#pragma once

#include "base/T_map.h"
#include "base/T_string.h"
#include "gfx/g_bmf.h"
#include "gfx/g_effect.h"
#include "gfx/g_textur.h"

#include <cstdint>

struct G_target_options_s;

// Apply flags.
#define G_MAT_APPLIED_STATEBLOCK 0x1
#define G_MAT_APPLIED_COLOURS 0x4
#define G_MAT_APPLIED_TEXTURE 0x100

class CMeshMaterial
{
  public:
	CMeshMaterial();
	CMeshMaterial(const CMeshMaterial &other);
	CMeshMaterial &operator=(const CMeshMaterial &other);
	// The effect binding is not freed here: the material map frees its entries' bindings.
	~CMeshMaterial();

	// SetMaterial (flag 4), the recorded state block (flag 1), the diffuse texture on stage 0
	// (flag 0x100); the flags of what was applied. Without a diffuse texture stage 0 is emptied
	// (before the state block, which may set a texture of its own). `device` null: the render
	// device.
	DWORD Apply(IDirect3DDevice9 *device = nullptr);
	// Clears the state block field.
	void Reset() { stateBlock = nullptr; }
	// Fills the material from a scene file's material record (textures through the texture
	// manager, the "_normal" rule, the factors scaled by kind). True.
	bool FromBmf(const bmf_material_s &record, D3DMATERIAL9 *colourBlock);
	// The texture named `name` (null name: true, *out untouched): found in the texture
	// manager, or added to the current resource group and loaded. True when *out is set.
	static bool LoadTexture(G_CTexture **out, const char *name, const G_TextureParams &params,
	                        IDirect3DTexture9 **normalSource);
	// The effective interface of the global material's binding, else of this one's, else null.
	ID3DXEffect *GetEffect() const;
	// Copies the fields below the node part (pointers shared, the binding pointer taken over).
	void CopyValues(const CMeshMaterial &other);

	// The scene-node part: only the id and the name are used for a material.
	uint32_t id = 0;
	TCString name;

	IDirect3DStateBlock9 **stateBlock = nullptr; // a state-block resource's block field
	D3DMATERIAL9 *colours = nullptr;             // not owned
	G_CEffectRef *effectRef = nullptr;           // owned by the material map's entries
	CMeshMaterial *global = nullptr;             // the material map's entry this links to
	G_CTexture *diffuse = nullptr;
	G_CTexture *normal = nullptr;
	G_CTexture *specular = nullptr;
	G_CTexture *environment = nullptr; // a cube texture
	uint32_t kind = 0;
	float factor1 = 0, factor2 = 0;
	float bumpSize = 0;
};

// Every material's texture fields that hold `texture` become null (its record, named `record`,
// is going or failed to load), and each such field waits for that record: when a record of that
// name (any letter case) loads, G_MaterialsTakeTexture gives the field its texture again. Nothing
// else fills it meanwhile, so the material draws without that texture.
void G_MaterialsForgetTexture(const G_CTexture *texture, const char *record);
// The texture record `record` has loaded `texture`: the fields waiting for that name take it (a
// field given another texture meanwhile keeps that one) and wait no more.
void G_MaterialsTakeTexture(const char *record, G_CTexture *texture);
// True while some field waits for a record (so a loader need not look its record's name up).
bool G_MaterialsAwaitTextures();
// `field`, one of m's four texture fields, was just set by its owner: it waits for no record.
void G_MaterialStopWaiting(const CMeshMaterial *m, G_CTexture *const *field);
// Every material's state block field equal to `block`, and every binding to `effect`, become
// null (the resource record holding them is going). Either may be null.
void G_MaterialsForgetResource(IDirect3DStateBlock9 **block, const G_CEffect *effect);
// Materials whose colour block is `block` (a script block being freed) lose it.
void G_MaterialsForgetColours(const void *block);

// Extended materials (g_materialEx.cpp). Texture: by name for a material slot ("_null" or null:
// none; a missing one is added to the current group and loaded). StateBlock: the recorded block
// field of a state-block resource (null, logged, when missing). Add: a named material lives in
// the material map, which gives back an existing material of that name; an unnamed one is kept
// here until G_MaterialExFreeAll (with its effect binding). Main thread.
G_CTexture *G_MaterialExTexture(const char *name);
IDirect3DStateBlock9 **G_MaterialExStateBlock(const char *name);
CMeshMaterial *G_MaterialExAdd(const CMeshMaterial &made, const char *name);
void G_MaterialExFreeAll();

// One parameter value of an effect binding: the parameter's name and the bytes given for it
// (at most `size` are read; null or 0 bytes are refused with a log line).
struct G_material_param_s
{
	const char *name;
	const void *data;
	uint32_t size;
};
// Binds `m` to technique `technique` (null: the first one) of the effect resource named
// `effect`, with the parameter values. False (logged) when the effect, the technique or the
// selection fails; `m` then keeps no binding.
bool G_MaterialBindEffect(CMeshMaterial *m, const char *effect, const char *technique,
                          const G_material_param_s *params, int count);

// The name cut at its last dot (a name without a dot stays whole).
void G_MakeNormalMapName(char *name);

// The named materials.
class G_MatMap
{
  public:
	G_MatMap() = default;
	// Frees every entry's effect binding, then the entries (Clear).
	~G_MatMap();
	G_MatMap(const G_MatMap &) = delete;
	G_MatMap &operator=(const G_MatMap &) = delete;

	// The first entry, in index order, whose name is a prefix of `name` (case-sensitive); null
	// with a logged line when there is none.
	CMeshMaterial *Find(const char *name);
	// The entry of exactly that name (any letter case), or null; logs nothing.
	CMeshMaterial *Get(const char *name) { return name ? m_map.Get(TCString(name)) : nullptr; }
	// An entry of that name (any letter case) takes the material's fields (its old binding
	// freed); otherwise a copy is added. The map's material, or null when refused.
	CMeshMaterial *Add(const char *name, const CMeshMaterial &material);
	// Frees the entry's binding and removes it; materials linked to it are unlinked. False
	// when there is no such entry.
	bool Remove(const char *name);
	int Count() const { return m_map.Count(); }
	// Frees every entry's effect binding, then the entries. The shutdown calls it while the
	// string pool and the log still exist: their names are pool strings, and the pools are
	// released (every block they handed out with them) before static destructors run.
	void Clear();

  private:
	TCMap<TCString, CMeshMaterial> m_map;
};

extern G_MatMap g_matMap;

// What one subset draws with (the effect part of the scene's draw info).
struct G_subset_effect_s
{
	ID3DXEffect *effect = nullptr;
	G_CEffectRef *effectRef = nullptr;
	IDirect3DBaseTexture9 *texture = nullptr;
	IDirect3DBaseTexture9 *normalTexture = nullptr;
	IDirect3DBaseTexture9 *environmentTexture = nullptr;
};

// The bodies of CSceneMesh::BeginEffect, SetWorld and SetMaterialTexture (scenes forward to
// these). BeginEffect: SelectTechnique, then (when it succeeded) SetAutoValues, then Begin and
// BeginPass(0) on the info's effect. SetWorld: with a binding and an effect, SetMatrices and
// CommitChanges; else SetTransform(WORLD) when a matrix is given. True.
void G_MeshBeginEffect(const G_subset_effect_s &info, const D3DXMATRIX *world);
bool G_MeshSetWorld(const G_subset_effect_s &info, const D3DXMATRIX *world, IDirect3DDevice9 *device = nullptr);
// The target's cache takes the colour block (set when not null) and the stage-0 texture (set
// when it differs from the cached one, null included).
void G_MeshSetMaterialTexture(G_target_options_s *target, D3DMATERIAL9 *colours, IDirect3DBaseTexture9 *texture,
                              IDirect3DDevice9 *device = nullptr);
