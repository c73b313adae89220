// g_scene.h: the scene model: a CScene built from one scene file's CBmfScene (materials,
// meshes, lights, cameras, parent links, group names), its nodes and meshes (Direct3D meshes
// built from raw blocks, bounds, collision planes, key tracks, note keys) and their drawing.
// Resources and scene assets; meshes are made on the framework's device (none: no geometry).
// Main thread only.
#pragma once

#include "base/T_array.h"
#include "base/T_string.h"
#include "gfx/g_bmf.h"
#include "gfx/g_collgeom.h"
#include "gfx/g_keytrack.h"
#include "gfx/g_material.h"
#include "gfx/gs_renderState.h"
#include "platform/d3dx/d3dx9mesh.h"

#include <cstdint>

class CScene;
class CSceneLight;
class CSceneCamera;

// Build flags (CScene::Build, CSceneMesh::Create).
#define SCENE_BUILD_OPTIMIZE 0x04 // clean the render mesh and give it a tangent frame (quality >= 2)
#define SCENE_BUILD_BBOX 0x08     // collision planes from the collision descriptor

struct G_scene_note_s
{
	float time = 0;
	TCString text;
};

// The common first part of meshes, lights and cameras.
class CSceneNode
{
  public:
	virtual ~CSceneNode() = default;

	// Rotation from the angles (about y, then x, then z; an angle of exactly 0 adds nothing),
	// position and scale; local and world matrix from them.
	void TransformFromBmf(const float pos[3], const float angles[3], const float scale[3]);
	// Stores the three values and rebuilds the local and world matrix.
	void SetTransform(const D3DXVECTOR3 &pos, const D3DXQUATERNION &rot, const D3DXVECTOR3 &scale);
	// Appends the current local matrix, rotation, scale and position as one key at `time`.
	void ReadTracks(float time, int hint);
	// World at time t: the local matrix (sampled from the matrix track when it has keys) times
	// the parent's world at t (its local times its parent's, and so on; each ancestor's local
	// and time are updated on the way). With `child`: child = child x world, returned; else the
	// world.
	D3DXMATRIX *UpdateHierarchy(float t, D3DXMATRIX *child);

	uint32_t id = 0;
	TCString name;
	CSceneNode *parent = nullptr;
	D3DXMATRIX world;
	D3DXMATRIX local; // kept apart from the world, so updates never compound
	D3DXQUATERNION rot = D3DXQUATERNION(0, 0, 0, 1);
	D3DXVECTOR3 pos = D3DXVECTOR3(0, 0, 0);
	float time = 0;
	D3DXVECTOR3 scale = D3DXVECTOR3(1, 1, 1);
	G_CKeyTrack<D3DXMATRIX> trackMatrix;
	G_CKeyTrack<D3DXQUATERNION> trackRot;
	G_CKeyTrack<D3DXVECTOR3> trackScale;
	G_CKeyTrack<D3DXVECTOR3> trackPos;
	TCArray<uint32_t> extra;
	TCArray<G_scene_note_s> notes;

	CSceneNode()
	{
		D3DXMatrixIdentity(&world);
		D3DXMatrixIdentity(&local);
	}
};

// What one subset draws with (also the drawing state cache's record).
struct G_subset_info_s
{
	ID3DXEffect *effect = nullptr; // null draws fixed-function
	G_CEffectRef *effectRef = nullptr;
	D3DMATERIAL9 *colours = nullptr;
	IDirect3DBaseTexture9 *texture = nullptr;
	IDirect3DBaseTexture9 *normalTexture = nullptr;
	IDirect3DBaseTexture9 *specularTexture = nullptr;
	IDirect3DBaseTexture9 *environmentTexture = nullptr;
	ID3DXMesh *mesh = nullptr;
};

// Draw statistics of the state cache.
struct G_scene_stats_s
{
	uint32_t calls = 0;
	uint32_t materialSkips = 0;
	uint32_t textureSkips = 0;
	uint32_t effectBegins = 0; // effects (and their first pass) the cache began
};
extern G_scene_stats_s g_sceneStats;

class CSceneMesh : public CSceneNode
{
  public:
	~CSceneMesh() override { Release(); }

	// Builds object `index` of `data` (see the build steps in g_scene.cpp). `meshes` holds the
	// meshes created before (instances look there). Always true.
	bool Create(const CBmfScene &data, int index, uint32_t flags, CScene *scene,
	            const TCArray<CSceneMesh *> &meshes);
	// Releases what the mesh owns (an instance owns nothing).
	void Release();
	// Hands the drawn meshes' buffers to the device now, so the first frame does not wait for
	// their upload.
	void PreLoad();

	// The draw info of subset `subset` with the material of the override array (else the
	// mesh's own), replaced by `overrideMat` when given; false for a hidden mesh, a missing mesh
	// or subset. With an effect the colour block (zero colours without one) goes to the
	// material-value block `target` (may be null). Effects are left out under the current
	// target's fixed_function_only; its use_shadow_mesh asks for the shadow mesh.
	bool GetSubsetInfo(int subset, const CMeshMaterial *overrideArray, const CMeshMaterial *overrideMat,
	                   G_target_options_s *target, uint32_t passKind, G_subset_info_s *out) const;
	// Draws every subset with its material. Mode 0 draws this mesh alone; 1, 2 and 3 are the
	// first, a middle and the last mesh of a run sharing one effect pass. The last result.
	HRESULT RenderWithEffect(const D3DXMATRIX *world, const CMeshMaterial *overrideMat,
	                         const CMeshMaterial *overrideArray, uint32_t passKind,
	                         G_target_options_s *target, int mode);

	// The drawing state cache for runs of meshes: applies `info` with as few device and effect
	// calls as the cached info allows (skips counted), the world matrix when given. End closes
	// an effect pass the cache opened; Reset forgets the cached state (after End).
	static void CacheStates(const G_subset_info_s &info, const D3DXMATRIX *world);
	static void CacheEnd();
	static void CacheReset();

	uint32_t hidden = 0;
	uint32_t values[3] = {0, 0, 0};
	TCArray<CMeshMaterial> materials;
	CSceneMesh *instanceOf = nullptr;
	ID3DXMesh *renderMesh = nullptr;
	ID3DXMesh *plainMesh = nullptr;
	ID3DXMesh *systemMesh = nullptr; // the plain mesh (its bytes are kept in system memory too)
	ID3DXMesh *shadowMesh = nullptr;
	// The collision set holds the render set's records when both come from the same
	// triangles (the render descriptor); Release frees such shared records once.
	G_coll_planes_s collPlanes;
	G_coll_planes_s renderPlanes;
	G_CCollGeom bounds;
};

class CScene
{
  public:
	CScene() = default;
	~CScene() { InvalidateDeviceObjects(); }
	CScene(const CScene &) = delete;
	CScene &operator=(const CScene &) = delete;

	// Builds the scene from `data`. Always true.
	bool Build(const CBmfScene &data, uint32_t flags, uint32_t unused = 2);
	bool Build(const CBmfScene *data, uint32_t flags, uint32_t unused = 2)
	{
		return data && Build(*data, flags, unused);
	}
	// Destroys everything; the scene is then empty.
	void InvalidateDeviceObjects();

	int FindMeshIndex(const char *name) const;
	// First mesh, light, camera, then material (as its colour block's owner: null here, since
	// materials are not nodes) with the id.
	CSceneNode *FindById(uint32_t id) const;
	const CMeshMaterial *FindMaterialById(uint32_t id) const;
	CSceneNode *FindByName(const char *name) const;

	void Update(float t);
	void Render();

	const char *GetFirstGroup();
	const char *GetNextGroup();
	// The name of mesh `index`, null outside the mesh array.
	const char *GetMeshName(int index) const;

	TCArray<CMeshMaterial> materials;
	TCArray<D3DMATERIAL9 *> colourBlocks;
	TCArray<CSceneMesh *> meshes;
	TCArray<CSceneLight *> lights;
	TCArray<CSceneCamera *> cameras;
	uint32_t header[4] = {};
	float frameTime = 0;
	float time = 0;
	TCString name;
	TCArray<TCString> groups;
	int groupCursor = 0;

  private:
	void NormaliseGlyphs();
	void BuildGroups();
	void CutParentLoops();
};

// Scaling, then the rotation of the quaternion (skipped when its x, y and z are all 0), then the
// position as translation.
void G_MatrixFromScaleQuatPos(D3DXMATRIX *out, const D3DXVECTOR3 *pos, const D3DXQUATERNION *rot,
                              const D3DXVECTOR3 *scale);
