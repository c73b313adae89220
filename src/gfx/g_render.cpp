// g_render.cpp: the render object's, HDR's and the particle pool's calls from the application
// shell. The frame render draws every render target (gfx/gs_render); HDR creates and releases its
// targets (gfx/g_hdr); the particle pool lives with the device (gfx/g_particle).
#include "gfx/g_render.h"

#include "gfx/g_hdr.h"
#include "gfx/g_hooks.h"
#include "gfx/g_interpolator.h"
#include "gfx/g_particle.h"
#include "gfx/gs_render.h"
#include "gfx/gs_renderLayer.h"
#include "gfx/gs_renderState.h"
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
	G_HookScriptDataFree();
	G_CInterpolatorLib::Destroy();
	g_particlePool.Free();
}

void HDR_OnCreateDevice()
{
	HDR_OnCreateDevice(G_Device());
}

void HDR_CreateResources()
{
	HDRScene::CreateResources(G_Device(), DXUTGetD3D9BackBufferSurfaceDesc());
}

void HDR_ReleaseResources()
{
	HDR_DestroyResources();
}

void G_ParticlePoolInit(int small, int large)
{
	g_particlePool.Init(small, large);
}

void G_ParticlePoolClear()
{
	g_particlePool.Clear();
}
