// g_effect_pending.cpp: PENDING stand-ins for the render pipeline's shared state
// (gs_renderState.h), which the effects and materials read. Delete this file when the render
// pipeline's gs_renderLayer.cpp lands: it defines the same symbols.
#include "gfx/gs_renderState.h"

#include "platform/dxut/DXUT.h"

G_render_state_s G_renderState;

static IDirect3DDevice9 *s_testDevice;

IDirect3DDevice9 *G_Device()
{
	return s_testDevice ? s_testDevice : DXUTGetD3D9Device();
}

void G_SetDevice(IDirect3DDevice9 *dev)
{
	s_testDevice = dev;
}

void G_SetViewProj()
{
	D3DXMatrixMultiply(&G_renderState.view_projection, &G_renderState.view, &G_renderState.projection);
}
