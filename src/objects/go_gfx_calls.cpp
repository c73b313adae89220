// go_gfx_calls.cpp: the _Gfx library's calls into the dialogs and game objects (see
// go_gfx_calls.h).
#include "objects/go_gfx_calls.h"

#include "gfx/g_collgeom.h"
#include "gfx/g_scene.h"
#include "gui/DXUTgui.h"
#include "gui/gs_dxdlg.h"
#include "objects/go_group.h"

// Forwards cursor, loading-screen, skin-table and picking calls to the dialogs and the object
// group; it keeps no state of its own, and only the picking call makes decisions before it
// forwards.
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
	// The lookup compares only the pointer value, so a stale or foreign pointer is turned away
	// before the cast below lets its fields be read.
	if (!g_goGroup.IsObject(object))
		return false;
	const CGameObject *o = (const CGameObject *)object;
	const CSceneMesh *m = o->active && o->kind == GO_KIND_SCENE_MESH ? o->Mesh() : nullptr;
	if (!m || !m->renderMesh)
		return false;
	*tested = true;
	return G_IsMeshPicked(origin, dir, m->renderMesh, &o->world);
}
