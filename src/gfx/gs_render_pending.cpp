// gs_render_pending.cpp: stand-ins for the particle, HDR, GUI and game-object calls (see
// gs_render_pending.h).
#include "gfx/gs_render_pending.h"

void RQP_ParticleRender(int emitter, const D3DXMATRIX *matrix) {}

bool RQP_HdrSupported()
{
	return false;
}

void RQP_HdrSceneBegin() {}

void RQP_HdrSceneEnd() {}

void RQP_HdrRenderFrame() {}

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
	return false;
}
