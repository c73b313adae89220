// gs_render_pending.cpp: the render queue's calls into particles, HDR, the GUI and game objects
// (see gs_render_pending.h).
#include "gfx/gs_render_pending.h"

#include "gfx/g_hdr.h"
#include "gfx/g_hooks.h"
#include "gfx/g_particle.h"
#include "gfx/gs_render.h"
#include "gfx/gs_renderState.h"

// Passes the render queue's calls straight on to the particle pool, the HDR code and the GUI and
// object hooks, keeping no state of its own. The HDR calls fetch the device from G_Device() each
// time, so a device set by a test takes effect at once.
void RQP_ParticleRender(int emitter, const D3DXMATRIX *matrix)
{
	G_ParticlePoolRender(emitter, matrix);
}

bool RQP_HdrSupported()
{
	// Both flags are tested first, so the resources are asked about only while HDR is supported
	// and switched on.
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
	G_HookGuiRender(frameTime);
}

void RQP_InvalidateStage0Cache()
{
	G_HookGuiInvalidateStage0Cache();
}

const D3DMATERIAL9 *RQP_ObjectMaterial(void *extra, const D3DMATERIAL9 *meshMaterial)
{
	return G_HookObjectMaterial(extra, meshMaterial);
}
