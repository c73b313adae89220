// d3dx9math_test.cpp: D3DX maths against hand-computed values: rotations, view and projection
// matrices, inverses, transforms, quaternions, planes, colours and half floats.
#include "platform/d3dx/d3dx9math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// Absolute tolerance, the default for the matrix and vector helpers and used directly by the
// quaternion and plane checks. Tests compare with EXPECT_EQ instead where the result must come out
// exact, so a change of rounding in the library can fail those while the tolerant ones still pass.
static const float kEps = 1e-5f;

// Address of a temporary, as the D3DX calls take pointers; valid to the end of the statement.
template <typename T> static const T *P(const T &v)
{
	// The temporary bound to v lives until the full expression ends, so the pointer may be used
	// inside the call it is passed to but must not be stored for a later statement.
	return &v;
}

// Uses EXPECT rather than ASSERT, so one run reports every element that differs, each with its row
// and column counted from zero.
static void ExpectMatrixNear(const D3DXMATRIX &a, const D3DXMATRIX &b, float eps = kEps)
{
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			EXPECT_NEAR(a(i, j), b(i, j), eps) << "element (" << i << ", " << j << ")";
}

static void ExpectVec3Near(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b, float eps = kEps)
{
	EXPECT_NEAR(a.x, b.x, eps);
	EXPECT_NEAR(a.y, b.y, eps);
	EXPECT_NEAR(a.z, b.z, eps);
}

static D3DXMATRIX Identity()
{
	D3DXMATRIX m;
	// D3DXMatrixIdentity returns the pointer it was given; dereferencing it copies the matrix into
	// the return value before the local goes away.
	return *D3DXMatrixIdentity(&m);
}

TEST(D3dxMath, LayoutMatchesTheDevice)
{
	// Sixteen packed floats, row by row: _23 is row 1, column 2 counted from zero, so its offset
	// is (1 * 4 + 2) * 4 = 24, and _44 is at 15 * 4 = 60.
	static_assert(offsetof(D3DXMATRIX, _11) == 0 && offsetof(D3DXMATRIX, _23) == 24 &&
	                  offsetof(D3DXMATRIX, _44) == 60,
	              "row-major _11.._44");
	// Each element holds its linear index plus one, so a transposed layout shows at once: m[1][2]
	// is index 6 and must read 7, where column order would give 10.
	D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	EXPECT_EQ(m.m[1][2], 7);
	EXPECT_EQ(m(3, 0), 13);
	EXPECT_EQ(((const FLOAT *)m)[6], 7);
	// operator() must return a reference into the same storage as the named members. It counts
	// from zero and the names from one, so (2, 3) is _34.
	m(2, 3) = 99;
	EXPECT_EQ(m._34, 99);
#ifdef D3DX_HAVE_D3D9TYPES
	const D3DMATRIX *dev = &m; // hands to the device as it is
	EXPECT_EQ(dev->_34, 99);
	D3DXVECTOR3 v(1, 2, 3);
	// This pointer conversion and the one for the matrix compile only while the D3DX types derive
	// from the device structs, so the build itself checks that relation.
	const D3DVECTOR *dv = &v;
	EXPECT_EQ(dv->z, 3);
	D3DCOLORVALUE cv = {0.25f, 0.5f, 0.75f, 1};
	EXPECT_EQ(D3DXCOLOR(cv), D3DXCOLOR(0.25f, 0.5f, 0.75f, 1));
#endif
}

TEST(D3dxMath, MatrixOperators)
{
	D3DXMATRIX a, b, t;
	D3DXMatrixRotationX(&a, 0.7f);
	D3DXMatrixTranslation(&b, 1, 2, 3);
	D3DXMATRIX expected;
	D3DXMatrixMultiply(&expected, &a, &b);
	// Exact equality: the operator, the compound form and D3DXMatrixMultiply must agree to the
	// last bit, not just within a tolerance.
	EXPECT_EQ(a * b, expected);
	t = a;
	t *= b;
	EXPECT_EQ(t, expected);
	// Doubling a float and taking the original away again loses nothing, so exact comparison holds
	// here even for the rounded sine and cosine. The scaling by 2 below is exact for the same
	// reason.
	EXPECT_EQ((a + a) - a, a);
	EXPECT_EQ(2.0f * a, a * 2.0f);
	EXPECT_EQ((a * 2.0f) / 2.0f, a);
	EXPECT_NE(a, b);
	EXPECT_TRUE(D3DXMatrixIsIdentity(&(t = Identity())));
	// The identity test has no tolerance: an element off by only 1e-7 already makes it false.
	t._32 = 1e-7f;
	EXPECT_FALSE(D3DXMatrixIsIdentity(&t));

	D3DXMATRIX tr;
	D3DXMatrixTranspose(&tr, &b);
	// The translation (1, 2, 3) sits in the fourth row, _41 to _43, and transposing moves it to
	// the fourth column, leaving zeros behind.
	EXPECT_EQ(tr._14, 1);
	EXPECT_EQ(tr._34, 3);
	EXPECT_EQ(tr._41, 0);
}

TEST(D3dxMath, RotationsOfUnitAxes)
{
	const float h = D3DX_PI / 2;
	// Shared scratch for the whole table. Each call returns &m, and the dereference copies the
	// matrix into its case before the next initialiser overwrites m; braced initialisers run left
	// to right, so the reuse is well ordered.
	D3DXMATRIX m;
	// Vectors are rows multiplied from the left, so a quarter turn about x takes y to z. The axis
	// (0, 0, 2) shows that the axis need not have unit length, and 120 degrees about (1, 1, 1)
	// cycles x to y to z, which catches a wrong sign in the off-diagonal terms.
	const struct
	{
		const char *name;
		D3DXMATRIX matrix;
		D3DXVECTOR3 in, out;
	} cases[] = {
	    {"X: y to z", *D3DXMatrixRotationX(&m, h), {0, 1, 0}, {0, 0, 1}},
	    {"X: z to -y", *D3DXMatrixRotationX(&m, h), {0, 0, 1}, {0, -1, 0}},
	    {"Y: x to -z", *D3DXMatrixRotationY(&m, h), {1, 0, 0}, {0, 0, -1}},
	    {"Y: z to x", *D3DXMatrixRotationY(&m, h), {0, 0, 1}, {1, 0, 0}},
	    {"Z: x to y", *D3DXMatrixRotationZ(&m, h), {1, 0, 0}, {0, 1, 0}},
	    {"Z: y to -x", *D3DXMatrixRotationZ(&m, h), {0, 1, 0}, {-1, 0, 0}},
	    {"axis (0,0,2): x to y",
	     *D3DXMatrixRotationAxis(&m, P(D3DXVECTOR3(0, 0, 2)), h),
	     {1, 0, 0},
	     {0, 1, 0}},
	    {"axis (1,1,1) 120: x to y",
	     *D3DXMatrixRotationAxis(&m, P(D3DXVECTOR3(1, 1, 1)), 2 * D3DX_PI / 3),
	     {1, 0, 0},
	     {0, 1, 0}},
	    {"axis (1,1,1) 120: y to z",
	     *D3DXMatrixRotationAxis(&m, P(D3DXVECTOR3(1, 1, 1)), 2 * D3DX_PI / 3),
	     {0, 1, 0},
	     {0, 0, 1}},
	    {"yaw: x to -z", *D3DXMatrixRotationYawPitchRoll(&m, h, 0, 0), {1, 0, 0}, {0, 0, -1}},
	    {"pitch: y to z", *D3DXMatrixRotationYawPitchRoll(&m, 0, h, 0), {0, 1, 0}, {0, 0, 1}},
	    {"roll: x to y", *D3DXMatrixRotationYawPitchRoll(&m, 0, 0, h), {1, 0, 0}, {0, 1, 0}},
	    // Pitch before yaw: y goes to z, then z goes to x.
	    {"pitch then yaw: y to x", *D3DXMatrixRotationYawPitchRoll(&m, h, h, 0), {0, 1, 0}, {1, 0, 0}},
	    // Roll before pitch: x goes to y, then y goes to z.
	    {"roll then pitch: x to z", *D3DXMatrixRotationYawPitchRoll(&m, 0, h, h), {1, 0, 0}, {0, 0, 1}},
	    {"quaternion about y: x to -z",
	     *D3DXMatrixRotationQuaternion(&m, P(D3DXQUATERNION(0, std::sin(h / 2), 0, std::cos(h / 2)))),
	     {1, 0, 0},
	     {0, 0, -1}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		D3DXVECTOR3 r;
		// Rotation matrices carry no translation, so the normal form, which uses only the upper
		// 3x3 part, is enough to apply them.
		ExpectVec3Near(*D3DXVec3TransformNormal(&r, &c.in, &c.matrix), c.out);
	}
	// A zero axis does not poison the matrix with NaN.
	D3DXMatrixRotationAxis(&m, P(D3DXVECTOR3(0, 0, 0)), 1.0f);
	// Checks only that no element is NaN, which dividing by the zero axis length would produce;
	// which matrix comes back is left open.
	for (int i = 0; i < 16; i++)
		EXPECT_FALSE(std::isnan(((const FLOAT *)m)[i]));
}

TEST(D3dxMath, LookAtLH)
{
	D3DXMATRIX m;
	// Looking down +z from z = -5: only the translation changes.
	D3DXMatrixLookAtLH(&m, P(D3DXVECTOR3(0, 0, -5)), P(D3DXVECTOR3(0, 0, 0)), P(D3DXVECTOR3(0, 1, 0)));
	// The fourth row holds minus the dot product of the eye with each view axis; for z that is -(1
	// * -5) = 5.
	ExpectMatrixNear(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1));

	// Looking along +x from (2, 3, 4): view x is world -z, view z is world +x.
	D3DXMatrixLookAtLH(&m, P(D3DXVECTOR3(2, 3, 4)), P(D3DXVECTOR3(10, 3, 4)), P(D3DXVECTOR3(0, 5, 0)));
	// The view axes stand in the columns. z is (1, 0, 0) and x is up cross z = (0, 0, -1), so the
	// last row is 4, -3, -2 for the eye (2, 3, 4). The up vector has length 5 here, so it must be
	// normalised on the way.
	ExpectMatrixNear(m, D3DXMATRIX(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 4, -3, -2, 1));
	D3DXVECTOR3 p;
	// Five units ahead of the eye along world +x, so it lands at view z = 7 - 2 = 5. The next
	// point is one unit further along world z, which is one to the left in the view.
	ExpectVec3Near(*D3DXVec3TransformCoord(&p, P(D3DXVECTOR3(7, 3, 4)), &m), D3DXVECTOR3(0, 0, 5));
	ExpectVec3Near(*D3DXVec3TransformCoord(&p, P(D3DXVECTOR3(2, 3, 5)), &m), D3DXVECTOR3(-1, 0, 0));
}

TEST(D3dxMath, Projections)
{
	D3DXMATRIX m;
	D3DXMatrixPerspectiveFovLH(&m, D3DX_PI / 2, 2.0f, 1.0f, 101.0f);
	// A 90 degree field of view gives _22 = cot(45°) = 1, and the aspect of 2 halves _11. Depth
	// uses zf / (zf - zn) = 101 / 100 = 1.01, with _43 = -1 * 1.01; the 1 in _34 copies view z
	// into w for the divide.
	ExpectMatrixNear(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0));
	D3DXVECTOR3 p;
	// Near plane: z = 1.01 - 1.01 = 0 with w = 1.
	ExpectVec3Near(*D3DXVec3TransformCoord(&p, P(D3DXVECTOR3(1, 1, 1)), &m), D3DXVECTOR3(0.5f, 1, 0));
	// Far plane: z = (101 * 1.01 - 1.01) / 101 = 1, and y = -101 / 101 = -1 is the bottom edge.
	ExpectVec3Near(*D3DXVec3TransformCoord(&p, P(D3DXVECTOR3(0, -101, 101)), &m), D3DXVECTOR3(0, -1, 1));

	D3DXMatrixOrthoLH(&m, 4, 2, 1, 5);
	// Scales are 2 / 4, 2 / 2 and 1 / (5 - 1), with _43 = -1 * 0.25, so z runs from 0 at 1 to 1 at
	// 5. _44 stays 1, so there is no perspective divide.
	ExpectMatrixNear(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0, -0.25f, 1));

	// The usual pixel mapping: (0, 0) top left, (800, 600) bottom right.
	D3DXMatrixOrthoOffCenterLH(&m, 0, 800, 600, 0, 0, 1);
	ExpectVec3Near(*D3DXVec3TransformCoord(&p, P(D3DXVECTOR3(0, 0, 0)), &m), D3DXVECTOR3(-1, 1, 0));
	ExpectVec3Near(*D3DXVec3TransformCoord(&p, P(D3DXVECTOR3(800, 600, 1)), &m), D3DXVECTOR3(1, -1, 1));
	// Passing bottom 600 and top 0 flips y: 150 is a quarter of the way down, so y = 1 - 2 * 150 /
	// 600 = 0.5.
	ExpectVec3Near(*D3DXVec3TransformCoord(&p, P(D3DXVECTOR3(400, 150, 0.5f)), &m),
	               D3DXVECTOR3(0, 0.5f, 0.5f));
}

TEST(D3dxMath, InverseAndDeterminant)
{
	D3DXMATRIX s, r, t, view, proj, a;
	D3DXMatrixScaling(&s, 2, 3, 4);
	EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&s), 24);
	D3DXMatrixRotationYawPitchRoll(&r, 0.4f, 1.2f, -0.7f);
	D3DXMatrixTranslation(&t, 5, -6, 7);
	D3DXMatrixLookAtLH(&view, P(D3DXVECTOR3(3, 4, -9)), P(D3DXVECTOR3(0, 1, 0)), P(D3DXVECTOR3(0, 1, 0)));
	D3DXMatrixPerspectiveFovLH(&proj, 1.0f, 1.33f, 0.5f, 50.0f);
	const D3DXMATRIX general(2, -1, 0, 3, 1, 4, 2, 0, 0, 1, 5, -2, 3, 0, 1, 1);

	// Covers scale, pure rotation, an affine product, a projective product and a matrix with no
	// special structure, so an inverse that assumes an affine or orthogonal input would fail on
	// some of them.
	const D3DXMATRIX cases[] = {s, r, s * r * t, view * proj, general};
	for (const D3DXMATRIX &m : cases) {
		FLOAT det = 0;
		ASSERT_EQ(D3DXMatrixInverse(&a, &det, &m), &a);
		// The tolerance grows with the determinant; fabs keeps it positive when the determinant is
		// negative, as with the general matrix.
		EXPECT_NEAR(det, D3DXMatrixDeterminant(&m), 1e-4f * std::fabs(det));
		// Both products are checked, since with rounding a matrix can be a good inverse on one
		// side and a poorer one on the other.
		ExpectMatrixNear(a * m, Identity(), 1e-5f);
		ExpectMatrixNear(m * a, Identity(), 1e-5f);
	}
	// Along the first row the terms are 2 * 26 = 52, then -5, 0 and -3 * 55 = -165, which sum to
	// -118.
	EXPECT_NEAR(D3DXMatrixDeterminant(&general), -118, 1e-4f); // by cofactor expansion

	// In place, without a determinant.
	D3DXMATRIX m = s * r * t;
	// Output and input are the same matrix, so the inverse must finish reading its source before
	// it writes, and must accept a null determinant pointer.
	ASSERT_EQ(D3DXMatrixInverse(&m, nullptr, &m), &m);
	ExpectMatrixNear(m * (s * r * t), Identity());

	// Singular: null, determinant 0, out left alone.
	D3DXMATRIX singular = general;
	// Row 3 becomes a copy of row 1. Two equal rows make the determinant zero without any element
	// having to be zero.
	singular._31 = singular._11, singular._32 = singular._12, singular._33 = singular._13,
	singular._34 = singular._14;
	// out and det start with known values that differ from the failure result, so the checks below
	// can tell "left alone" from "written" for each.
	D3DXMATRIX out = t;
	FLOAT det = 1;
	EXPECT_EQ(D3DXMatrixInverse(&out, &det, &singular), nullptr);
	EXPECT_EQ(det, 0);
	EXPECT_EQ(out, t);
	D3DXMATRIX zero;
	memset(&zero, 0, sizeof(zero));
	EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &zero), nullptr);
}

TEST(D3dxMath, VectorTransforms)
{
	// A w that is not 1 is divided out by the coord forms only.
	D3DXMATRIX m = Identity();
	m._44 = 2;
	m._41 = 4;
	D3DXVECTOR3 p;
	// x = 1 + 4 = 5 and w = 2, so the divide gives (5, 2, 3) / 2.
	ExpectVec3Near(*D3DXVec3TransformCoord(&p, P(D3DXVECTOR3(1, 2, 3)), &m), D3DXVECTOR3(2.5f, 1, 1.5f));
	// The normal form ignores both the translation in _41 and the w in _44.
	ExpectVec3Near(*D3DXVec3TransformNormal(&p, P(D3DXVECTOR3(1, 2, 3)), &m), D3DXVECTOR3(1, 2, 3));
	D3DXVECTOR4 v4;
	D3DXVec3Transform(&v4, P(D3DXVECTOR3(1, 2, 3)), &m);
	// The plain form takes the input w as 1 and keeps the resulting w = 2 undivided.
	EXPECT_EQ(v4, D3DXVECTOR4(5, 2, 3, 2));
	D3DXVec4Transform(&v4, P(D3DXVECTOR4(1, 2, 3, 0)), &m);
	// With w = 0 the translation row drops out, and the output w is 0 * 2 = 0.
	EXPECT_EQ(v4, D3DXVECTOR4(1, 2, 3, 0));
	D3DXVECTOR2 p2;
	D3DXVec2TransformCoord(&p2, P(D3DXVECTOR2(2, 6)), &m);
	EXPECT_EQ(p2, D3DXVECTOR2(3, 3));

	// Arrays walk their strides and touch nothing between the elements; in place works.
	struct Vertex
	{
		D3DXVECTOR3 pos;
		float u, v;
	} verts[3] = {{{1, 0, 0}, 7, 8}, {{0, 1, 0}, 7, 8}, {{0, 0, 1}, 7, 8}};
	D3DXMATRIX t;
	D3DXMatrixTranslation(&t, 10, 20, 30);
	// The stride is the full vertex, position plus u and v, for both source and destination. The
	// 7s and 8s after each position would be overwritten if elements were stepped or written at
	// the wrong size.
	D3DXVec3TransformCoordArray(&verts[0].pos, sizeof(Vertex), &verts[0].pos, sizeof(Vertex), &t, 3);
	ExpectVec3Near(verts[1].pos, D3DXVECTOR3(10, 21, 30));
	ExpectVec3Near(verts[2].pos, D3DXVECTOR3(10, 20, 31));
	EXPECT_EQ(verts[2].u, 7);
	EXPECT_EQ(verts[2].v, 8);
	D3DXVec3TransformNormalArray(&verts[0].pos, sizeof(Vertex), &verts[0].pos, sizeof(Vertex), &t, 3);
	// Already moved to (11, 20, 30) by the coord call, the first position must stay there: normals
	// do not pick up a translation.
	ExpectVec3Near(verts[0].pos, D3DXVECTOR3(11, 20, 30));

	const D3DXVECTOR4 corners[2] = {{1, 1, 1, 1}, {-1, 2, 0, 1}};
	D3DXVECTOR4 outs[4];
	memset(outs, 0, sizeof(outs));
	// Writing with a stride of two elements puts the results in outs[0] and outs[2]; the cleared
	// outs[1] must still be zero.
	D3DXVec4TransformArray(outs, 2 * sizeof(D3DXVECTOR4), corners, sizeof(D3DXVECTOR4), &t, 2);
	EXPECT_EQ(outs[0], D3DXVECTOR4(11, 21, 31, 1));
	EXPECT_EQ(outs[1], D3DXVECTOR4(0, 0, 0, 0));
	EXPECT_EQ(outs[2], D3DXVECTOR4(9, 22, 30, 1));
	D3DXVECTOR3 pts[2] = {{1, 1, 1}, {0, 0, 0}};
	D3DXVec3TransformArray(outs, sizeof(D3DXVECTOR4), pts, sizeof(D3DXVECTOR3), &t, 2);
	EXPECT_EQ(outs[1], D3DXVECTOR4(10, 20, 30, 1));
}

TEST(D3dxMath, VectorHelpers)
{
	D3DXVECTOR3 v;
	EXPECT_EQ(*D3DXVec3Cross(&v, P(D3DXVECTOR3(1, 0, 0)), P(D3DXVECTOR3(0, 1, 0))), D3DXVECTOR3(0, 0, 1));
	// 4 - 10 + 18 = 12. The inputs here are small integers, so exact comparison is fair; 2, 3, 6
	// likewise gives a length of exactly 7.
	EXPECT_EQ(D3DXVec3Dot(P(D3DXVECTOR3(1, 2, 3)), P(D3DXVECTOR3(4, -5, 6))), 12);
	EXPECT_EQ(D3DXVec3Length(P(D3DXVECTOR3(2, 3, 6))), 7);
	EXPECT_EQ(D3DXVec3LengthSq(P(D3DXVECTOR3(2, 3, 6))), 49);
	ExpectVec3Near(*D3DXVec3Normalize(&v, P(D3DXVECTOR3(0, 3, 4))), D3DXVECTOR3(0, 0.6f, 0.8f));
	// Each component is a + 0.25 * (b - a): 10 + 2.5 = 12.5 for y and 0 - 2 for z.
	EXPECT_EQ(*D3DXVec3Lerp(&v, P(D3DXVECTOR3(0, 10, 0)), P(D3DXVECTOR3(4, 20, -8)), 0.25f),
	          D3DXVECTOR3(1, 12.5f, -2));
	// The minimum is taken per component, so the result (1, 0, -2) equals neither input.
	EXPECT_EQ(*D3DXVec3Minimize(&v, P(D3DXVECTOR3(1, 5, -2)), P(D3DXVECTOR3(3, 0, -1))),
	          D3DXVECTOR3(1, 0, -2));
	EXPECT_EQ(*D3DXVec3Maximize(&v, P(D3DXVECTOR3(1, 5, -2)), P(D3DXVECTOR3(3, 0, -1))),
	          D3DXVECTOR3(3, 5, -1));
	EXPECT_EQ(*D3DXVec3Scale(&v, P(D3DXVECTOR3(1, -2, 3)), 2), D3DXVECTOR3(2, -4, 6));
	EXPECT_EQ(D3DXVECTOR3(1, 2, 3) - D3DXVECTOR3(1, 1, 1) * 2, D3DXVECTOR3(-1, 0, 1));

	D3DXVECTOR2 v2;
	D3DXVec2Normalize(&v2, P(D3DXVECTOR2(-3, 4)));
	EXPECT_FLOAT_EQ(v2.x, -0.6f);
	EXPECT_FLOAT_EQ(v2.y, 0.8f);
	D3DXVECTOR4 v4;
	// Only w is set, so the length must include it: |-2| = 2 gives w = -1.
	D3DXVec4Normalize(&v4, P(D3DXVECTOR4(0, 0, 0, -2)));
	EXPECT_EQ(v4, D3DXVECTOR4(0, 0, 0, -1));

	// Normalising zero gives zero, never NaN.
	EXPECT_EQ(*D3DXVec2Normalize(&v2, P(D3DXVECTOR2(0, 0))), D3DXVECTOR2(0, 0));
	EXPECT_EQ(*D3DXVec3Normalize(&v, P(D3DXVECTOR3(0, 0, 0))), D3DXVECTOR3(0, 0, 0));
	EXPECT_EQ(*D3DXVec4Normalize(&v4, P(D3DXVECTOR4(0, 0, 0, 0))), D3DXVECTOR4(0, 0, 0, 0));
	D3DXQUATERNION q;
	EXPECT_EQ(*D3DXQuaternionNormalize(&q, P(D3DXQUATERNION(0, 0, 0, 0))), D3DXQUATERNION(0, 0, 0, 0));
	D3DXPLANE pl;
	// A plane's length comes from a, b and c alone. With a zero normal the whole plane becomes
	// zero, d = 3 included.
	EXPECT_EQ(*D3DXPlaneNormalize(&pl, P(D3DXPLANE(0, 0, 0, 3))), D3DXPLANE(0, 0, 0, 0));
}

// Compares two quaternions as rotations: when their dot product is negative, b is negated before
// the components are compared. Needed because extraction from a matrix may return either sign.
static void ExpectSameRotation(const D3DXQUATERNION &a, const D3DXQUATERNION &b)
{
	// q and -q are the same rotation.
	const float sign = D3DXQuaternionDot(&a, &b) < 0 ? -1.0f : 1.0f;
	EXPECT_NEAR(a.x, sign * b.x, kEps);
	EXPECT_NEAR(a.y, sign * b.y, kEps);
	EXPECT_NEAR(a.z, sign * b.z, kEps);
	EXPECT_NEAR(a.w, sign * b.w, kEps);
}

TEST(D3dxMath, QuaternionFromMatrixAndBack)
{
	D3DXMATRIX m, back;
	D3DXQUATERNION q;
	D3DXMatrixRotationY(&m, D3DX_PI / 2);
	D3DXQuaternionRotationMatrix(&q, &m);
	// 90 degrees about y is (0, sin 45°, 0, cos 45°), both of which are the square root of one
	// half.
	ExpectSameRotation(q, D3DXQUATERNION(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));

	// Angles that reach every branch: positive trace, and a dominant x, y or z at trace <= 0.
	const D3DXVECTOR3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, -2, 0.5f}};
	// The trace of a rotation is 1 + 2 cos(angle): about 2.91 at 0.3, 0.17 at 2.0, -0.98 at 3.0
	// and -1 at pi. The last two take the paths that pick the largest diagonal element, which
	// differs with the axis.
	const float angles[] = {0.3f, 2.0f, 3.0f, D3DX_PI};
	for (const auto &axis : axes)
		for (float angle : angles) {
			SCOPED_TRACE(angle);
			D3DXMatrixRotationAxis(&m, &axis, angle);
			D3DXQuaternionRotationMatrix(&q, &m);
			EXPECT_NEAR(D3DXQuaternionLength(&q), 1, kEps);
			// Round trip: the extracted quaternion must rebuild the matrix it came from, which
			// catches a wrong sign in a single component that the length check would miss.
			ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&back, &q), m);
			D3DXQUATERNION fromAxis;
			// Builds the same rotation straight from the axis and angle, so extraction is checked
			// against a path that does not go through a matrix.
			ExpectSameRotation(*D3DXQuaternionRotationAxis(&fromAxis, &axis, angle), q);
		}
}

TEST(D3dxMath, QuaternionAlgebra)
{
	D3DXQUATERNION a, b, ab, inv, id;
	D3DXQuaternionRotationYawPitchRoll(&a, 0.5f, -0.3f, 1.2f);
	D3DXQuaternionRotationAxis(&b, P(D3DXVECTOR3(0, 1, 1)), 0.9f);

	// The quaternion and matrix forms of yaw-pitch-roll agree.
	D3DXMATRIX ma, mb, mab;
	D3DXMatrixRotationYawPitchRoll(&mab, 0.5f, -0.3f, 1.2f);
	// Besides the check, this fills ma with the matrix of a, which the product check below needs.
	// mab holds the yaw-pitch-roll matrix here and is overwritten there with the matrix of ab.
	ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&ma, &a), mab);

	// a then b, in matrix order.
	D3DXQuaternionMultiply(&ab, &a, &b);
	D3DXMatrixRotationQuaternion(&mb, &b);
	ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&mab, &ab), ma * mb);
	ExpectSameRotation(a * b, ab);

	// Doubling a gives a quaternion of length 2, so the conjugate alone will not do: the product
	// would have w = 4. The inverse must also divide by the squared length.
	D3DXQuaternionInverse(&inv, P(a * 2.0f));
	// Sets id to the identity as it compares; the slerp checks below start from it, so this line
	// must come first.
	ExpectSameRotation((a * 2.0f) * inv, *D3DXQuaternionIdentity(&id));
	EXPECT_TRUE(D3DXQuaternionIsIdentity(&id));

	// Halfway between identity and 90 degrees about y is 45 degrees; -q takes the same short arc.
	D3DXQUATERNION q90, q45, half;
	D3DXQuaternionRotationAxis(&q90, P(D3DXVECTOR3(0, 1, 0)), D3DX_PI / 2);
	D3DXQuaternionRotationAxis(&q45, P(D3DXVECTOR3(0, 1, 0)), D3DX_PI / 4);
	ExpectSameRotation(*D3DXQuaternionSlerp(&half, &id, &q90, 0.5f), q45);
	ExpectSameRotation(*D3DXQuaternionSlerp(&half, &id, P(-q90), 0.5f), q45);
	ExpectSameRotation(*D3DXQuaternionSlerp(&half, &id, &q90, 0.0f), id);
	ExpectSameRotation(*D3DXQuaternionSlerp(&half, &id, &q90, 1.0f), q90);
	// Equal endpoints have no angle between them, and the usual division by its sine would be 0 /
	// 0. A NaN would fail the comparison.
	ExpectSameRotation(*D3DXQuaternionSlerp(&half, &q45, &q45, 0.3f), q45);
}

TEST(D3dxMath, Planes)
{
	D3DXPLANE p;
	const struct
	{
		D3DXVECTOR3 a, b, c;
		D3DXPLANE expected;
	} fromPoints[] = {
	    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}},
	    {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {0, 0, -1, 5}}, // winding sets the side
	    {{0, 0, 2}, {3, 0, 2}, {0, 3, 2}, {0, 0, 1, -2}}, // normal comes out unit length
	    {{1, 0, 0},
	     {0, 1, 0},
	     {0, 0, 1},
	     {1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), -1 / std::sqrt(3.0f)}},
	};
	for (const auto &c : fromPoints) {
		// The normal is (b - a) x (c - a), normalised, and d = -normal . a. In the second case (0,
		// 1, 0) x (1, 0, 0) = (0, 0, -1), so d = 5.
		D3DXPlaneFromPoints(&p, &c.a, &c.b, &c.c);
		EXPECT_NEAR(p.a, c.expected.a, kEps);
		EXPECT_NEAR(p.b, c.expected.b, kEps);
		EXPECT_NEAR(p.c, c.expected.c, kEps);
		EXPECT_NEAR(p.d, c.expected.d, kEps);
	}

	D3DXPlaneFromPointNormal(&p, P(D3DXVECTOR3(1, 2, 3)), P(D3DXVECTOR3(0, 2, 0)));
	// The given normal is kept at its length 2, so d = -(2 * 2) = -4, and the dot products below
	// scale with it: 2 * 3 - 4 = 2 for a point, 2 * 3 = 6 for a direction, which leaves d out.
	EXPECT_EQ(p, D3DXPLANE(0, 2, 0, -4));
	EXPECT_EQ(D3DXPlaneDotCoord(&p, P(D3DXVECTOR3(5, 3, 5))), 2);
	EXPECT_EQ(D3DXPlaneDotNormal(&p, P(D3DXVECTOR3(5, 3, 5))), 6);
	// Normalising in place divides d by the normal's length as well: -4 / 2 = -2.
	EXPECT_EQ(*D3DXPlaneNormalize(&p, &p), D3DXPLANE(0, 1, 0, -2));

	// Line intersection: a line, not a segment; parallel lines and repeated points give null.
	const D3DXPLANE ground(0, 1, 0, 0);
	D3DXVECTOR3 hit(9, 9, 9);
	ASSERT_EQ(D3DXPlaneIntersectLine(&hit, &ground, P(D3DXVECTOR3(1, 2, 3)), P(D3DXVECTOR3(1, -2, 3))), &hit);
	ExpectVec3Near(hit, D3DXVECTOR3(1, 0, 3));
	ASSERT_NE(D3DXPlaneIntersectLine(&hit, &ground, P(D3DXVECTOR3(0, 1, 0)), P(D3DXVECTOR3(2, 2, 0))),
	          nullptr);
	// From (0, 1, 0) the direction is (2, 1, 0), so y reaches 0 one step backwards, at (-2, 0, 0),
	// outside the two points.
	ExpectVec3Near(hit, D3DXVECTOR3(-2, 0, 0));
	// Reset after the successful hits, so the final check shows that neither failing call wrote to
	// hit.
	hit = D3DXVECTOR3(9, 9, 9);
	EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &ground, P(D3DXVECTOR3(0, 1, 0)), P(D3DXVECTOR3(5, 1, 3))),
	          nullptr);
	EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &ground, P(D3DXVECTOR3(0, 1, 0)), P(D3DXVECTOR3(0, 1, 0))),
	          nullptr);
	EXPECT_EQ(hit, D3DXVECTOR3(9, 9, 9));

	// Mirror through y = 2, given unnormalised.
	D3DXMATRIX r;
	D3DXMatrixReflect(&r, P(D3DXPLANE(0, 2, 0, -4)));
	D3DXVECTOR3 q;
	// The point one unit above y = 2 lands one unit below it: 3 becomes 1. The plane has length 2,
	// so the reflection must normalise it first.
	ExpectVec3Near(*D3DXVec3TransformCoord(&q, P(D3DXVECTOR3(1, 3, -1)), &r), D3DXVECTOR3(1, 1, -1));
	D3DXMatrixReflect(&r, P(D3DXPLANE(0, 1, 0, 0)));
	ExpectMatrixNear(r, D3DXMATRIX(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
}

TEST(D3dxMath, Colours)
{
	// The packed order is alpha, red, green, blue from the high byte down, while the four-float
	// constructor takes red first and alpha last.
	const D3DXCOLOR c(0x80FF4000u);
	EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);
	EXPECT_FLOAT_EQ(c.r, 1);
	EXPECT_FLOAT_EQ(c.g, 64 / 255.0f);
	EXPECT_FLOAT_EQ(c.b, 0);
	EXPECT_EQ((DWORD)c, 0x80FF4000u);
	// Going to float and back must return each byte unchanged, so the packing has to round and not
	// truncate.
	for (DWORD v : {0x00000000u, 0xFFFFFFFFu, 0x01020304u, 0xFE7F80FFu})
		EXPECT_EQ((DWORD)D3DXCOLOR(v), v);

	// Out-of-range components clamp; NaN counts as 0; 0.5 rounds up to 128.
	EXPECT_EQ((DWORD)D3DXCOLOR(2.0f, -1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()), 0x00FF0080u);

	D3DXCOLOR out;
	D3DXColorLerp(&out, P(D3DXCOLOR(0, 1, 0.5f, 1)), P(D3DXCOLOR(1, 0, 0.5f, 0)), 0.25f);
	EXPECT_EQ(out, D3DXCOLOR(0.25f, 0.75f, 0.5f, 0.75f));
	// Plain per-component products: 0.25 * 4 and 2 * 0.5 both give 1, so inputs above 1 are not
	// clamped before multiplying.
	D3DXColorModulate(&out, P(D3DXCOLOR(0.5f, 1, 0.25f, 2)), P(D3DXCOLOR(0.5f, 0.5f, 4, 0.5f)));
	EXPECT_EQ(out, D3DXCOLOR(0.25f, 0.5f, 1, 1));
}

// Makes a float from its bit pattern, for values that are awkward to write as literals. memcpy
// does this without breaking the aliasing rules.
static float F(uint32_t bits)
{
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

TEST(D3dxMath, HalfFloats)
{
	// A half has one sign bit, five exponent bits and ten mantissa bits. For 0.1, 0x2E66 has
	// exponent field 11, which is 2^-4, and mantissa 614, so it stands for (1 + 614 / 1024) / 16,
	// about 0.09998. Ties go to the even mantissa.
	const struct
	{
		float value;
		WORD half;
	} cases[] = {
	    {1.0f, 0x3C00},
	    {-2.0f, 0xC000},
	    {0.0f, 0x0000},
	    {-0.0f, 0x8000},
	    {0.5f, 0x3800},
	    {65504.0f, 0x7BFF}, // largest half
	    {65519.0f, 0x7BFF}, // below the halfway point: rounds down
	    {65520.0f, 0x7C00}, // halfway: ties to even, which is infinity
	    {1e6f, 0x7C00},     // overflow
	    {-1e6f, 0xFC00},
	    {std::numeric_limits<float>::infinity(), 0x7C00},
	    {-std::numeric_limits<float>::infinity(), 0xFC00},
	    {1.0f + F(0x3A000000), 0x3C00},     // 1 + 2^-11: tie, to even 1.0
	    {1.0f + 3 * F(0x3A000000), 0x3C02}, // 1 + 3 × 2^-11: tie, to even 0x3C02
	    {0.1f, 0x2E66},
	    {F(0x38800000), 0x0400},        // 2^-14, smallest normal
	    {F(0x33800000), 0x0001},        // 2^-24, smallest subnormal
	    {1023 * F(0x33800000), 0x03FF}, // largest subnormal
	    {F(0x33000000), 0x0000},        // 2^-25: tie between 0 and 2^-24, to 0
	    {F(0x33000001), 0x0001},        // just above: rounds up
	    {3 * F(0x33000000), 0x0002},    // 1.5 × 2^-24: tie, to even 2
	    {F(0x387FFFFF), 0x0400},        // just below 2^-14 rounds up into the normals
	    {F(0x00000001), 0x0000},        // float subnormal underflows
	    {-F(0x33800000), 0x8001},
	};
	for (const auto &c : cases) {
		D3DXFLOAT16 h;
		D3DXFloat32To16Array(&h, &c.value, 1);
		EXPECT_EQ(h.value, c.half) << c.value;
		// The constructor must give the same bits as the array function, so both are held to the
		// one table.
		EXPECT_EQ(D3DXFLOAT16(c.value).value, c.half) << c.value;
	}

	// NaN stays NaN both ways, including one whose payload is only in the low float bits.
	for (uint32_t nanBits : {0x7FC00000u, 0x7F800001u, 0xFFC00000u}) {
		const float nan = F(nanBits);
		D3DXFLOAT16 h;
		D3DXFloat32To16Array(&h, &nan, 1);
		EXPECT_EQ(h.value & 0x7C00, 0x7C00);
		// A NaN needs a non-zero mantissa. 0x7F800001 has just its lowest bit set, which is lost
		// when 23 mantissa bits shrink to 10; without special handling the result would be 0x7C00,
		// infinity.
		EXPECT_NE(h.value & 0x03FF, 0);
		float back;
		D3DXFloat16To32Array(&back, &h, 1);
		EXPECT_TRUE(std::isnan(back));
	}

	// Every half that is a number converts to float exactly and back to the same bits.
	for (uint32_t i = 0; i < 0x10000; i++) {
		D3DXFLOAT16 h;
		h.value = (WORD)i;
		const float f = h;
		// All exponent bits set with a non-zero mantissa is a NaN. Its payload need not survive,
		// so these patterns skip the round trip; the infinities, with mantissa 0, do not.
		if ((i & 0x7C00) == 0x7C00 && (i & 0x3FF)) {
			ASSERT_TRUE(std::isnan(f)) << i;
			continue;
		}
		// Compares bits rather than floats, so negative zero must come back as 0x8000. ASSERT
		// stops at the first bad pattern instead of printing thousands.
		ASSERT_EQ(D3DXFLOAT16(f).value, i) << i;
	}
	const D3DXFLOAT16 values[] = {D3DXFLOAT16(1.0f), D3DXFLOAT16(-2.0f), D3DXFLOAT16(65504.0f)};
	float out[3];
	D3DXFloat16To32Array(out, values, 3);
	EXPECT_EQ(out[0], 1.0f);
	EXPECT_EQ(out[1], -2.0f);
	EXPECT_EQ(out[2], 65504.0f);
	D3DXFLOAT16 sub;
	sub.value = 0x0001;
	EXPECT_EQ((float)sub, F(0x33800000));
	sub.value = 0x83FF;
	// 0x83FF is the sign bit plus mantissa 1023, in units of 2^-24, the largest negative
	// subnormal.
	EXPECT_EQ((float)sub, -1023 * F(0x33800000));
	sub.value = 0xFC00;
	EXPECT_EQ((float)sub, -std::numeric_limits<float>::infinity());

	EXPECT_FLOAT_EQ(D3DXToRadian(180.0f), D3DX_PI);
	EXPECT_FLOAT_EQ(D3DXToDegree(D3DX_PI / 2), 90.0f);
}
