// gs_render_pending.cpp: the render queue's calls into particles, HDR and game objects, and the
// stand-ins for the GUI calls (see gs_render_pending.h).
#include "gfx/gs_render_pending.h"

#include "gfx/g_hdr.h"
#include "gfx/g_particle.h"
#include "gfx/gs_render.h"
#include "gfx/gs_renderState.h"
#include "gfx/g_collgeom.h"
#include "gfx/g_scene.h"
#include "objects/go_group.h"

void RQP_ParticleRender(int emitter, const D3DXMATRIX *matrix)
{
	G_ParticlePoolRender(emitter, matrix);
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

void RQP_GuiRender(float frameTime) {}

void RQP_InvalidateStage0Cache() {}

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

const D3DMATERIAL9 *RQP_ObjectMaterial(void *extra, const D3DMATERIAL9 *meshMaterial)
{
	return GO_ColourMotionMaterial(extra, meshMaterial);
}
