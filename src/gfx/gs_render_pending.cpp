// gs_render_pending.cpp: the render queue's and the graphics library's calls into other
// subsystems (see gs_render_pending.h): scenes, meshes, the mesh font, the plane, fog, state
// blocks, materials and resources are the real ones; PENDING stand-ins remain for effects bound to
// script-made materials, particles, the GUI and game objects.
#include "gfx/gs_render_pending.h"
#include "objects/go_group.h"

#include "app/app_main.h"
#include "gfx/g_effect.h"
#include "gfx/g_hdr.h"
#include "gfx/gs_render.h"
#include "gfx/g_material.h"
#include "gfx/g_meshfont.h"
#include "gfx/g_particle.h"
#include "gfx/g_primitive.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenegroup.h"
#include "gfx/g_stateblocks.h"
#include "gfx/g_textur.h"
#include "gfx/g_texturRES.h"
#include "gfx/gs_renderState.h"
#include "gfx/res_mngr.h"
#include "platform/dxut/DXUT.h"
#include "sys/dbg_console.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <vector>

// Handles are addresses of the payload pointers inside the resource records, so queued items see
// a reload.
void **RQP_FindSceneHandle(const char *name)
{
	CRes *rec = name ? g_resManager.GetByName(name, true) : nullptr;
	return rec && rec->kind == RES_SCENE ? (void **)&rec->scene : nullptr;
}

void **RQP_FindSceneGroupHandle(const char *name)
{
	CRes *rec = name ? g_resManager.GetByName(name, true) : nullptr;
	return rec && rec->kind == RES_SCENEGROUP ? (void **)&rec->sceneGroup : nullptr;
}

void **RQP_FindFontHandle(const char *name)
{
	CRes *rec = name ? g_resManager.GetByName(name, true) : nullptr;
	return rec && rec->kind == RES_FONT ? (void **)&rec->font.object : nullptr;
}

IDirect3DBaseTexture9 *RQP_FindTexture(const char *name)
{
	G_CTexture *t = name ? g_texManager.GetObj(name, true) : nullptr;
	if (!t)
		return nullptr;
	if (t->GetTexture())
		return t->GetTexture();
	return t->GetCubeTexture();
}

int RQP_FindMeshIndex(void **sceneHandle, const char *meshName)
{
	CScene *scene = sceneHandle ? (CScene *)*sceneHandle : nullptr;
	return scene && meshName ? scene->FindMeshIndex(meshName) : -1;
}

void *RQP_SharedPlane(int index)
{
	if (index == 0)
		return &g_resManager.m_unitPlane;
	return index == 1 ? &g_resManager.m_plane : nullptr;
}

void RQP_SceneStepAndRender(void *scene, bool timeStep)
{
	CScene *sc = (CScene *)scene;
	if (timeStep) {
		sc->time += g_app.fFrameTime;
		sc->Update(sc->time);
	}
	sc->Render();
}

bool RQP_SceneGroupStepAndRender(void *group, bool timeStep)
{
	CSceneGroup *g = (CSceneGroup *)group;
	if (!g->GetScene())
		return false;
	if (timeStep) {
		g->time += g_app.fFrameTime;
		g->Update(g->time);
	}
	g->Render();
	return true;
}

// One mesh item: subset 0 of the mesh with the scene's own material (extended materials wait
// for the effect subsystem), through the scene's drawing state cache.
int RQP_MeshRunItem(const RQ_item_s *item, G_target_options_s *target)
{
	CScene *scene = item->p[0] ? *(CScene **)item->p[0] : nullptr;
	const int index = (int)item->p[1];
	if (!scene || index < 0 || index >= scene->meshes.Count())
		return 0;
	const uint32_t passKind = target && target->use_shadow_mesh ? 2 : 1;
	G_subset_info_s info;
	CMeshMaterial *over = target ? target->materialEx : nullptr;
	if (!scene->meshes[index]->GetSubsetInfo(0, nullptr, over, target, passKind, &info) || !info.mesh)
		return 0;
	// A game object's colour motion stands in for the mesh's material while it runs.
	if (item->extra)
		info.colours = const_cast<D3DMATERIAL9 *>(GO_ColourMotionMaterial(item->extra, info.colours));
	CSceneMesh::CacheStates(info, item->matrix);
	info.mesh->DrawSubset(0);
	return 1;
}

void RQP_MeshRunEnd()
{
	CSceneMesh::CacheEnd(); // the effect pass the run's cache began
}

void RQP_MeshRunSelectTechnique(CMeshMaterial *materialEx)
{
	if (materialEx->effectRef)
		materialEx->effectRef->SelectTechnique();
}

void RQP_WriteText(void **fontHandle, const D3DXMATRIX *matrix, void *p4, CMeshMaterial *material,
                   uint32_t align, const void *text)
{
	G_CMeshFont *font = fontHandle ? (G_CMeshFont *)*fontHandle : nullptr;
	if (font)
		font->Render(*matrix, (const float *)p4, material, (uint8_t)align, (const char *)text);
}

void RQP_PlaneRender(void *plane, const D3DXMATRIX *matrix)
{
	((G_CPrim2dPlane *)plane)->Render(matrix);
}

int RQP_PlaneRenderBatch(void *plane, const D3DXMATRIX *const *matrices, int n)
{
	G_CPrim2dPlane *pl = (G_CPrim2dPlane *)plane;
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	const int vc = (int)pl->VertexCount(), ic = (int)pl->IndexCount();
	if (!dev || !pl->VertexBuffer() || !pl->IndexBuffer() || vc <= 0 || ic <= 0 || n <= 0)
		return 0;
	for (int i = 0; i < n; i++) {
		const D3DXMATRIX &m = *matrices[i];
		if (m._14 != 0.0f || m._24 != 0.0f || m._34 != 0.0f || m._44 != 1.0f)
			return 0; // projective: the device's divide would differ
	}
	// The plane's own geometry (read once per batch).
	static std::vector<G_plane_vertex_s> src, out;
	static std::vector<uint16_t> srcIdx;
	static std::vector<uint32_t> idx;
	src.resize((size_t)vc);
	srcIdx.resize((size_t)ic);
	void *p = nullptr;
	if (FAILED(pl->VertexBuffer()->Lock(0, 0, &p, D3DLOCK_READONLY)) || !p)
		return 0;
	memcpy(src.data(), p, sizeof(G_plane_vertex_s) * (size_t)vc);
	pl->VertexBuffer()->Unlock();
	if (FAILED(pl->IndexBuffer()->Lock(0, 0, &p, D3DLOCK_READONLY)) || !p)
		return 0;
	memcpy(srcIdx.data(), p, 2 * (size_t)ic);
	pl->IndexBuffer()->Unlock();

	out.resize((size_t)vc * n);
	idx.resize((size_t)ic * n);
	for (int i = 0; i < n; i++) {
		const D3DXMATRIX &m = *matrices[i];
		G_plane_vertex_s *o = &out[(size_t)i * vc];
		for (int v = 0; v < vc; v++) {
			const G_plane_vertex_s &a = src[v];
			o[v].x = a.x * m._11 + a.y * m._21 + a.z * m._31 + m._41;
			o[v].y = a.x * m._12 + a.y * m._22 + a.z * m._32 + m._42;
			o[v].z = a.x * m._13 + a.y * m._23 + a.z * m._33 + m._43;
			// The device turns normals by the upper 3 x 3 of world x view.
			o[v].nx = a.nx * m._11 + a.ny * m._21 + a.nz * m._31;
			o[v].ny = a.nx * m._12 + a.ny * m._22 + a.nz * m._32;
			o[v].nz = a.nx * m._13 + a.ny * m._23 + a.nz * m._33;
			o[v].u = a.u, o[v].v = a.v;
		}
		for (int k = 0; k < ic; k++)
			idx[(size_t)i * ic + k] = (uint32_t)(srcIdx[k] + i * vc);
	}
	D3DXMATRIX identity;
	D3DXMatrixIdentity(&identity);
	dev->SetFVF(0x112);
	dev->SetTransform(D3DTS_WORLD, &identity);
	const HRESULT hr =
	    dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, (UINT)(vc * n), (UINT)(ic * n / 3), idx.data(),
	                                D3DFMT_INDEX32, out.data(), sizeof(G_plane_vertex_s));
	dev->SetTransform(D3DTS_WORLD, matrices[n - 1]);
	if (FAILED(hr)) {
		S_LOG_ERR("sprite batch of %d failed hr 0x%x\n", n, (unsigned)hr);
		return 0;
	}
	return n;
}

void RQP_ParticleRender(int emitter, const D3DXMATRIX *matrix)
{
	G_ParticlePoolRender(emitter, matrix);
}

void RQP_MaterialApply(CMeshMaterial *material)
{
	material->Apply(G_Device());
}

void RQP_SetFog(bool enable, bool tableFog, uint32_t colour, uint32_t mode, bool rangeFog, float start,
                float end, float density)
{
	G_SetFog(enable, tableFog, colour, mode, rangeFog, start, end, density);
}

int RQP_StateBlockId(const char *name)
{
	return name ? G_CStateBlocks::GetId(name) : -1;
}

void RQP_StateBlockApply(int id)
{
	g_stateBlocks.Apply(id, G_Device());
}

bool RQP_HdrSupported()
{
	return g_hdrSupport && G_hdrApply && HDR_ResourcesReady();
}

void RQP_HdrSceneBegin()
{
	HDRScene::RenderScene(G_Device());
}

void RQP_HdrSceneEnd()
{
	HDRScene::RenderSceneEnd(G_Device());
}

void RQP_HdrRenderFrame()
{
	HDR_RenderFrame(G_Device(), 0.1, 0.1f, nullptr);
}

void RQP_GuiRender(float frameTime) {}

void RQP_InvalidateStage0Cache() {}

static float s_cursor[2];
static int s_dlgCoords[11 * 12 * 4];

void RQP_CursorSetPos(float x, float y)
{
	s_cursor[0] = x, s_cursor[1] = y;
}

void RQP_CursorGetPos(float *x, float *y)
{
	*x = s_cursor[0], *y = s_cursor[1];
}

void RQP_CursorShow(bool show) {}

void RQP_LoadingScreenInfoState(bool on) {}

int *RQP_DlgTextureCoords()
{
	return s_dlgCoords;
}

// Extended materials the library made without a name: owned here, freed at shutdown.
static TCArray<CMeshMaterial *> s_unnamedMaterials;

G_CTexture *RQP_MaterialTexture(const char *name)
{
	if (!name || strcmp(name, "_null") == 0)
		return nullptr;
	G_CTexture *t = nullptr;
	CMeshMaterial::LoadTexture(&t, name, G_TextureParams(), nullptr);
	return t;
}

IDirect3DStateBlock9 **RQP_StateBlockHandle(const char *name)
{
	IDirect3DStateBlock9 **h = name ? g_resManager.GetStateBlock(name) : nullptr;
	if (name && !h)
		g_resManager.GetByName(name, true); // logs a missing name
	return h;
}

CMeshMaterial *RQP_MaterialExAdd(const CMeshMaterial &made, const char *name)
{
	if (name && *name) {
		if (CMeshMaterial *known = g_matMap.Get(name))
			return known;
		CMeshMaterial named(made);
		named.name = name;
		return g_matMap.Add(name, named);
	}
	CMeshMaterial *m = new (std::nothrow) CMeshMaterial(made);
	if (m)
		s_unnamedMaterials.Add(m, 0);
	return m;
}

void RQP_MaterialExSetDiffuse(CMeshMaterial *material, float r, float g, float b, float a)
{
	if (material->colours)
		material->colours->Diffuse = {r, g, b, a};
}

int RQP_MaterialExDestroy(const char *name)
{
	return g_matMap.Remove(name) ? 1 : 0;
}

void RQP_MaterialExFreeAll()
{
	for (int i = 0; i < s_unnamedMaterials.Count(); i++)
		delete s_unnamedMaterials[i];
	s_unnamedMaterials.SetMax(0);
}

bool RQP_SceneMeshSize(void **sceneHandle, int mesh, float size[3])
{
	CScene *scene = sceneHandle ? (CScene *)*sceneHandle : nullptr;
	if (!scene || mesh < 0 || mesh >= scene->meshes.Count())
		return false;
	const D3DXVECTOR3 &e = scene->meshes[mesh]->bounds.extent;
	size[0] = e.x, size[1] = e.y, size[2] = e.z;
	return true;
}

bool RQP_SceneNote(void **sceneHandle, const char *element, int index, const char **text, float *time)
{
	CScene *scene = sceneHandle ? (CScene *)*sceneHandle : nullptr;
	CSceneNode *node = scene && element ? scene->FindByName(element) : nullptr;
	if (!node || index < 0 || index >= node->notes.Count())
		return false;
	*text = node->notes[index].text.Str();
	*time = node->notes[index].time;
	return true;
}

bool RQP_ObjectPicked(void *object, const D3DXVECTOR3 *origin, const D3DXVECTOR3 *dir, bool *tested)
{
	*tested = false;
	if (!g_goGroup.IsObject(object))
		return false;
	const CGameObject *o = (const CGameObject *)object;
	const CSceneMesh *m = o->active && o->kind == GO_KIND_SCENE_MESH ? o->Mesh() : nullptr;
	if (!m || !m->renderMesh)
		return false;
	*tested = true;
	return G_IsMeshPicked(origin, dir, m->renderMesh, &o->world);
}
