// gs_render_pending.h: the render queue's calls into particles, HDR, the dialogs and game
// objects (the last two through the hooks of g_hooks.h).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

// Particles: draws emitter `emitter` of the pool with the item's matrix.
void RQP_ParticleRender(int emitter, const D3DXMATRIX *matrix);

// HDR: usable now (device flag, HDR apply, resources made); drawing into its target; the frame step.
bool RQP_HdrSupported();
void RQP_HdrSceneBegin();
void RQP_HdrSceneEnd();
void RQP_HdrRenderFrame();

// GUI: the dialogs' frame and the stage-0 texture cache.
void RQP_GuiRender(float frameTime);
void RQP_InvalidateStage0Cache();

// Game objects: the material a mesh item draws with, given its extra field (an object's colour
// motion, or null) and the mesh's own material: the colour motion's while it runs.
const D3DMATERIAL9 *RQP_ObjectMaterial(void *extra, const D3DMATERIAL9 *meshMaterial);
