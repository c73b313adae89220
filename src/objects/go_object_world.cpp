// go_object_world.cpp: a game object's world matrix from its base matrix, scene mesh, rigid-body
// state, motions, direction mode and parent, and its bounding data from its mesh.
// Game objects; D3DX maths (row vectors, translation in the fourth row).
#include "objects/go_object.h"

#include "gfx/g_matrix.h"
#include "gfx/g_scene.h"

// a := 3x3(a) x 3x3(b) with the translations added: a rotation product that keeps both
// placements' offsets apart.
static void CombineRot(D3DXMATRIX *a, const D3DXMATRIX &b)
{
	D3DXMATRIX ra = *a, rb = b;
	const D3DXVECTOR3 t(a->_41 + b._41, a->_42 + b._42, a->_43 + b._43);
	ra._41 = ra._42 = ra._43 = 0;
	rb._41 = rb._42 = rb._43 = 0;
	D3DXMatrixMultiply(a, &ra, &rb);
	a->_41 = t.x;
	a->_42 = t.y;
	a->_43 = t.z;
}

void CGameObject::UpdateWorldMatrix()
{
	D3DXMATRIX W = base;
	CSceneMesh *mesh = kind == GO_KIND_SCENE_MESH ? Mesh() : nullptr;
	if (mesh && (flags & (GO_FLAG_PHYSICS | GO_FLAG_ANIMATION))) {
		W = mesh->world;
		CombineRot(&W, base);
	}
	if (flags & GO_FLAG_PHYSICS) {
		CombineRot(&W, write->orientation);
		W._41 += write->pos.x;
		W._42 += write->pos.y;
		W._43 += write->pos.z;
	}
	if (motion.Active()) {
		const D3DXVECTOR3 s = motion.scale.Value(), r = motion.rot.Value(), p = motion.pos.Value();
		G_MatrixWorld(&motion.matrix, &p, &r, &s);
		CombineRot(&W, motion.matrix);
	}
	if (dirMode >= 1 && dirMode <= 9) {
		D3DXVECTOR3 d;
		if (dirMode == 1) {
			d = write->pos - read->pos;
			dirTarget = d;
		} else {
			d = D3DXVECTOR3(read->pos.x - dirTarget.x, 0, read->pos.y - dirTarget.y);
		}
		D3DXMATRIX R;
		G_MatrixFromDirection(&R, &d);
		D3DXMatrixMultiply(&W, &R, &W);
	}
	if (parent) {
		if (kind == GO_KIND_PARTICLE)
			CombineRot(&W, parent->world);
		else
			D3DXMatrixMultiply(&W, &W, &parent->world);
	} else if (!(flags & GO_FLAG_PHYSICS)) {
		write->pos = D3DXVECTOR3(W._41, W._42, W._43);
	}
	if (dirMode == 11) {
		// Faces the target in the plane: the direction from the target to the world position.
		const D3DXVECTOR3 d(W._41 - dirTarget.x, W._42 - dirTarget.y, W._43 - dirTarget.z);
		dirTarget = D3DXVECTOR3(d.x, 0, d.y);
		D3DXMATRIX inv, R;
		if (!D3DXMatrixInverse(&inv, nullptr, &W))
			D3DXMatrixIdentity(&inv);
		G_MatrixFromDirection(&R, &d);
		D3DXMatrixMultiply(&W, &inv, &R);
		W._41 = d.x;
		W._42 = d.y;
		W._43 = d.z;
	}
	world = W;
	if (mesh) {
		const G_CCollGeom &mb = mesh->bounds;
		G_CCollGeom::TransformSphere(&bounds.centre, &bounds.radius, &mb.centre, mb.radius, &world);
		G_CCollGeom::TransformBox(&bounds, &mb, &world);
	}
}
