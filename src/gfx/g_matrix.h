// g_matrix.h: building a world matrix from position, rotation angles and scale.
// Graphics; depends on the D3DX maths types.
#pragma once

#include "platform/d3dx/d3dx9math.h"

// out = scaling(scale) × rotation × translation(position): the scale applies first, then the
// yaw-pitch-roll rotation (yaw = angles.x, pitch = angles.y, roll = angles.z, radians, as
// D3DXMatrixRotationYawPitchRoll), then the translation. When all three angles are exactly 0 no
// rotation is multiplied in. The inputs are read before `out` is written, so they may alias it.
void G_MatrixWorld(D3DXMATRIX *out, const D3DXVECTOR3 *position, const D3DXVECTOR3 *angles,
                   const D3DXVECTOR3 *scale);
