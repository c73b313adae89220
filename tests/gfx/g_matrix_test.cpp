// g_matrix_test.cpp: world matrices from position, angles and scale.
#include "gfx/g_matrix.h"

#include <gtest/gtest.h>

// Transforms p as a point (w = 1), so the translation row counts too. p is a copy, so the caller's
// vector is left alone.
static D3DXVECTOR3 Apply(const D3DXMATRIX &m, D3DXVECTOR3 p)
{
	D3DXVec3TransformCoord(&p, &p, &m);
	return p;
}

// Copies both arguments first, so a call passed in runs once. The tolerance is needed because the
// cosine of a float π/2 is not exactly zero.
#define EXPECT_VEC3_NEAR(a, b)                                                                               \
	do {                                                                                                     \
		const D3DXVECTOR3 a_ = (a), b_ = (b);                                                                \
		EXPECT_NEAR(a_.x, b_.x, 1e-5f);                                                                      \
		EXPECT_NEAR(a_.y, b_.y, 1e-5f);                                                                      \
		EXPECT_NEAR(a_.z, b_.z, 1e-5f);                                                                      \
	} while (0)

TEST(MatrixWorld, NoRotationAndUnitScaleIsAPureTranslation)
{
	const D3DXVECTOR3 pos(3, -4, 5), angles(0, 0, 0), one(1, 1, 1);
	D3DXMATRIX m, t;
	G_MatrixWorld(&m, &pos, &angles, &one);
	// Compares exactly, with no tolerance: one stray rounding from a needless rotation would fail
	// here.
	EXPECT_EQ(m, *D3DXMatrixTranslation(&t, 3, -4, 5));

	// Zero angles multiply nothing in: the scale stays exactly on the diagonal.
	const D3DXVECTOR3 scale(2, 3, 4);
	G_MatrixWorld(&m, &pos, &angles, &scale);
	EXPECT_EQ(m, D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 3, -4, 5, 1));
}

TEST(MatrixWorld, ScaleThenRotationThenTranslation)
{
	// The x angle is the yaw, the y angle the pitch and the z angle the roll.
	const D3DXVECTOR3 pos(10, 20, 30), yaw(D3DX_PI / 2, 0, 0), one(1, 1, 1), stretchX(2, 1, 1);
	D3DXMATRIX m;
	G_MatrixWorld(&m, &pos, &yaw, &one);
	EXPECT_VEC3_NEAR(Apply(m, D3DXVECTOR3(1, 0, 0)), D3DXVECTOR3(10, 20, 29)); // +x onto −z

	// Scaling x before the yaw stretches what ends on z; the other order would not.
	G_MatrixWorld(&m, &pos, &yaw, &stretchX);
	// (1,0,0) is stretched to (2,0,0), turned to (0,0,-2) and moved to z = 28. (0,0,1) has no x to
	// stretch and turns onto +x, giving 11.
	EXPECT_VEC3_NEAR(Apply(m, D3DXVECTOR3(1, 0, 0)), D3DXVECTOR3(10, 20, 28));
	EXPECT_VEC3_NEAR(Apply(m, D3DXVECTOR3(0, 0, 1)), D3DXVECTOR3(11, 20, 30));

	// Yaw, pitch and roll as the D3DX rotation defines them.
	const D3DXVECTOR3 angles(0.3f, -1.1f, 2.0f), scale(1.5f, 0.5f, 2.0f);
	D3DXMATRIX s, r, expected;
	D3DXMatrixScaling(&s, 1.5f, 0.5f, 2.0f);
	D3DXMatrixRotationYawPitchRoll(&r, 0.3f, -1.1f, 2.0f);
	D3DXMatrixMultiply(&expected, &s, &r);
	// Scale times rotation leaves the last row at 0,0,0,1, so writing the position there equals
	// multiplying by a translation.
	expected._41 = 10, expected._42 = 20, expected._43 = 30;
	G_MatrixWorld(&m, &pos, &angles, &scale);
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(((const FLOAT *)m)[i], ((const FLOAT *)expected)[i], 1e-6f) << i;
}

TEST(MatrixWorld, PositionMayAliasTheTranslationRow)
{
	D3DXMATRIX m;
	D3DXMatrixTranslation(&m, 7, 8, 9);
	const D3DXVECTOR3 angles(0, 1, 0), scale(2, 2, 2);
	// The position pointer looks into the output matrix itself, so G_MatrixWorld has to read it
	// before it overwrites that row. The non-zero angle and the scale make it go through the
	// rotation and scaling work as well.
	G_MatrixWorld(&m, reinterpret_cast<const D3DXVECTOR3 *>(&m._41), &angles, &scale);
	EXPECT_EQ(m._41, 7);
	EXPECT_EQ(m._42, 8);
	EXPECT_EQ(m._43, 9);
	EXPECT_EQ(m._44, 1);
}
