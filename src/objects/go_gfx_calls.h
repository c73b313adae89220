// go_gfx_calls.h: the _Gfx library's calls into the dialogs (cursor, loading-screen info, skin
// table) and game objects (picking).
// Game objects and graphics script libraries: above the dialogs and the objects it calls.
#pragma once

#include "platform/d3dx/d3dx9math.h"

// GUI: the cursor position and visibility, the loading-screen info switch and the dialog skin
// rectangles (row-major, 11 rows of 12 cells of 4 integers).
void RQP_CursorSetPos(float x, float y);
void RQP_CursorGetPos(float *x, float *y);
void RQP_CursorShow(bool show);
void RQP_LoadingScreenInfoState(bool on);
int *RQP_DlgTextureCoords(); // 11 * 12 * 4 integers

// Game objects: whether the ray (origin, direction) hits the mesh of an active object; false for
// objects that cannot be tested (`tested` false).
bool RQP_ObjectPicked(void *object, const D3DXVECTOR3 *origin, const D3DXVECTOR3 *dir, bool *tested);
