// gs_render_pending.h: the render queue's and the graphics library's calls into particles, HDR,
// the GUI (dialogs, cursor, loading screen, skin table) and game objects.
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

// GUI: the cursor position and visibility, the loading-screen info switch, the dialog skin
// rectangles (row-major, 11 rows of 12 cells of 4 integers), the dialogs' frame and the stage-0
// texture cache.
void RQP_CursorSetPos(float x, float y);
void RQP_CursorGetPos(float *x, float *y);
void RQP_CursorShow(bool show);
void RQP_LoadingScreenInfoState(bool on);
int *RQP_DlgTextureCoords(); // 11 * 12 * 4 integers
void RQP_GuiRender(float frameTime);
void RQP_InvalidateStage0Cache();

// Game objects: whether the ray (origin, direction) hits the mesh of an active object; false for
// objects that cannot be tested (`tested` false).
bool RQP_ObjectPicked(void *object, const D3DXVECTOR3 *origin, const D3DXVECTOR3 *dir, bool *tested);
// Game objects: the material a mesh item draws with, given its extra field (an object's colour
// motion, or null) and the mesh's own material: the colour motion's while it runs.
const D3DMATERIAL9 *RQP_ObjectMaterial(void *extra, const D3DMATERIAL9 *meshMaterial);
