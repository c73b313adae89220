// d3dx9math.h: the D3DX maths the engine is written against: vectors, matrices, quaternions,
// planes, colours and half floats. Platform layer (d3dx); depends on win32/win_types.h and, when
// present, d3d9/d3d9types.h (D3DVECTOR, D3DMATRIX, D3DCOLORVALUE), which the types derive from.
// Conventions: row vectors (v' = v × M), left-handed, a matrix is 16 floats _11.._44 in row order
// and goes to the device as it is. Functions return their out pointer; out may alias an input.
#pragma once

#include "platform/win32/win_types.h"

#include <cstddef>

#define D3DX_PI ((FLOAT)3.141592654f)
#define D3DX_1BYPI ((FLOAT)0.318309886f)
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#define D3DXToDegree(radian) ((radian) * (180.0f / D3DX_PI))

#define D3DX_16F_DIG 3
#define D3DX_16F_EPSILON 4.8875809e-4f
#define D3DX_16F_MAX 6.550400e+004f
#define D3DX_16F_MIN 6.1035156e-5f

// The plain device types. When the device header is there, the D3DX types derive from its
// structures, so a D3DXMATRIX* is a D3DMATRIX* and a D3DXVECTOR3* a D3DVECTOR*.
#if __has_include("platform/d3d9/d3d9types.h")
#include "platform/d3d9/d3d9types.h"
#define D3DX_HAVE_D3D9TYPES 1
typedef D3DVECTOR d3dx_vector3_base;
typedef D3DMATRIX d3dx_matrix_base;
#else
struct d3dx_vector3_base
{
	FLOAT x, y, z;
};
struct d3dx_matrix_base
{
	union
	{
		struct
		{
			FLOAT _11, _12, _13, _14;
			FLOAT _21, _22, _23, _24;
			FLOAT _31, _32, _33, _34;
			FLOAT _41, _42, _43, _44;
		};
		FLOAT m[4][4];
	};
};
#endif

static_assert(sizeof(d3dx_vector3_base) == 12 && offsetof(d3dx_vector3_base, z) == 8,
              "D3DVECTOR must be three floats x, y, z");
static_assert(sizeof(d3dx_matrix_base) == 64, "D3DMATRIX must be 16 floats");

// IEEE 754 half float (1 sign, 5 exponent, 10 mantissa bits). From float: round to nearest even,
// overflow gives infinity, NaN stays NaN.
struct D3DXFLOAT16
{
	D3DXFLOAT16() = default;
	D3DXFLOAT16(FLOAT f);
	D3DXFLOAT16(const D3DXFLOAT16 &) = default;
	D3DXFLOAT16 &operator=(const D3DXFLOAT16 &) = default;
	operator FLOAT() const;
	bool operator==(const D3DXFLOAT16 &o) const { return value == o.value; }
	bool operator!=(const D3DXFLOAT16 &o) const { return value != o.value; }

	WORD value;
};

struct D3DXVECTOR2
{
	D3DXVECTOR2() = default;
	D3DXVECTOR2(const FLOAT *f) : x(f[0]), y(f[1]) {}
	D3DXVECTOR2(const D3DXFLOAT16 *f) : x(f[0]), y(f[1]) {}
	D3DXVECTOR2(FLOAT fx, FLOAT fy) : x(fx), y(fy) {}

	operator FLOAT *() { return &x; }
	operator const FLOAT *() const { return &x; }

	D3DXVECTOR2 &operator+=(const D3DXVECTOR2 &v)
	{
		x += v.x;
		y += v.y;
		return *this;
	}
	D3DXVECTOR2 &operator-=(const D3DXVECTOR2 &v)
	{
		x -= v.x;
		y -= v.y;
		return *this;
	}
	D3DXVECTOR2 &operator*=(FLOAT f)
	{
		x *= f;
		y *= f;
		return *this;
	}
	D3DXVECTOR2 &operator/=(FLOAT f)
	{
		FLOAT inv = 1.0f / f;
		x *= inv;
		y *= inv;
		return *this;
	}

	D3DXVECTOR2 operator+() const { return *this; }
	D3DXVECTOR2 operator-() const { return D3DXVECTOR2(-x, -y); }
	D3DXVECTOR2 operator+(const D3DXVECTOR2 &v) const { return D3DXVECTOR2(x + v.x, y + v.y); }
	D3DXVECTOR2 operator-(const D3DXVECTOR2 &v) const { return D3DXVECTOR2(x - v.x, y - v.y); }
	D3DXVECTOR2 operator*(FLOAT f) const { return D3DXVECTOR2(x * f, y * f); }
	D3DXVECTOR2 operator/(FLOAT f) const
	{
		FLOAT inv = 1.0f / f;
		return D3DXVECTOR2(x * inv, y * inv);
	}
	friend D3DXVECTOR2 operator*(FLOAT f, const D3DXVECTOR2 &v) { return D3DXVECTOR2(f * v.x, f * v.y); }

	bool operator==(const D3DXVECTOR2 &v) const { return x == v.x && y == v.y; }
	bool operator!=(const D3DXVECTOR2 &v) const { return !(*this == v); }

	FLOAT x, y;
};

struct D3DXVECTOR3 : public d3dx_vector3_base
{
	D3DXVECTOR3() = default;
	D3DXVECTOR3(const FLOAT *f)
	{
		x = f[0];
		y = f[1];
		z = f[2];
	}
	D3DXVECTOR3(const d3dx_vector3_base &v) : d3dx_vector3_base(v) {}
	D3DXVECTOR3(const D3DXFLOAT16 *f)
	{
		x = f[0];
		y = f[1];
		z = f[2];
	}
	D3DXVECTOR3(FLOAT fx, FLOAT fy, FLOAT fz)
	{
		x = fx;
		y = fy;
		z = fz;
	}

	operator FLOAT *() { return &x; }
	operator const FLOAT *() const { return &x; }

	D3DXVECTOR3 &operator+=(const D3DXVECTOR3 &v)
	{
		x += v.x;
		y += v.y;
		z += v.z;
		return *this;
	}
	D3DXVECTOR3 &operator-=(const D3DXVECTOR3 &v)
	{
		x -= v.x;
		y -= v.y;
		z -= v.z;
		return *this;
	}
	D3DXVECTOR3 &operator*=(FLOAT f)
	{
		x *= f;
		y *= f;
		z *= f;
		return *this;
	}
	D3DXVECTOR3 &operator/=(FLOAT f)
	{
		FLOAT inv = 1.0f / f;
		x *= inv;
		y *= inv;
		z *= inv;
		return *this;
	}

	D3DXVECTOR3 operator+() const { return *this; }
	D3DXVECTOR3 operator-() const { return D3DXVECTOR3(-x, -y, -z); }
	D3DXVECTOR3 operator+(const D3DXVECTOR3 &v) const { return D3DXVECTOR3(x + v.x, y + v.y, z + v.z); }
	D3DXVECTOR3 operator-(const D3DXVECTOR3 &v) const { return D3DXVECTOR3(x - v.x, y - v.y, z - v.z); }
	D3DXVECTOR3 operator*(FLOAT f) const { return D3DXVECTOR3(x * f, y * f, z * f); }
	D3DXVECTOR3 operator/(FLOAT f) const
	{
		FLOAT inv = 1.0f / f;
		return D3DXVECTOR3(x * inv, y * inv, z * inv);
	}
	friend D3DXVECTOR3 operator*(FLOAT f, const D3DXVECTOR3 &v)
	{
		return D3DXVECTOR3(f * v.x, f * v.y, f * v.z);
	}

	bool operator==(const D3DXVECTOR3 &v) const { return x == v.x && y == v.y && z == v.z; }
	bool operator!=(const D3DXVECTOR3 &v) const { return !(*this == v); }
};

struct D3DXVECTOR4
{
	D3DXVECTOR4() = default;
	D3DXVECTOR4(const FLOAT *f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
	D3DXVECTOR4(const D3DXFLOAT16 *f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
	D3DXVECTOR4(const d3dx_vector3_base &v, FLOAT fw) : x(v.x), y(v.y), z(v.z), w(fw) {}
	D3DXVECTOR4(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}

	operator FLOAT *() { return &x; }
	operator const FLOAT *() const { return &x; }

	D3DXVECTOR4 &operator+=(const D3DXVECTOR4 &v)
	{
		x += v.x;
		y += v.y;
		z += v.z;
		w += v.w;
		return *this;
	}
	D3DXVECTOR4 &operator-=(const D3DXVECTOR4 &v)
	{
		x -= v.x;
		y -= v.y;
		z -= v.z;
		w -= v.w;
		return *this;
	}
	D3DXVECTOR4 &operator*=(FLOAT f)
	{
		x *= f;
		y *= f;
		z *= f;
		w *= f;
		return *this;
	}
	D3DXVECTOR4 &operator/=(FLOAT f) { return *this *= 1.0f / f; }

	D3DXVECTOR4 operator+() const { return *this; }
	D3DXVECTOR4 operator-() const { return D3DXVECTOR4(-x, -y, -z, -w); }
	D3DXVECTOR4 operator+(const D3DXVECTOR4 &v) const
	{
		return D3DXVECTOR4(x + v.x, y + v.y, z + v.z, w + v.w);
	}
	D3DXVECTOR4 operator-(const D3DXVECTOR4 &v) const
	{
		return D3DXVECTOR4(x - v.x, y - v.y, z - v.z, w - v.w);
	}
	D3DXVECTOR4 operator*(FLOAT f) const { return D3DXVECTOR4(x * f, y * f, z * f, w * f); }
	D3DXVECTOR4 operator/(FLOAT f) const { return *this * (1.0f / f); }
	friend D3DXVECTOR4 operator*(FLOAT f, const D3DXVECTOR4 &v) { return v * f; }

	bool operator==(const D3DXVECTOR4 &v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
	bool operator!=(const D3DXVECTOR4 &v) const { return !(*this == v); }

	FLOAT x, y, z, w;
};

struct D3DXMATRIX : public d3dx_matrix_base
{
	D3DXMATRIX() = default;
	D3DXMATRIX(const FLOAT *f);
	D3DXMATRIX(const d3dx_matrix_base &mat) : d3dx_matrix_base(mat) {}
	D3DXMATRIX(const D3DXFLOAT16 *f);
	D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
	           FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44);

	// Element at (row, column), both counted from 0.
	FLOAT &operator()(UINT row, UINT col) { return m[row][col]; }
	FLOAT operator()(UINT row, UINT col) const { return m[row][col]; }

	operator FLOAT *() { return &_11; }
	operator const FLOAT *() const { return &_11; }

	D3DXMATRIX &operator*=(const D3DXMATRIX &mat);
	D3DXMATRIX &operator+=(const D3DXMATRIX &mat);
	D3DXMATRIX &operator-=(const D3DXMATRIX &mat);
	D3DXMATRIX &operator*=(FLOAT f);
	D3DXMATRIX &operator/=(FLOAT f);

	D3DXMATRIX operator+() const { return *this; }
	D3DXMATRIX operator-() const;
	D3DXMATRIX operator*(const D3DXMATRIX &mat) const; // this × mat
	D3DXMATRIX operator+(const D3DXMATRIX &mat) const;
	D3DXMATRIX operator-(const D3DXMATRIX &mat) const;
	D3DXMATRIX operator*(FLOAT f) const;
	D3DXMATRIX operator/(FLOAT f) const;
	friend D3DXMATRIX operator*(FLOAT f, const D3DXMATRIX &mat) { return mat * f; }

	bool operator==(const D3DXMATRIX &mat) const;
	bool operator!=(const D3DXMATRIX &mat) const { return !(*this == mat); }
};
typedef D3DXMATRIX D3DXMATRIXA16;

struct D3DXQUATERNION
{
	D3DXQUATERNION() = default;
	D3DXQUATERNION(const FLOAT *f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
	D3DXQUATERNION(const D3DXFLOAT16 *f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
	D3DXQUATERNION(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}

	operator FLOAT *() { return &x; }
	operator const FLOAT *() const { return &x; }

	D3DXQUATERNION &operator+=(const D3DXQUATERNION &q)
	{
		x += q.x;
		y += q.y;
		z += q.z;
		w += q.w;
		return *this;
	}
	D3DXQUATERNION &operator-=(const D3DXQUATERNION &q)
	{
		x -= q.x;
		y -= q.y;
		z -= q.z;
		w -= q.w;
		return *this;
	}
	D3DXQUATERNION &operator*=(const D3DXQUATERNION &q); // as D3DXQuaternionMultiply(this, this, q)
	D3DXQUATERNION &operator*=(FLOAT f)
	{
		x *= f;
		y *= f;
		z *= f;
		w *= f;
		return *this;
	}
	D3DXQUATERNION &operator/=(FLOAT f) { return *this *= 1.0f / f; }

	D3DXQUATERNION operator+() const { return *this; }
	D3DXQUATERNION operator-() const { return D3DXQUATERNION(-x, -y, -z, -w); }
	D3DXQUATERNION operator+(const D3DXQUATERNION &q) const
	{
		return D3DXQUATERNION(x + q.x, y + q.y, z + q.z, w + q.w);
	}
	D3DXQUATERNION operator-(const D3DXQUATERNION &q) const
	{
		return D3DXQUATERNION(x - q.x, y - q.y, z - q.z, w - q.w);
	}
	D3DXQUATERNION operator*(const D3DXQUATERNION &q) const;
	D3DXQUATERNION operator*(FLOAT f) const { return D3DXQUATERNION(x * f, y * f, z * f, w * f); }
	D3DXQUATERNION operator/(FLOAT f) const { return *this * (1.0f / f); }
	friend D3DXQUATERNION operator*(FLOAT f, const D3DXQUATERNION &q) { return q * f; }

	bool operator==(const D3DXQUATERNION &q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
	bool operator!=(const D3DXQUATERNION &q) const { return !(*this == q); }

	FLOAT x, y, z, w;
};

// The plane a·x + b·y + c·z + d = 0.
struct D3DXPLANE
{
	D3DXPLANE() = default;
	D3DXPLANE(const FLOAT *f) : a(f[0]), b(f[1]), c(f[2]), d(f[3]) {}
	D3DXPLANE(const D3DXFLOAT16 *f) : a(f[0]), b(f[1]), c(f[2]), d(f[3]) {}
	D3DXPLANE(FLOAT fa, FLOAT fb, FLOAT fc, FLOAT fd) : a(fa), b(fb), c(fc), d(fd) {}

	operator FLOAT *() { return &a; }
	operator const FLOAT *() const { return &a; }

	D3DXPLANE &operator*=(FLOAT f)
	{
		a *= f;
		b *= f;
		c *= f;
		d *= f;
		return *this;
	}
	D3DXPLANE &operator/=(FLOAT f) { return *this *= 1.0f / f; }
	D3DXPLANE operator+() const { return *this; }
	D3DXPLANE operator-() const { return D3DXPLANE(-a, -b, -c, -d); }
	D3DXPLANE operator*(FLOAT f) const { return D3DXPLANE(a * f, b * f, c * f, d * f); }
	D3DXPLANE operator/(FLOAT f) const { return *this * (1.0f / f); }
	friend D3DXPLANE operator*(FLOAT f, const D3DXPLANE &p) { return p * f; }

	bool operator==(const D3DXPLANE &p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
	bool operator!=(const D3DXPLANE &p) const { return !(*this == p); }

	FLOAT a, b, c, d;
};

// A colour of four floats. As a DWORD it is 0xAARRGGBB; each component is clamped to [0, 1] and
// rounded to the nearest of 0..255.
struct D3DXCOLOR
{
	D3DXCOLOR() = default;
	D3DXCOLOR(DWORD argb);
	D3DXCOLOR(const FLOAT *f) : r(f[0]), g(f[1]), b(f[2]), a(f[3]) {}
	D3DXCOLOR(const D3DXFLOAT16 *f) : r(f[0]), g(f[1]), b(f[2]), a(f[3]) {}
	D3DXCOLOR(FLOAT fr, FLOAT fg, FLOAT fb, FLOAT fa) : r(fr), g(fg), b(fb), a(fa) {}
#ifdef D3DX_HAVE_D3D9TYPES
	D3DXCOLOR(const D3DCOLORVALUE &c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
	operator D3DCOLORVALUE *()
	{
		return reinterpret_cast<D3DCOLORVALUE *>(&r);
	}
	operator const D3DCOLORVALUE *() const
	{
		return reinterpret_cast<const D3DCOLORVALUE *>(&r);
	}
	operator D3DCOLORVALUE &()
	{
		return *reinterpret_cast<D3DCOLORVALUE *>(&r);
	}
	operator const D3DCOLORVALUE &() const
	{
		return *reinterpret_cast<const D3DCOLORVALUE *>(&r);
	}
#endif

	operator DWORD() const;
	operator FLOAT *()
	{
		return &r;
	}
	operator const FLOAT *() const
	{
		return &r;
	}

	D3DXCOLOR &operator+=(const D3DXCOLOR &c)
	{
		r += c.r;
		g += c.g;
		b += c.b;
		a += c.a;
		return *this;
	}
	D3DXCOLOR &operator-=(const D3DXCOLOR &c)
	{
		r -= c.r;
		g -= c.g;
		b -= c.b;
		a -= c.a;
		return *this;
	}
	D3DXCOLOR &operator*=(FLOAT f)
	{
		r *= f;
		g *= f;
		b *= f;
		a *= f;
		return *this;
	}
	D3DXCOLOR &operator/=(FLOAT f)
	{
		return *this *= 1.0f / f;
	}

	D3DXCOLOR operator+() const
	{
		return *this;
	}
	D3DXCOLOR operator-() const
	{
		return D3DXCOLOR(-r, -g, -b, -a);
	}
	D3DXCOLOR operator+(const D3DXCOLOR &c) const
	{
		return D3DXCOLOR(r + c.r, g + c.g, b + c.b, a + c.a);
	}
	D3DXCOLOR operator-(const D3DXCOLOR &c) const
	{
		return D3DXCOLOR(r - c.r, g - c.g, b - c.b, a - c.a);
	}
	D3DXCOLOR operator*(FLOAT f) const
	{
		return D3DXCOLOR(r * f, g * f, b * f, a * f);
	}
	D3DXCOLOR operator/(FLOAT f) const
	{
		return *this * (1.0f / f);
	}
	friend D3DXCOLOR operator*(FLOAT f, const D3DXCOLOR &c)
	{
		return c * f;
	}

	bool operator==(const D3DXCOLOR &c) const
	{
		return r == c.r && g == c.g && b == c.b && a == c.a;
	}
	bool operator!=(const D3DXCOLOR &c) const
	{
		return !(*this == c);
	}

	FLOAT r, g, b, a;
};

static_assert(sizeof(D3DXVECTOR3) == 12, "D3DXVECTOR3 is three floats");
static_assert(sizeof(D3DXVECTOR4) == 16 && sizeof(D3DXQUATERNION) == 16 && sizeof(D3DXPLANE) == 16 &&
                  sizeof(D3DXCOLOR) == 16,
              "four-float types");
static_assert(sizeof(D3DXMATRIX) == 64, "D3DXMATRIX is 16 floats");
static_assert(sizeof(D3DXFLOAT16) == 2, "D3DXFLOAT16 is one 16-bit word");

typedef D3DXVECTOR2 *LPD3DXVECTOR2;
typedef D3DXVECTOR3 *LPD3DXVECTOR3;
typedef D3DXVECTOR4 *LPD3DXVECTOR4;
typedef D3DXMATRIX *LPD3DXMATRIX;
typedef D3DXQUATERNION *LPD3DXQUATERNION;
typedef D3DXPLANE *LPD3DXPLANE;
typedef D3DXCOLOR *LPD3DXCOLOR;
typedef D3DXFLOAT16 *LPD3DXFLOAT16;

// ---- Half floats ----

// Converts n floats to halves (round to nearest even; beyond 65504 gives infinity). Returns pOut.
D3DXFLOAT16 *D3DXFloat32To16Array(D3DXFLOAT16 *pOut, const FLOAT *pIn, UINT n);
// Converts n halves to floats exactly (subnormals, infinities and NaN included). Returns pOut.
FLOAT *D3DXFloat16To32Array(FLOAT *pOut, const D3DXFLOAT16 *pIn, UINT n);

// ---- 2D vectors ----

FLOAT D3DXVec2Length(const D3DXVECTOR2 *pV);
FLOAT D3DXVec2LengthSq(const D3DXVECTOR2 *pV);
FLOAT D3DXVec2Dot(const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2);
// z of the 3D cross product of (x1, y1, 0) and (x2, y2, 0).
FLOAT D3DXVec2CCW(const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2);
D3DXVECTOR2 *D3DXVec2Add(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2);
D3DXVECTOR2 *D3DXVec2Subtract(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2);
D3DXVECTOR2 *D3DXVec2Minimize(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2);
D3DXVECTOR2 *D3DXVec2Maximize(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2);
D3DXVECTOR2 *D3DXVec2Scale(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV, FLOAT s);
// pV1 + s × (pV2 − pV1).
D3DXVECTOR2 *D3DXVec2Lerp(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2, FLOAT s);
// Unit vector in the direction of pV; a zero vector gives zero.
D3DXVECTOR2 *D3DXVec2Normalize(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV);
// (x, y, 0, 1) × M.
D3DXVECTOR4 *D3DXVec2Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR2 *pV, const D3DXMATRIX *pM);
// (x, y, 0, 1) × M, then x and y divided by the resulting w.
D3DXVECTOR2 *D3DXVec2TransformCoord(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV, const D3DXMATRIX *pM);
// (x, y, 0, 0) × M.
D3DXVECTOR2 *D3DXVec2TransformNormal(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV, const D3DXMATRIX *pM);

// ---- 3D vectors ----

FLOAT D3DXVec3Length(const D3DXVECTOR3 *pV);
FLOAT D3DXVec3LengthSq(const D3DXVECTOR3 *pV);
FLOAT D3DXVec3Dot(const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2);
D3DXVECTOR3 *D3DXVec3Cross(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2);
D3DXVECTOR3 *D3DXVec3Add(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2);
D3DXVECTOR3 *D3DXVec3Subtract(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2);
D3DXVECTOR3 *D3DXVec3Minimize(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2);
D3DXVECTOR3 *D3DXVec3Maximize(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2);
D3DXVECTOR3 *D3DXVec3Scale(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV, FLOAT s);
D3DXVECTOR3 *D3DXVec3Lerp(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2, FLOAT s);
// Unit vector in the direction of pV; a zero vector gives zero.
D3DXVECTOR3 *D3DXVec3Normalize(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV);
// (x, y, z, 1) × M.
D3DXVECTOR4 *D3DXVec3Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR3 *pV, const D3DXMATRIX *pM);
// (x, y, z, 1) × M, then x, y and z divided by the resulting w (a w of 0 divides by 0).
D3DXVECTOR3 *D3DXVec3TransformCoord(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV, const D3DXMATRIX *pM);
// (x, y, z, 0) × M: direction only, the translation row is ignored.
D3DXVECTOR3 *D3DXVec3TransformNormal(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV, const D3DXMATRIX *pM);
// Array forms: n elements; the strides are the byte distances between successive elements.
// Output and input may be the same array with the same stride.
D3DXVECTOR4 *D3DXVec3TransformArray(D3DXVECTOR4 *pOut, UINT outStride, const D3DXVECTOR3 *pV, UINT vStride,
                                    const D3DXMATRIX *pM, UINT n);
D3DXVECTOR3 *D3DXVec3TransformCoordArray(D3DXVECTOR3 *pOut, UINT outStride, const D3DXVECTOR3 *pV,
                                         UINT vStride, const D3DXMATRIX *pM, UINT n);
D3DXVECTOR3 *D3DXVec3TransformNormalArray(D3DXVECTOR3 *pOut, UINT outStride, const D3DXVECTOR3 *pV,
                                          UINT vStride, const D3DXMATRIX *pM, UINT n);

// ---- 4D vectors ----

FLOAT D3DXVec4Length(const D3DXVECTOR4 *pV);
FLOAT D3DXVec4LengthSq(const D3DXVECTOR4 *pV);
FLOAT D3DXVec4Dot(const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2);
D3DXVECTOR4 *D3DXVec4Add(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2);
D3DXVECTOR4 *D3DXVec4Subtract(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2);
D3DXVECTOR4 *D3DXVec4Minimize(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2);
D3DXVECTOR4 *D3DXVec4Maximize(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2);
D3DXVECTOR4 *D3DXVec4Scale(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV, FLOAT s);
D3DXVECTOR4 *D3DXVec4Lerp(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2, FLOAT s);
// Unit vector in the direction of pV; a zero vector gives zero.
D3DXVECTOR4 *D3DXVec4Normalize(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV);
// v × M.
D3DXVECTOR4 *D3DXVec4Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV, const D3DXMATRIX *pM);
D3DXVECTOR4 *D3DXVec4TransformArray(D3DXVECTOR4 *pOut, UINT outStride, const D3DXVECTOR4 *pV, UINT vStride,
                                    const D3DXMATRIX *pM, UINT n);

// ---- Matrices ----

D3DXMATRIX *D3DXMatrixIdentity(D3DXMATRIX *pOut);
// TRUE when pM is exactly the identity.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX *pM);
FLOAT D3DXMatrixDeterminant(const D3DXMATRIX *pM);
// pM1 × pM2: pM1's transform first, then pM2's.
D3DXMATRIX *D3DXMatrixMultiply(D3DXMATRIX *pOut, const D3DXMATRIX *pM1, const D3DXMATRIX *pM2);
// (pM1 × pM2) transposed.
D3DXMATRIX *D3DXMatrixMultiplyTranspose(D3DXMATRIX *pOut, const D3DXMATRIX *pM1, const D3DXMATRIX *pM2);
D3DXMATRIX *D3DXMatrixTranspose(D3DXMATRIX *pOut, const D3DXMATRIX *pM);
// The inverse of pM. The determinant goes to pDeterminant when that is not null. A singular
// matrix (determinant 0 or not finite) returns null and leaves pOut unchanged.
D3DXMATRIX *D3DXMatrixInverse(D3DXMATRIX *pOut, FLOAT *pDeterminant, const D3DXMATRIX *pM);
D3DXMATRIX *D3DXMatrixScaling(D3DXMATRIX *pOut, FLOAT sx, FLOAT sy, FLOAT sz);
D3DXMATRIX *D3DXMatrixTranslation(D3DXMATRIX *pOut, FLOAT x, FLOAT y, FLOAT z);
// Rotations by an angle in radians; seen from the positive axis towards the origin they turn
// clockwise (left-handed): RotationY(π/2) takes +x to −z, RotationX(π/2) takes +y to +z,
// RotationZ(π/2) takes +x to +y.
D3DXMATRIX *D3DXMatrixRotationX(D3DXMATRIX *pOut, FLOAT angle);
D3DXMATRIX *D3DXMatrixRotationY(D3DXMATRIX *pOut, FLOAT angle);
D3DXMATRIX *D3DXMatrixRotationZ(D3DXMATRIX *pOut, FLOAT angle);
// Rotation about an arbitrary axis (normalised here; a zero axis gives the identity).
D3DXMATRIX *D3DXMatrixRotationAxis(D3DXMATRIX *pOut, const D3DXVECTOR3 *pV, FLOAT angle);
// Rotation of a unit quaternion.
D3DXMATRIX *D3DXMatrixRotationQuaternion(D3DXMATRIX *pOut, const D3DXQUATERNION *pQ);
// Roll about z first, then pitch about x, then yaw about y: RotationZ(roll) × RotationX(pitch) ×
// RotationY(yaw).
D3DXMATRIX *D3DXMatrixRotationYawPitchRoll(D3DXMATRIX *pOut, FLOAT yaw, FLOAT pitch, FLOAT roll);
// Left-handed view matrix: the eye looks along +z towards pAt with pUp as up.
D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *pOut, const D3DXVECTOR3 *pEye, const D3DXVECTOR3 *pAt,
                               const D3DXVECTOR3 *pUp);
// Left-handed perspective projection; depth maps zn..zf to 0..1.
D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf);
// Left-handed orthographic projections; depth maps zn..zf to 0..1.
D3DXMATRIX *D3DXMatrixOrthoLH(D3DXMATRIX *pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf);
D3DXMATRIX *D3DXMatrixOrthoOffCenterLH(D3DXMATRIX *pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn,
                                       FLOAT zf);
// Mirror through the plane (normalised here).
D3DXMATRIX *D3DXMatrixReflect(D3DXMATRIX *pOut, const D3DXPLANE *pPlane);

// ---- Quaternions ----
// A quaternion (x, y, z, w) for a rotation by θ about the unit axis n is (n sin θ/2, cos θ/2).

FLOAT D3DXQuaternionLength(const D3DXQUATERNION *pQ);
FLOAT D3DXQuaternionLengthSq(const D3DXQUATERNION *pQ);
FLOAT D3DXQuaternionDot(const D3DXQUATERNION *pQ1, const D3DXQUATERNION *pQ2);
D3DXQUATERNION *D3DXQuaternionIdentity(D3DXQUATERNION *pOut);
BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION *pQ);
D3DXQUATERNION *D3DXQuaternionConjugate(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ);
// A zero quaternion gives zero.
D3DXQUATERNION *D3DXQuaternionNormalize(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ);
// Conjugate divided by the squared length; a zero quaternion gives zero.
D3DXQUATERNION *D3DXQuaternionInverse(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ);
// The rotation pQ1 followed by pQ2 (the matrix of the result is matrix(pQ1) × matrix(pQ2)).
D3DXQUATERNION *D3DXQuaternionMultiply(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ1,
                                       const D3DXQUATERNION *pQ2);
// The rotation of the rotation part of pM (which must be orthonormal).
D3DXQUATERNION *D3DXQuaternionRotationMatrix(D3DXQUATERNION *pOut, const D3DXMATRIX *pM);
// Axis normalised here; a zero axis gives the identity.
D3DXQUATERNION *D3DXQuaternionRotationAxis(D3DXQUATERNION *pOut, const D3DXVECTOR3 *pV, FLOAT angle);
// The same rotation as D3DXMatrixRotationYawPitchRoll.
D3DXQUATERNION *D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION *pOut, FLOAT yaw, FLOAT pitch, FLOAT roll);
// Spherical interpolation from pQ1 (t = 0) to pQ2 (t = 1) along the shorter arc.
D3DXQUATERNION *D3DXQuaternionSlerp(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ1,
                                    const D3DXQUATERNION *pQ2, FLOAT t);
// Unit axis and angle of a unit quaternion.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION *pQ, D3DXVECTOR3 *pAxis, FLOAT *pAngle);

// ---- Planes ----

// a·x + b·y + c·z + d·w.
FLOAT D3DXPlaneDot(const D3DXPLANE *pP, const D3DXVECTOR4 *pV);
// a·x + b·y + c·z + d: the signed distance when the plane is normalised.
FLOAT D3DXPlaneDotCoord(const D3DXPLANE *pP, const D3DXVECTOR3 *pV);
// a·x + b·y + c·z.
FLOAT D3DXPlaneDotNormal(const D3DXPLANE *pP, const D3DXVECTOR3 *pV);
D3DXPLANE *D3DXPlaneScale(D3DXPLANE *pOut, const D3DXPLANE *pP, FLOAT s);
// Divides a, b, c and d by the length of (a, b, c); a plane with a zero normal gives zero.
D3DXPLANE *D3DXPlaneNormalize(D3DXPLANE *pOut, const D3DXPLANE *pP);
// The plane through pPoint with normal pNormal (taken as it is, not normalised).
D3DXPLANE *D3DXPlaneFromPointNormal(D3DXPLANE *pOut, const D3DXVECTOR3 *pPoint, const D3DXVECTOR3 *pNormal);
// The plane through three points; the normal is the unit (p2 − p1) × (p3 − p1).
D3DXPLANE *D3DXPlaneFromPoints(D3DXPLANE *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2,
                               const D3DXVECTOR3 *pV3);
// Where the infinite line through pV1 and pV2 meets the plane; null (pOut unchanged) when the
// line is parallel to it or the two points coincide.
D3DXVECTOR3 *D3DXPlaneIntersectLine(D3DXVECTOR3 *pOut, const D3DXPLANE *pP, const D3DXVECTOR3 *pV1,
                                    const D3DXVECTOR3 *pV2);
// Transforms a plane by pM, which must be the inverse transpose of the point transform.
D3DXPLANE *D3DXPlaneTransform(D3DXPLANE *pOut, const D3DXPLANE *pP, const D3DXMATRIX *pM);

// ---- Colours ----

D3DXCOLOR *D3DXColorAdd(D3DXCOLOR *pOut, const D3DXCOLOR *pC1, const D3DXCOLOR *pC2);
D3DXCOLOR *D3DXColorSubtract(D3DXCOLOR *pOut, const D3DXCOLOR *pC1, const D3DXCOLOR *pC2);
D3DXCOLOR *D3DXColorScale(D3DXCOLOR *pOut, const D3DXCOLOR *pC, FLOAT s);
// pC1 + s × (pC2 − pC1), all four components.
D3DXCOLOR *D3DXColorLerp(D3DXCOLOR *pOut, const D3DXCOLOR *pC1, const D3DXCOLOR *pC2, FLOAT s);
// Component-wise product.
D3DXCOLOR *D3DXColorModulate(D3DXCOLOR *pOut, const D3DXCOLOR *pC1, const D3DXCOLOR *pC2);
// (1 − r, 1 − g, 1 − b, a).
D3DXCOLOR *D3DXColorNegative(D3DXCOLOR *pOut, const D3DXCOLOR *pC);
