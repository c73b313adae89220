// g_render.cpp: the render object's, HDR's and the particle pool's calls from the application
// shell. The frame render draws every render target (gfx/gs_render); HDR creates and releases its
// targets (gfx/g_hdr); particles are empty until their subsystem lands.
#include "gfx/g_render.h"

#include "gfx/g_hdr.h"
#include "gfx/gs_render.h"
#include "gfx/gs_renderLayer.h"
#include "gfx/gs_render_pending.h"
#include "objects/ud_blocks.h"
#include "platform/dxut/DXUT.h"

void G_RenderFrame()
{
	G_render.Render();
}

void G_RenderDestroy()
{
	G_render.TargetClear();
	G_render.targets.SetMax(0);
	G_render.orderList.OrderListClear();
	G_renderLayers.LayerClearAll();
	Lud.Clear();
	RQP_MaterialExFreeAll();
}

void HDR_OnCreateDevice()
{
	HDR_OnCreateDevice(DXUTGetD3D9Device());
}

void HDR_CreateResources()
{
	HDRScene::CreateResources(DXUTGetD3D9Device(), DXUTGetD3D9BackBufferSurfaceDesc());
}

void HDR_ReleaseResources()
{
	HDR_DestroyResources();
}

void G_ParticlePoolInit(int small, int large) {}

void G_ParticlePoolClear() {}
