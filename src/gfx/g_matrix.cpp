// g_matrix.cpp: the world-matrix helper used by objects, scenes and the _UD library.
#include "gfx/g_matrix.h"

void G_MatrixWorld(D3DXMATRIX *out, const D3DXVECTOR3 *position, const D3DXVECTOR3 *angles,
                   const D3DXVECTOR3 *scale)
{
	const D3DXVECTOR3 pos = *position, ang = *angles, scl = *scale;
	D3DXMatrixScaling(out, scl.x, scl.y, scl.z);
	// Unrotated objects skip the trigonometry and keep an exactly diagonal matrix.
	if (ang.x != 0.0f || ang.y != 0.0f || ang.z != 0.0f) {
		D3DXMATRIX rot;
		D3DXMatrixRotationYawPitchRoll(&rot, ang.x, ang.y, ang.z);
		D3DXMatrixMultiply(out, out, &rot);
	}
	// The translation row is set, not multiplied: the upper 3×3 already holds scale and rotation.
	out->_41 = pos.x;
	out->_42 = pos.y;
	out->_43 = pos.z;
}
