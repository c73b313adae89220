// gs_render_pending.cpp: the render queue's calls into particles, HDR, the GUI and game objects
// (see gs_render_pending.h).
#include "gfx/gs_render_pending.h"

#include "gfx/g_hdr.h"
#include "gfx/g_particle.h"
#include "gfx/gs_render.h"
#include "gfx/gs_renderState.h"
#include "gfx/g_collgeom.h"
#include "gfx/g_scene.h"
#include "objects/go_group.h"
#include "gui/gs_dxdlg.h"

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

void RQP_GuiRender(float frameTime)
{
	g_dlgContainer.Render(frameTime);
}

void RQP_InvalidateStage0Cache()
{
	GUI_InvalidateStage0Cache();
}

void RQP_CursorSetPos(float x, float y)
{
	g_dlgContainer.cursorX = x, g_dlgContainer.cursorY = y;
}

void RQP_CursorGetPos(float *x, float *y)
{
	*x = g_dlgContainer.cursorX, *y = g_dlgContainer.cursorY;
}

void RQP_CursorShow(bool show)
{
	g_dlgContainer.cursorShown = show;
}

void RQP_LoadingScreenInfoState(bool on)
{
	G_LoadingScreenEnable(on);
}

static_assert(sizeof(RECT) == 4 * sizeof(int), "the skin table is read as integers");

int *RQP_DlgTextureCoords()
{
	return (int *)&DlgTextureCoords[0][0];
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

const D3DMATERIAL9 *RQP_ObjectMaterial(void *extra, const D3DMATERIAL9 *meshMaterial)
{
	return GO_ColourMotionMaterial(extra, meshMaterial);
}
