// d3dx9math.cpp: D3DX vectors, matrices, quaternions, planes, colours and half floats.
// Every function reads its inputs into locals before writing pOut, so out may alias an input.
#include "platform/d3dx/d3dx9math.h"

#include <cmath>
#include <cstring>
#include <type_traits>

// ---- Half floats ----

static WORD HalfFromFloat(FLOAT f)
{
	// Copying the bytes reads the float's bit pattern without breaking the aliasing rules, which a
	// pointer cast would do.
	uint32_t bits;
	memcpy(&bits, &f, 4);
	// The float's sign sits in bit 31 and the half's in bit 15, so a shift by 16 puts it in place;
	// it is then ORed into each result, and -0 stays -0.
	const WORD sign = (WORD)((bits >> 16) & 0x8000);
	// With the sign off, the bit patterns sort in the same order as the values they encode, so the
	// range tests below are plain integer compares.
	const uint32_t mag = bits & 0x7FFFFFFF;

	// An all-ones exponent field means infinity when the mantissa is zero and NaN otherwise.
	if (mag >= 0x7F800000) {
		if (mag == 0x7F800000)
			return sign | 0x7C00;
		// Keep NaN a NaN even when its payload lives in the low bits only.
		return (WORD)(sign | 0x7E00 | ((mag >> 13) & 0x3FF));
	}
	// 65520 is halfway between 65504 and 65536; the tie goes to the even one, which is infinity.
	if (mag >= 0x477FF000)
		return sign | 0x7C00;
	if (mag < 0x38800000) {
		// Below the smallest normal half (2^-14): a subnormal m × 2^-24, or zero.
		// 2^-25 itself is the tie between 0 and the smallest subnormal and goes to 0.
		if (mag <= 0x33000000)
			return sign;
		// In this branch the exponent field runs from 102 to 112, so the shift below stays between
		// 14 and 24, within the 32-bit width.
		const uint32_t exp = mag >> 23;
		// Normal floats leave their leading 1 bit out of the stored mantissa; it must be put back
		// because a subnormal half has no implied bit.
		const uint32_t mant = (mag & 0x7FFFFF) | 0x800000;
		// The value is mant × 2^(exp - 150), and counting it in units of 2^-24 leaves mant >> (126
		// - exp). For 2^-24 itself exp is 103, the shift is 23 and 0x800000 becomes 1.
		const uint32_t shift = 126 - exp;
		const uint32_t rem = mant & ((1u << shift) - 1);
		const uint32_t halfway = 1u << (shift - 1);
		uint32_t m = mant >> shift;
		// Round to nearest, ties to even. Rounding up may carry 0x3FF to 0x400, which is still
		// right: that pattern is the smallest normal half, 2^-14.
		if (rem > halfway || (rem == halfway && (m & 1)))
			m++;
		return (WORD)(sign | m);
	}
	// Normal: rebias the exponent (127 → 15) and round the 13 dropped mantissa bits. A carry
	// out of the mantissa correctly bumps the exponent.
	uint32_t h = (mag - 0x38000000) >> 13;
	// These are the 13 bits lost by the shift, with 0x1000 as the halfway point. For 1.0f,
	// 0x3F800000 gives h = 0x3C00 and a remainder of 0.
	const uint32_t rem = mag & 0x1FFF;
	// A tie goes to the even pattern: 0x3F801000 stays at 0x3C00, while 0x3F803000 has h = 0x3C01
	// and moves up to 0x3C02.
	if (rem > 0x1000 || (rem == 0x1000 && (h & 1)))
		h++;
	// The earlier cut at 0x477FF000 means h cannot pass 0x7BFF (65504) here, so rounding never
	// spills into the infinity pattern.
	return (WORD)(sign | h);
}

// Widening needs no rounding, since a float can hold each finite half exactly. Zero and subnormals
// go through arithmetic; the rest is done by moving bit fields.
static FLOAT FloatFromHalf(WORD h)
{
	const uint32_t sign = (uint32_t)(h & 0x8000) << 16;
	const uint32_t exp = (h >> 10) & 0x1F;
	const uint32_t mant = h & 0x3FF;
	uint32_t bits;
	if (exp == 0) {
		// With a zero exponent field the value is mant × 2^-24, which also covers zero. Negating
		// the result, rather than testing for zero, keeps the sign of -0.
		const FLOAT v = std::ldexp((FLOAT)mant, -24);
		return sign ? -v : v;
	}
	// Exponent 31 marks infinity or NaN and must become the float's all-ones exponent, with the
	// payload kept. Other exponents are rebiased by 127 - 15 = 112: 0x3C00 has exponent 15, which
	// becomes 127, giving 0x3F800000 or 1.0.
	if (exp == 31)
		bits = sign | 0x7F800000 | (mant << 13);
	else
		bits = sign | ((exp + 112) << 23) | (mant << 13);
	FLOAT f;
	memcpy(&f, &bits, 4);
	return f;
}

// Narrowing loses precision: it rounds to nearest even, turns magnitudes of 65520 and up into
// infinity, and flushes those of 2^-25 and below to a signed zero.
D3DXFLOAT16::D3DXFLOAT16(FLOAT f) : value(HalfFromFloat(f)) {}

D3DXFLOAT16::operator FLOAT() const
{
	return FloatFromHalf(value);
}

D3DXFLOAT16 *D3DXFloat32To16Array(D3DXFLOAT16 *pOut, const FLOAT *pIn, UINT n)
{
	for (UINT i = 0; i < n; i++)
		pOut[i].value = HalfFromFloat(pIn[i]);
	return pOut;
}

// The two arrays need separate storage. The loop runs upwards, and writing float 0 covers the
// bytes of halves 0 and 1, so half 1 would be gone before it was read.
FLOAT *D3DXFloat16To32Array(FLOAT *pOut, const D3DXFLOAT16 *pIn, UINT n)
{
	for (UINT i = 0; i < n; i++)
		pOut[i] = FloatFromHalf(pIn[i].value);
	return pOut;
}

// ---- 2D vectors ----

FLOAT D3DXVec2Length(const D3DXVECTOR2 *pV)
{
	return std::sqrt(pV->x * pV->x + pV->y * pV->y);
}

FLOAT D3DXVec2LengthSq(const D3DXVECTOR2 *pV)
{
	return pV->x * pV->x + pV->y * pV->y;
}

FLOAT D3DXVec2Dot(const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2)
{
	return pV1->x * pV2->x + pV1->y * pV2->y;
}

// This is the z component of the 3D cross product. It is positive when pV2 lies counterclockwise
// of pV1 with y pointing up: (1,0) and (0,1) give 1. Parallel vectors give 0, and swapping the
// arguments flips the sign.
FLOAT D3DXVec2CCW(const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2)
{
	return pV1->x * pV2->y - pV1->y * pV2->x;
}

D3DXVECTOR2 *D3DXVec2Add(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2)
{
	*pOut = D3DXVECTOR2(pV1->x + pV2->x, pV1->y + pV2->y);
	return pOut;
}

D3DXVECTOR2 *D3DXVec2Subtract(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2)
{
	*pOut = D3DXVECTOR2(pV1->x - pV2->x, pV1->y - pV2->y);
	return pOut;
}

// Each component is chosen on its own, so the result may mix both inputs. A comparison with NaN is
// false, so pV2's component is taken whenever either one is NaN.
D3DXVECTOR2 *D3DXVec2Minimize(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2)
{
	*pOut = D3DXVECTOR2(pV1->x < pV2->x ? pV1->x : pV2->x, pV1->y < pV2->y ? pV1->y : pV2->y);
	return pOut;
}

D3DXVECTOR2 *D3DXVec2Maximize(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2)
{
	*pOut = D3DXVECTOR2(pV1->x > pV2->x ? pV1->x : pV2->x, pV1->y > pV2->y ? pV1->y : pV2->y);
	return pOut;
}

D3DXVECTOR2 *D3DXVec2Scale(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV, FLOAT s)
{
	*pOut = D3DXVECTOR2(pV->x * s, pV->y * s);
	return pOut;
}

// s is not clamped, so values outside 0 to 1 extrapolate: from 0 to 10 with s = 1.5 gives 15.
D3DXVECTOR2 *D3DXVec2Lerp(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV1, const D3DXVECTOR2 *pV2, FLOAT s)
{
	*pOut = D3DXVECTOR2(pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y));
	return pOut;
}

D3DXVECTOR2 *D3DXVec2Normalize(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV)
{
	const FLOAT len = D3DXVec2Length(pV);
	// A zero vector has no direction; zero is the harmless answer (no NaN reaches the device).
	if (len == 0.0f)
		*pOut = D3DXVECTOR2(0.0f, 0.0f);
	else
		*pOut = D3DXVECTOR2(pV->x / len, pV->y / len);
	return pOut;
}

// Treats the input as the row vector (x, y, 0, 1). The third matrix row therefore drops out and
// the fourth, the translation, is added in full.
D3DXVECTOR4 *D3DXVec2Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR2 *pV, const D3DXMATRIX *pM)
{
	const FLOAT x = pV->x, y = pV->y;
	*pOut = D3DXVECTOR4(x * pM->_11 + y * pM->_21 + pM->_41, x * pM->_12 + y * pM->_22 + pM->_42,
	                    x * pM->_13 + y * pM->_23 + pM->_43, x * pM->_14 + y * pM->_24 + pM->_44);
	return pOut;
}

// Projects back to 2D by dividing by the transformed w. With a fourth column of (0, 0, 0, 1) w is
// 1 and the division changes nothing; with a projection matrix the caller must keep w away from
// zero.
D3DXVECTOR2 *D3DXVec2TransformCoord(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV, const D3DXMATRIX *pM)
{
	D3DXVECTOR4 t;
	D3DXVec2Transform(&t, pV, pM);
	*pOut = D3DXVECTOR2(t.x / t.w, t.y / t.w);
	return pOut;
}

// Transforms a direction, as if w were 0, so the translation row is left out. The result is not
// renormalized, and under uneven scaling a surface normal needs the inverse transpose as its
// matrix.
D3DXVECTOR2 *D3DXVec2TransformNormal(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *pV, const D3DXMATRIX *pM)
{
	const FLOAT x = pV->x, y = pV->y;
	*pOut = D3DXVECTOR2(x * pM->_11 + y * pM->_21, x * pM->_12 + y * pM->_22);
	return pOut;
}

// ---- 3D vectors ----

FLOAT D3DXVec3Length(const D3DXVECTOR3 *pV)
{
	return std::sqrt(pV->x * pV->x + pV->y * pV->y + pV->z * pV->z);
}

FLOAT D3DXVec3LengthSq(const D3DXVECTOR3 *pV)
{
	return pV->x * pV->x + pV->y * pV->y + pV->z * pV->z;
}

FLOAT D3DXVec3Dot(const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2)
{
	return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z;
}

// Order matters, as swapping the inputs negates the result: x × y gives (0,0,1). Parallel or zero
// inputs give the zero vector, which the callers that build axes pass on to D3DXVec3Normalize.
D3DXVECTOR3 *D3DXVec3Cross(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2)
{
	*pOut = D3DXVECTOR3(pV1->y * pV2->z - pV1->z * pV2->y, pV1->z * pV2->x - pV1->x * pV2->z,
	                    pV1->x * pV2->y - pV1->y * pV2->x);
	return pOut;
}

D3DXVECTOR3 *D3DXVec3Add(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2)
{
	*pOut = D3DXVECTOR3(pV1->x + pV2->x, pV1->y + pV2->y, pV1->z + pV2->z);
	return pOut;
}

D3DXVECTOR3 *D3DXVec3Subtract(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2)
{
	*pOut = D3DXVECTOR3(pV1->x - pV2->x, pV1->y - pV2->y, pV1->z - pV2->z);
	return pOut;
}

D3DXVECTOR3 *D3DXVec3Minimize(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2)
{
	*pOut = D3DXVECTOR3(pV1->x < pV2->x ? pV1->x : pV2->x, pV1->y < pV2->y ? pV1->y : pV2->y,
	                    pV1->z < pV2->z ? pV1->z : pV2->z);
	return pOut;
}

D3DXVECTOR3 *D3DXVec3Maximize(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2)
{
	*pOut = D3DXVECTOR3(pV1->x > pV2->x ? pV1->x : pV2->x, pV1->y > pV2->y ? pV1->y : pV2->y,
	                    pV1->z > pV2->z ? pV1->z : pV2->z);
	return pOut;
}

D3DXVECTOR3 *D3DXVec3Scale(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV, FLOAT s)
{
	*pOut = D3DXVECTOR3(pV->x * s, pV->y * s, pV->z * s);
	return pOut;
}

D3DXVECTOR3 *D3DXVec3Lerp(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2, FLOAT s)
{
	*pOut = D3DXVECTOR3(pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y),
	                    pV1->z + s * (pV2->z - pV1->z));
	return pOut;
}

// A zero vector stays zero instead of becoming NaN. D3DXQuaternionRotationAxis depends on this to
// detect a missing axis.
D3DXVECTOR3 *D3DXVec3Normalize(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV)
{
	const FLOAT len = D3DXVec3Length(pV);
	if (len == 0.0f)
		*pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
	else
		*pOut = D3DXVECTOR3(pV->x / len, pV->y / len, pV->z / len);
	return pOut;
}

// Works on the row vector (x, y, z, 1) and keeps all four outputs, so w is still there for a later
// perspective divide.
D3DXVECTOR4 *D3DXVec3Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR3 *pV, const D3DXMATRIX *pM)
{
	const FLOAT x = pV->x, y = pV->y, z = pV->z;
	*pOut = D3DXVECTOR4(
	    x * pM->_11 + y * pM->_21 + z * pM->_31 + pM->_41, x * pM->_12 + y * pM->_22 + z * pM->_32 + pM->_42,
	    x * pM->_13 + y * pM->_23 + z * pM->_33 + pM->_43, x * pM->_14 + y * pM->_24 + z * pM->_34 + pM->_44);
	return pOut;
}

// Does the full transform and then divides by w, so w must not be zero. With
// D3DXMatrixPerspectiveFovLH w equals the view-space z, which rules out points in the eye plane.
D3DXVECTOR3 *D3DXVec3TransformCoord(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV, const D3DXMATRIX *pM)
{
	D3DXVECTOR4 t;
	D3DXVec3Transform(&t, pV, pM);
	*pOut = D3DXVECTOR3(t.x / t.w, t.y / t.w, t.z / t.w);
	return pOut;
}

// Only the upper 3×3 part is used, so directions ignore translation. Lengths follow the matrix's
// scale and are not restored to 1.
D3DXVECTOR3 *D3DXVec3TransformNormal(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *pV, const D3DXMATRIX *pM)
{
	const FLOAT x = pV->x, y = pV->y, z = pV->z;
	*pOut = D3DXVECTOR3(x * pM->_11 + y * pM->_21 + z * pM->_31, x * pM->_12 + y * pM->_22 + z * pM->_32,
	                    x * pM->_13 + y * pM->_23 + z * pM->_33);
	return pOut;
}

// Strided element access: the strides are in bytes, as vertex buffers lay them out.
template <typename T> static T *StrideAt(T *base, UINT stride, UINT i)
{
	// The byte type takes over T's constness, so one helper serves both const inputs and writable
	// outputs without casting const away.
	typedef typename std::conditional<std::is_const<T>::value, const unsigned char, unsigned char>::type Byte;
	// Widening the stride before multiplying keeps large offsets from wrapping at 32 bits where
	// size_t is wider. With a stride of 32, element 3 starts at byte 96.
	return reinterpret_cast<T *>(reinterpret_cast<Byte *>(base) + (size_t)stride * i);
}

// Output may share the input's buffer only if no write reaches an element still to be read. With
// an input stride of 12 and an output stride of 16 in one buffer, result 0 already covers the x of
// input 1. The matrix is read again for each element, so it must lie outside the output too.
D3DXVECTOR4 *D3DXVec3TransformArray(D3DXVECTOR4 *pOut, UINT outStride, const D3DXVECTOR3 *pV, UINT vStride,
                                    const D3DXMATRIX *pM, UINT n)
{
	for (UINT i = 0; i < n; i++) {
		// An input stride of 0 is workable and reads the same vector on each pass.
		const D3DXVECTOR3 v = *StrideAt(pV, vStride, i);
		D3DXVec3Transform(StrideAt(pOut, outStride, i), &v, pM);
	}
	return pOut;
}

// Each element gets its own divide by w, so the nonzero-w rule of D3DXVec3TransformCoord holds for
// each one. Bytes between the output elements are left alone, so other vertex fields survive.
D3DXVECTOR3 *D3DXVec3TransformCoordArray(D3DXVECTOR3 *pOut, UINT outStride, const D3DXVECTOR3 *pV,
                                         UINT vStride, const D3DXMATRIX *pM, UINT n)
{
	for (UINT i = 0; i < n; i++) {
		const D3DXVECTOR3 v = *StrideAt(pV, vStride, i);
		D3DXVec3TransformCoord(StrideAt(pOut, outStride, i), &v, pM);
	}
	return pOut;
}

D3DXVECTOR3 *D3DXVec3TransformNormalArray(D3DXVECTOR3 *pOut, UINT outStride, const D3DXVECTOR3 *pV,
                                          UINT vStride, const D3DXMATRIX *pM, UINT n)
{
	for (UINT i = 0; i < n; i++) {
		const D3DXVECTOR3 v = *StrideAt(pV, vStride, i);
		D3DXVec3TransformNormal(StrideAt(pOut, outStride, i), &v, pM);
	}
	return pOut;
}

// ---- 4D vectors ----

FLOAT D3DXVec4Length(const D3DXVECTOR4 *pV)
{
	return std::sqrt(D3DXVec4LengthSq(pV));
}

FLOAT D3DXVec4LengthSq(const D3DXVECTOR4 *pV)
{
	return pV->x * pV->x + pV->y * pV->y + pV->z * pV->z + pV->w * pV->w;
}

FLOAT D3DXVec4Dot(const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2)
{
	return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z + pV1->w * pV2->w;
}

D3DXVECTOR4 *D3DXVec4Add(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2)
{
	*pOut = *pV1 + *pV2;
	return pOut;
}

D3DXVECTOR4 *D3DXVec4Subtract(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2)
{
	*pOut = *pV1 - *pV2;
	return pOut;
}

D3DXVECTOR4 *D3DXVec4Minimize(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2)
{
	*pOut = D3DXVECTOR4(pV1->x < pV2->x ? pV1->x : pV2->x, pV1->y < pV2->y ? pV1->y : pV2->y,
	                    pV1->z < pV2->z ? pV1->z : pV2->z, pV1->w < pV2->w ? pV1->w : pV2->w);
	return pOut;
}

D3DXVECTOR4 *D3DXVec4Maximize(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2)
{
	*pOut = D3DXVECTOR4(pV1->x > pV2->x ? pV1->x : pV2->x, pV1->y > pV2->y ? pV1->y : pV2->y,
	                    pV1->z > pV2->z ? pV1->z : pV2->z, pV1->w > pV2->w ? pV1->w : pV2->w);
	return pOut;
}

D3DXVECTOR4 *D3DXVec4Scale(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV, FLOAT s)
{
	*pOut = *pV * s;
	return pOut;
}

D3DXVECTOR4 *D3DXVec4Lerp(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV1, const D3DXVECTOR4 *pV2, FLOAT s)
{
	*pOut = D3DXVECTOR4(pV1->x + s * (pV2->x - pV1->x), pV1->y + s * (pV2->y - pV1->y),
	                    pV1->z + s * (pV2->z - pV1->z), pV1->w + s * (pV2->w - pV1->w));
	return pOut;
}

// w counts towards the length and is divided like the rest; this is not a perspective divide.
D3DXVECTOR4 *D3DXVec4Normalize(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV)
{
	const FLOAT len = D3DXVec4Length(pV);
	if (len == 0.0f)
		*pOut = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
	else
		*pOut = D3DXVECTOR4(pV->x / len, pV->y / len, pV->z / len, pV->w / len);
	return pOut;
}

// Here w is taken as given, so 1 applies the translation row, 0 ignores it and other values scale
// it. D3DXPlaneTransform uses this with the plane's d as w.
D3DXVECTOR4 *D3DXVec4Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *pV, const D3DXMATRIX *pM)
{
	const FLOAT x = pV->x, y = pV->y, z = pV->z, w = pV->w;
	*pOut = D3DXVECTOR4(x * pM->_11 + y * pM->_21 + z * pM->_31 + w * pM->_41,
	                    x * pM->_12 + y * pM->_22 + z * pM->_32 + w * pM->_42,
	                    x * pM->_13 + y * pM->_23 + z * pM->_33 + w * pM->_43,
	                    x * pM->_14 + y * pM->_24 + z * pM->_34 + w * pM->_44);
	return pOut;
}

D3DXVECTOR4 *D3DXVec4TransformArray(D3DXVECTOR4 *pOut, UINT outStride, const D3DXVECTOR4 *pV, UINT vStride,
                                    const D3DXMATRIX *pM, UINT n)
{
	for (UINT i = 0; i < n; i++) {
		const D3DXVECTOR4 v = *StrideAt(pV, vStride, i);
		D3DXVec4Transform(StrideAt(pOut, outStride, i), &v, pM);
	}
	return pOut;
}

// ---- Matrices ----

D3DXMATRIX::D3DXMATRIX(const FLOAT *f)
{
	// Copies 16 floats in one go, which relies on _11 to _44 lying one after another in row order.
	// The source must hold at least 16 values.
	memcpy(&_11, f, sizeof(FLOAT) * 16);
}

D3DXMATRIX::D3DXMATRIX(const D3DXFLOAT16 *f)
{
	D3DXFloat16To32Array(&_11, f, 16);
}

D3DXMATRIX::D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
                       FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44)
{
	_11 = f11;
	_12 = f12;
	_13 = f13;
	_14 = f14;
	_21 = f21;
	_22 = f22;
	_23 = f23;
	_24 = f24;
	_31 = f31;
	_32 = f32;
	_33 = f33;
	_34 = f34;
	_41 = f41;
	_42 = f42;
	_43 = f43;
	_44 = f44;
}

// The matrix on the right is applied second, since vectors multiply from the left. Using this as
// both input and output works because D3DXMatrixMultiply builds its result in a local, so m *= m
// is fine too.
D3DXMATRIX &D3DXMATRIX::operator*=(const D3DXMATRIX &mat)
{
	D3DXMatrixMultiply(this, this, &mat);
	return *this;
}

D3DXMATRIX &D3DXMATRIX::operator+=(const D3DXMATRIX &mat)
{
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			m[i][j] += mat.m[i][j];
	return *this;
}

D3DXMATRIX &D3DXMATRIX::operator-=(const D3DXMATRIX &mat)
{
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			m[i][j] -= mat.m[i][j];
	return *this;
}

D3DXMATRIX &D3DXMATRIX::operator*=(FLOAT f)
{
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			m[i][j] *= f;
	return *this;
}

// Multiplies by the reciprocal, so the last bit may differ from a true division. f must not be
// zero: the reciprocal becomes infinite, and zero elements turn into NaN.
D3DXMATRIX &D3DXMATRIX::operator/=(FLOAT f)
{
	return *this *= 1.0f / f;
}

D3DXMATRIX D3DXMATRIX::operator-() const
{
	D3DXMATRIX r(*this);
	return r *= -1.0f;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX &mat) const
{
	D3DXMATRIX r;
	D3DXMatrixMultiply(&r, this, &mat);
	return r;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX &mat) const
{
	D3DXMATRIX r(*this);
	return r += mat;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX &mat) const
{
	D3DXMATRIX r(*this);
	return r -= mat;
}

D3DXMATRIX D3DXMATRIX::operator*(FLOAT f) const
{
	D3DXMATRIX r(*this);
	return r *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(FLOAT f) const
{
	D3DXMATRIX r(*this);
	return r *= 1.0f / f;
}

// Exact comparison with no tolerance. 0 equals -0, and a matrix holding a NaN does not even equal
// itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX &mat) const
{
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			if (m[i][j] != mat.m[i][j])
				return false;
	return true;
}

D3DXMATRIX *D3DXMatrixIdentity(D3DXMATRIX *pOut)
{
	*pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
	return pOut;
}

// Also exact, so a matrix multiplied by its computed inverse may fail this test through rounding
// alone.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX *pM)
{
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			if (pM->m[i][j] != (i == j ? 1.0f : 0.0f))
				return FALSE;
	return TRUE;
}

// Cofactors through the twelve 2×2 minors of the top two and bottom two rows, in double so that
// the inverse of a well-conditioned float matrix is as exact as float allows.
struct Minors
{
	// s comes from rows 0 and 1, c from rows 2 and 3. Both use one index order for the column
	// pairs: 01, 02, 03, 12, 13, 23. Entries k and 5 - k therefore cover complementary columns,
	// which the determinant relies on.
	double s[6], c[6], det;
};

static Minors MatrixMinors(const D3DXMATRIX &a)
{
	Minors r;
	// The cast comes before the multiplication, so the product of two 24-bit float mantissas fits
	// exactly into a double and only the subtractions round.
	const auto m = [&](int i, int j) { return (double)a.m[i][j]; };
	r.s[0] = m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1);
	r.s[1] = m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2);
	r.s[2] = m(0, 0) * m(1, 3) - m(1, 0) * m(0, 3);
	r.s[3] = m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2);
	r.s[4] = m(0, 1) * m(1, 3) - m(1, 1) * m(0, 3);
	r.s[5] = m(0, 2) * m(1, 3) - m(1, 2) * m(0, 3);
	r.c[5] = m(2, 2) * m(3, 3) - m(3, 2) * m(2, 3);
	r.c[4] = m(2, 1) * m(3, 3) - m(3, 1) * m(2, 3);
	r.c[3] = m(2, 1) * m(3, 2) - m(3, 1) * m(2, 2);
	r.c[2] = m(2, 0) * m(3, 3) - m(3, 0) * m(2, 3);
	r.c[1] = m(2, 0) * m(3, 2) - m(3, 0) * m(2, 2);
	r.c[0] = m(2, 0) * m(3, 1) - m(3, 0) * m(2, 1);
	// Laplace expansion along the top two rows: each s is paired with the c of the two other
	// columns, with alternating signs by column pair. For a scaling by 2, 3, 4 only s[0] = 6 and
	// c[5] = 4 remain, giving 24.
	r.det = r.s[0] * r.c[5] - r.s[1] * r.c[4] + r.s[2] * r.c[3] + r.s[3] * r.c[2] - r.s[4] * r.c[1] +
	        r.s[5] * r.c[0];
	return r;
}

FLOAT D3DXMatrixDeterminant(const D3DXMATRIX *pM)
{
	return (FLOAT)MatrixMinors(*pM).det;
}

// Returns null and leaves pOut untouched when there is no usable inverse, so callers must check
// the result. The determinant is still stored in that case if a pointer was given.
D3DXMATRIX *D3DXMatrixInverse(D3DXMATRIX *pOut, FLOAT *pDeterminant, const D3DXMATRIX *pM)
{
	// The copy keeps the source elements intact even if pDeterminant or pOut points into the input
	// matrix.
	const D3DXMATRIX a = *pM;
	const Minors mi = MatrixMinors(a);
	const FLOAT detF = (FLOAT)mi.det;
	if (pDeterminant)
		*pDeterminant = detF;
	// The test is on the value rounded to float, so a determinant too small for a float counts as
	// singular. A uniform scale of 1e-16 has a determinant of 1e-48, which rounds to 0 and is
	// rejected.
	if (detF == 0.0f || !std::isfinite(detF))
		return nullptr;

	const auto m = [&](int i, int j) { return (double)a.m[i][j]; };
	const double *s = mi.s, *c = mi.c;
	const double inv = 1.0 / mi.det;
	// b becomes the adjugate: b[i][j] is the signed cofactor of element (j, i), so the transpose
	// is already built in. Columns 0 and 1 use the minors of the bottom rows, columns 2 and 3
	// those of the top rows. For a scaling by 2, 3, 4, b[0][0] is 3 × 4 = 12, and 12 / 24 gives
	// 0.5.
	double b[4][4];
	b[0][0] = m(1, 1) * c[5] - m(1, 2) * c[4] + m(1, 3) * c[3];
	b[0][1] = -m(0, 1) * c[5] + m(0, 2) * c[4] - m(0, 3) * c[3];
	b[0][2] = m(3, 1) * s[5] - m(3, 2) * s[4] + m(3, 3) * s[3];
	b[0][3] = -m(2, 1) * s[5] + m(2, 2) * s[4] - m(2, 3) * s[3];
	b[1][0] = -m(1, 0) * c[5] + m(1, 2) * c[2] - m(1, 3) * c[1];
	b[1][1] = m(0, 0) * c[5] - m(0, 2) * c[2] + m(0, 3) * c[1];
	b[1][2] = -m(3, 0) * s[5] + m(3, 2) * s[2] - m(3, 3) * s[1];
	b[1][3] = m(2, 0) * s[5] - m(2, 2) * s[2] + m(2, 3) * s[1];
	b[2][0] = m(1, 0) * c[4] - m(1, 1) * c[2] + m(1, 3) * c[0];
	b[2][1] = -m(0, 0) * c[4] + m(0, 1) * c[2] - m(0, 3) * c[0];
	b[2][2] = m(3, 0) * s[4] - m(3, 1) * s[2] + m(3, 3) * s[0];
	b[2][3] = -m(2, 0) * s[4] + m(2, 1) * s[2] - m(2, 3) * s[0];
	b[3][0] = -m(1, 0) * c[3] + m(1, 1) * c[1] - m(1, 2) * c[0];
	b[3][1] = m(0, 0) * c[3] - m(0, 1) * c[1] + m(0, 2) * c[0];
	b[3][2] = -m(3, 0) * s[3] + m(3, 1) * s[1] - m(3, 2) * s[0];
	b[3][3] = m(2, 0) * s[3] - m(2, 1) * s[1] + m(2, 2) * s[0];
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			pOut->m[i][j] = (FLOAT)(b[i][j] * inv);
	return pOut;
}

// With row vectors, v · (M1 · M2) applies M1 first and M2 second.
D3DXMATRIX *D3DXMatrixMultiply(D3DXMATRIX *pOut, const D3DXMATRIX *pM1, const D3DXMATRIX *pM2)
{
	// The product is built in a local because each input row and column is read several times;
	// writing straight to pOut would spoil an input that shares its storage.
	D3DXMATRIX r;
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			r.m[i][j] = pM1->m[i][0] * pM2->m[0][j] + pM1->m[i][1] * pM2->m[1][j] +
			            pM1->m[i][2] * pM2->m[2][j] + pM1->m[i][3] * pM2->m[3][j];
	*pOut = r;
	return pOut;
}

D3DXMATRIX *D3DXMatrixMultiplyTranspose(D3DXMATRIX *pOut, const D3DXMATRIX *pM1, const D3DXMATRIX *pM2)
{
	D3DXMATRIX r;
	D3DXMatrixMultiply(&r, pM1, pM2);
	return D3DXMatrixTranspose(pOut, &r);
}

// The local is needed for in-place use: writing element (0, 1) directly would destroy the value
// still wanted for (1, 0).
D3DXMATRIX *D3DXMatrixTranspose(D3DXMATRIX *pOut, const D3DXMATRIX *pM)
{
	D3DXMATRIX r;
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			r.m[i][j] = pM->m[j][i];
	*pOut = r;
	return pOut;
}

D3DXMATRIX *D3DXMatrixScaling(D3DXMATRIX *pOut, FLOAT sx, FLOAT sy, FLOAT sz)
{
	*pOut = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
	return pOut;
}

// The offsets go into the fourth row, where a row vector's w of 1 picks them up.
D3DXMATRIX *D3DXMatrixTranslation(D3DXMATRIX *pOut, FLOAT x, FLOAT y, FLOAT z)
{
	*pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
	return pOut;
}

// Angles are in radians. A quarter turn takes +y to +z, as the second row (0, c, s) shows.
D3DXMATRIX *D3DXMatrixRotationX(D3DXMATRIX *pOut, FLOAT angle)
{
	const FLOAT s = std::sin(angle), c = std::cos(angle);
	*pOut = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
	return pOut;
}

// The minus sign sits in the first row here, unlike in the x and z versions, so that a quarter
// turn takes +z to +x and the axes keep their cyclic order.
D3DXMATRIX *D3DXMatrixRotationY(D3DXMATRIX *pOut, FLOAT angle)
{
	const FLOAT s = std::sin(angle), c = std::cos(angle);
	*pOut = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
	return pOut;
}

// A quarter turn takes +x to +y.
D3DXMATRIX *D3DXMatrixRotationZ(D3DXMATRIX *pOut, FLOAT angle)
{
	const FLOAT s = std::sin(angle), c = std::cos(angle);
	*pOut = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
	return pOut;
}

// The axis may have any length except zero. A zero axis stays zero after normalizing and leaves
// cos(angle) on the diagonal, which is not a rotation. For the z axis the formula reduces to
// D3DXMatrixRotationZ.
D3DXMATRIX *D3DXMatrixRotationAxis(D3DXMATRIX *pOut, const D3DXVECTOR3 *pV, FLOAT angle)
{
	D3DXVECTOR3 n;
	D3DXVec3Normalize(&n, pV);
	const FLOAT s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
	// The transpose of the column-vector axis-angle matrix, since vectors multiply from the left.
	*pOut = D3DXMATRIX(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
	                   t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
	                   t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0, 0, 0, 0, 1);
	return pOut;
}

// Expects a unit quaternion and does not normalize it; other lengths bring in scale or skew. A
// quarter turn about z, with z = w = 0.7071, gives _11 = 0 and _12 = 1, matching
// D3DXMatrixRotationZ. The zero quaternion gives the identity.
D3DXMATRIX *D3DXMatrixRotationQuaternion(D3DXMATRIX *pOut, const D3DXQUATERNION *pQ)
{
	const FLOAT x = pQ->x, y = pQ->y, z = pQ->z, w = pQ->w;
	*pOut = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
	                   2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
	                   2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
	return pOut;
}

D3DXMATRIX *D3DXMatrixRotationYawPitchRoll(D3DXMATRIX *pOut, FLOAT yaw, FLOAT pitch, FLOAT roll)
{
	D3DXMATRIX z, x, y;
	D3DXMatrixRotationZ(&z, roll);
	D3DXMatrixRotationX(&x, pitch);
	D3DXMatrixRotationY(&y, yaw);
	// Roll is applied first, then pitch, then yaw, and changing the order changes the orientation.
	// pOut holds the partial product, which the last call may read and overwrite in one go.
	D3DXMatrixMultiply(pOut, &z, &x);
	return D3DXMatrixMultiply(pOut, pOut, &y);
}

// Builds the world-to-view matrix. The eye and target must differ, and the up vector must not be
// parallel to the view direction, or an axis collapses to zero. With the eye at (0, 0, -5) looking
// at the origin, the origin lands at view z = 5.
D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *pOut, const D3DXVECTOR3 *pEye, const D3DXVECTOR3 *pAt,
                               const D3DXVECTOR3 *pUp)
{
	const D3DXVECTOR3 eye = *pEye;
	D3DXVECTOR3 xa, ya, za = *pAt - eye;
	D3DXVec3Normalize(&za, &za);
	// In a left-handed system, up × forward points right. pUp need not be perpendicular to the
	// view or of unit length, as normalizing the cross product takes care of both.
	D3DXVec3Cross(&xa, pUp, &za);
	D3DXVec3Normalize(&xa, &xa);
	// This recomputes the true up axis. It needs no normalizing because za and xa are already
	// perpendicular unit vectors.
	D3DXVec3Cross(&ya, &za, &xa);
	*pOut = D3DXMATRIX(xa.x, ya.x, za.x, 0, xa.y, ya.y, za.y, 0, xa.z, ya.z, za.z, 0, -D3DXVec3Dot(&xa, &eye),
	                   -D3DXVec3Dot(&ya, &eye), -D3DXVec3Dot(&za, &eye), 1);
	return pOut;
}

D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf)
{
	// fovy is the full vertical angle in radians, hence the half; 90 degrees gives a y scale of 1.
	// The aspect is width over height.
	const FLOAT ys = 1.0f / std::tan(fovy * 0.5f);
	const FLOAT xs = ys / aspect;
	// Chosen so that depth after the divide by w (the view z) runs from 0 at zn to 1 at zf. With
	// zn = 1 and zf = 101, q is 1.01, and z = 101 gives (101 - 1) × 1.01 / 101 = 1. The two planes
	// must differ.
	const FLOAT q = zf / (zf - zn);
	*pOut = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
	return pOut;
}

// Maps a box of width w and height h, centred on the view axis, to -1..1, and depth zn..zf to
// 0..1. w stays 1, so there is no perspective. Width, height and zf - zn must be nonzero.
D3DXMATRIX *D3DXMatrixOrthoLH(D3DXMATRIX *pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf)
{
	*pOut = D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
	return pOut;
}

// The edges need not be in rising order. With l = 0, r = 800, t = 0 and b = 600, the point (0, 0)
// maps to (-1, 1) and (800, 600) to (1, -1), which gives y-down pixel coordinates.
D3DXMATRIX *D3DXMatrixOrthoOffCenterLH(D3DXMATRIX *pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn,
                                       FLOAT zf)
{
	*pOut = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
	                   (t + b) / (b - t), zn / (zn - zf), 1);
	return pOut;
}

D3DXMATRIX *D3DXMatrixReflect(D3DXMATRIX *pOut, const D3DXPLANE *pPlane)
{
	D3DXPLANE p;
	// The reflection formula holds only for a unit normal. For the plane (0, 1, 0, -3) a point at
	// y = 5 goes to -5 + 6 = 1, and y = 3 stays put. A plane without a normal becomes all zeros
	// and yields the identity.
	D3DXPlaneNormalize(&p, pPlane);
	const FLOAT a = p.a, b = p.b, c = p.c, d = p.d;
	*pOut = D3DXMATRIX(1 - 2 * a * a, -2 * a * b, -2 * a * c, 0, -2 * a * b, 1 - 2 * b * b, -2 * b * c, 0,
	                   -2 * a * c, -2 * b * c, 1 - 2 * c * c, 0, -2 * a * d, -2 * b * d, -2 * c * d, 1);
	return pOut;
}

// ---- Quaternions ----

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION &q) const
{
	D3DXQUATERNION r;
	D3DXQuaternionMultiply(&r, this, &q);
	return r;
}

D3DXQUATERNION &D3DXQUATERNION::operator*=(const D3DXQUATERNION &q)
{
	D3DXQuaternionMultiply(this, this, &q);
	return *this;
}

FLOAT D3DXQuaternionLength(const D3DXQUATERNION *pQ)
{
	return std::sqrt(D3DXQuaternionLengthSq(pQ));
}

FLOAT D3DXQuaternionLengthSq(const D3DXQUATERNION *pQ)
{
	return D3DXQuaternionDot(pQ, pQ);
}

FLOAT D3DXQuaternionDot(const D3DXQUATERNION *pQ1, const D3DXQUATERNION *pQ2)
{
	return pQ1->x * pQ2->x + pQ1->y * pQ2->y + pQ1->z * pQ2->z + pQ1->w * pQ2->w;
}

D3DXQUATERNION *D3DXQuaternionIdentity(D3DXQUATERNION *pOut)
{
	*pOut = D3DXQUATERNION(0, 0, 0, 1);
	return pOut;
}

// Only (0, 0, 0, 1) passes; (0, 0, 0, -1) is the same rotation but returns FALSE.
BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION *pQ)
{
	return pQ->x == 0 && pQ->y == 0 && pQ->z == 0 && pQ->w == 1;
}

// For a unit quaternion this is already the inverse rotation; for other lengths use
// D3DXQuaternionInverse.
D3DXQUATERNION *D3DXQuaternionConjugate(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ)
{
	*pOut = D3DXQUATERNION(-pQ->x, -pQ->y, -pQ->z, pQ->w);
	return pOut;
}

D3DXQUATERNION *D3DXQuaternionNormalize(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ)
{
	const FLOAT len = D3DXQuaternionLength(pQ);
	if (len == 0.0f)
		*pOut = D3DXQUATERNION(0, 0, 0, 0);
	else
		*pOut = D3DXQUATERNION(pQ->x / len, pQ->y / len, pQ->z / len, pQ->w / len);
	return pOut;
}

// Divides the conjugate by the squared length, so it also works on quaternions that are not of
// unit length: (0, 0, 0, 2) gives w = 2 / 4 = 0.5. Zero has no inverse and returns zero.
D3DXQUATERNION *D3DXQuaternionInverse(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ)
{
	const FLOAT n = D3DXQuaternionLengthSq(pQ);
	if (n == 0.0f)
		*pOut = D3DXQUATERNION(0, 0, 0, 0);
	else
		*pOut = D3DXQUATERNION(-pQ->x / n, -pQ->y / n, -pQ->z / n, pQ->w / n);
	return pOut;
}

D3DXQUATERNION *D3DXQuaternionMultiply(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ1,
                                       const D3DXQUATERNION *pQ2)
{
	// The Hamilton product q2·q1: with row vectors q1's rotation applies first.
	const D3DXQUATERNION a = *pQ2, b = *pQ1;
	*pOut = D3DXQUATERNION(
	    a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
	    a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
	return pOut;
}

// The upper 3×3 part must be a pure rotation; remove scaling first. The translation row is
// ignored. The result's sign is arbitrary, as q and -q are the same rotation.
D3DXQUATERNION *D3DXQuaternionRotationMatrix(D3DXQUATERNION *pOut, const D3DXMATRIX *pM)
{
	const D3DXMATRIX &m = *pM;
	const FLOAT trace = m._11 + m._22 + m._33;
	FLOAT x, y, z, w;
	// Take the square root of the largest of the four candidates (w, x, y, z) for accuracy.
	if (trace > 0.0f) {
		// For a rotation the trace is 4w² - 1, so this yields 4w. A positive trace means s is
		// above 2, which keeps the divisions well conditioned. Differences such as _23 - _32 equal
		// 4xw, and dividing by 4w leaves x.
		const FLOAT s = std::sqrt(trace + 1.0f) * 2.0f; // 4w
		w = 0.25f * s;
		x = (m._23 - m._32) / s;
		y = (m._31 - m._13) / s;
		z = (m._12 - m._21) / s;
	} else if (m._11 >= m._22 && m._11 >= m._33) {
		// The diagonal terms combine to 4x², and sums such as _12 + _21 equal 4xy. A half turn
		// about x has the diagonal 1, -1, -1, so s = 4, x = 1 and the others are 0; the trace
		// branch would have divided by zero there.
		const FLOAT s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2.0f; // 4x
		x = 0.25f * s;
		y = (m._12 + m._21) / s;
		z = (m._13 + m._31) / s;
		w = (m._23 - m._32) / s;
	} else if (m._22 >= m._33) {
		const FLOAT s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2.0f; // 4y
		y = 0.25f * s;
		x = (m._12 + m._21) / s;
		z = (m._23 + m._32) / s;
		w = (m._31 - m._13) / s;
	} else {
		const FLOAT s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2.0f; // 4z
		z = 0.25f * s;
		x = (m._13 + m._31) / s;
		y = (m._23 + m._32) / s;
		w = (m._12 - m._21) / s;
	}
	*pOut = D3DXQUATERNION(x, y, z, w);
	return pOut;
}

D3DXQUATERNION *D3DXQuaternionRotationAxis(D3DXQUATERNION *pOut, const D3DXVECTOR3 *pV, FLOAT angle)
{
	D3DXVECTOR3 n;
	D3DXVec3Normalize(&n, pV);
	// Without an axis there is nothing to turn about, so the answer is no rotation, whatever the
	// angle.
	if (n.x == 0 && n.y == 0 && n.z == 0)
		return D3DXQuaternionIdentity(pOut);
	// A quaternion acts on a vector from both sides, so it stores half the angle. 90 degrees about
	// z gives (0, 0, 0.7071, 0.7071).
	const FLOAT s = std::sin(angle * 0.5f);
	*pOut = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
	return pOut;
}

D3DXQUATERNION *D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION *pOut, FLOAT yaw, FLOAT pitch, FLOAT roll)
{
	// Roll about z, then pitch about x, then yaw about y, as the matrix form composes them.
	const D3DXQUATERNION qz(0, 0, std::sin(roll * 0.5f), std::cos(roll * 0.5f));
	const D3DXQUATERNION qx(std::sin(pitch * 0.5f), 0, 0, std::cos(pitch * 0.5f));
	const D3DXQUATERNION qy(0, std::sin(yaw * 0.5f), 0, std::cos(yaw * 0.5f));
	D3DXQUATERNION r;
	// The left argument is the rotation applied first, so the order of these two calls must match
	// D3DXMatrixRotationYawPitchRoll.
	D3DXQuaternionMultiply(&r, &qz, &qx);
	D3DXQuaternionMultiply(pOut, &r, &qy);
	return pOut;
}

// Expects unit quaternions. t is not clamped: 0 gives the first rotation and 1 the second,
// possibly with its sign flipped.
D3DXQUATERNION *D3DXQuaternionSlerp(D3DXQUATERNION *pOut, const D3DXQUATERNION *pQ1,
                                    const D3DXQUATERNION *pQ2, FLOAT t)
{
	const D3DXQUATERNION a = *pQ1;
	D3DXQUATERNION b = *pQ2;
	FLOAT cosTheta = D3DXQuaternionDot(&a, &b);
	// q and −q are the same rotation; flipping b keeps the path on the shorter arc.
	if (cosTheta < 0.0f) {
		b = -b;
		cosTheta = -cosTheta;
	}
	FLOAT wa, wb;
	// The threshold is an angle of about 0.8 degrees. It also keeps a dot product that rounding
	// pushed above 1 away from acos, which would return NaN. The blended result is not
	// renormalized.
	if (cosTheta > 0.9999f) {
		// Nearly the same rotation: sin θ is too small to divide by, and lerp is exact enough.
		wa = 1.0f - t;
		wb = t;
	} else {
		const FLOAT theta = std::acos(cosTheta);
		const FLOAT sinTheta = std::sin(theta);
		// The weights move at constant angular speed. With a 90 degree angle and t = 0.5 both are
		// sin 45° / 1 = 0.7071, so the blend keeps unit length.
		wa = std::sin((1.0f - t) * theta) / sinTheta;
		wb = std::sin(t * theta) / sinTheta;
	}
	*pOut =
	    D3DXQUATERNION(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
	return pOut;
}

// Either output pointer may be null to skip it. The quaternion should be of unit length; the
// identity gives a zero axis and an angle of 0.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION *pQ, D3DXVECTOR3 *pAxis, FLOAT *pAngle)
{
	const D3DXQUATERNION q = *pQ;
	if (pAxis) {
		const D3DXVECTOR3 v(q.x, q.y, q.z);
		D3DXVec3Normalize(pAxis, &v);
	}
	if (pAngle) {
		// Rounding can leave w slightly outside -1..1, where acos returns NaN, so it is clamped
		// first. The angle comes out between 0 and 2π.
		const FLOAT w = q.w > 1.0f ? 1.0f : (q.w < -1.0f ? -1.0f : q.w);
		*pAngle = 2.0f * std::acos(w);
	}
}

// ---- Planes ----

FLOAT D3DXPlaneDot(const D3DXPLANE *pP, const D3DXVECTOR4 *pV)
{
	return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d * pV->w;
}

// Treats the point as having w = 1. With a unit normal this is the signed distance, positive on
// the side the normal points to.
FLOAT D3DXPlaneDotCoord(const D3DXPLANE *pP, const D3DXVECTOR3 *pV)
{
	return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}

// Leaves d out, as suits a direction: zero means it runs parallel to the plane.
FLOAT D3DXPlaneDotNormal(const D3DXPLANE *pP, const D3DXVECTOR3 *pV)
{
	return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}

D3DXPLANE *D3DXPlaneScale(D3DXPLANE *pOut, const D3DXPLANE *pP, FLOAT s)
{
	*pOut = *pP * s;
	return pOut;
}

D3DXPLANE *D3DXPlaneNormalize(D3DXPLANE *pOut, const D3DXPLANE *pP)
{
	// Only the normal sets the length, but d is divided by it too, so the plane stays where it is:
	// (0, 2, 0, -6) becomes (0, 1, 0, -3).
	const FLOAT len = std::sqrt(pP->a * pP->a + pP->b * pP->b + pP->c * pP->c);
	if (len == 0.0f)
		*pOut = D3DXPLANE(0, 0, 0, 0);
	else
		*pOut = D3DXPLANE(pP->a / len, pP->b / len, pP->c / len, pP->d / len);
	return pOut;
}

// d is chosen so that the given point satisfies the plane equation. The normal is used as it
// comes, so distances are true only if it has unit length.
D3DXPLANE *D3DXPlaneFromPointNormal(D3DXPLANE *pOut, const D3DXVECTOR3 *pPoint, const D3DXVECTOR3 *pNormal)
{
	const D3DXVECTOR3 n = *pNormal;
	*pOut = D3DXPLANE(n.x, n.y, n.z, -D3DXVec3Dot(pPoint, &n));
	return pOut;
}

// The order of the points decides which way the normal faces: (0,0,0), (1,0,0), (0,1,0) give +z,
// and swapping the last two gives -z. Points on one line have no normal and produce an all-zero
// plane.
D3DXPLANE *D3DXPlaneFromPoints(D3DXPLANE *pOut, const D3DXVECTOR3 *pV1, const D3DXVECTOR3 *pV2,
                               const D3DXVECTOR3 *pV3)
{
	const D3DXVECTOR3 p1 = *pV1, e1 = *pV2 - p1, e2 = *pV3 - p1;
	D3DXVECTOR3 n;
	D3DXVec3Cross(&n, &e1, &e2);
	D3DXVec3Normalize(&n, &n);
	return D3DXPlaneFromPointNormal(pOut, &p1, &n);
}

// Works on the infinite line, so the hit may lie outside the segment between the points. Returns
// null, with pOut untouched, when the line is parallel to the plane, lies in it, or both points
// coincide.
D3DXVECTOR3 *D3DXPlaneIntersectLine(D3DXVECTOR3 *pOut, const D3DXPLANE *pP, const D3DXVECTOR3 *pV1,
                                    const D3DXVECTOR3 *pV2)
{
	const D3DXVECTOR3 p1 = *pV1, dir = *pV2 - p1;
	const FLOAT denom = D3DXPlaneDotNormal(pP, &dir);
	if (denom == 0.0f)
		return nullptr;
	// Solves the plane equation for p1 + t · dir. For the plane (0, 1, 0, -3) and points at y = 0
	// and y = 6, denom is 6 and t is 3 / 6 = 0.5, so the hit is at y = 3.
	const FLOAT t = -D3DXPlaneDotCoord(pP, &p1) / denom;
	*pOut = p1 + dir * t;
	return pOut;
}

// Multiplies the plane as a plain row vector. To make it follow points moved by a matrix, the
// caller must pass that matrix's inverse transpose. The result is not normalized.
D3DXPLANE *D3DXPlaneTransform(D3DXPLANE *pOut, const D3DXPLANE *pP, const D3DXMATRIX *pM)
{
	const D3DXVECTOR4 v(pP->a, pP->b, pP->c, pP->d);
	D3DXVECTOR4 r;
	D3DXVec4Transform(&r, &v, pM);
	*pOut = D3DXPLANE(r.x, r.y, r.z, r.w);
	return pOut;
}

// ---- Colours ----

static DWORD ColorByte(FLOAT v)
{
	if (!(v > 0.0f)) // also catches NaN
		return 0;
	if (v >= 1.0f)
		return 255;
	// Adding a half before truncating rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
	return (DWORD)(v * 255.0f + 0.5f);
}

// Unpacks with alpha in the top byte, then red, green and blue. The rounding error is far below
// half a step, so converting back to DWORD returns the same bytes.
D3DXCOLOR::D3DXCOLOR(DWORD argb)
{
	const FLOAT k = 1.0f / 255.0f;
	r = (FLOAT)((argb >> 16) & 0xFF) * k;
	g = (FLOAT)((argb >> 8) & 0xFF) * k;
	b = (FLOAT)(argb & 0xFF) * k;
	a = (FLOAT)((argb >> 24) & 0xFF) * k;
}

// Components outside 0..1 are clamped only here, so sums and scaled colours can go out of range in
// between. Opaque red packs to 0xFFFF0000.
D3DXCOLOR::operator DWORD() const
{
	return (ColorByte(a) << 24) | (ColorByte(r) << 16) | (ColorByte(g) << 8) | ColorByte(b);
}

D3DXCOLOR *D3DXColorAdd(D3DXCOLOR *pOut, const D3DXCOLOR *pC1, const D3DXCOLOR *pC2)
{
	*pOut = *pC1 + *pC2;
	return pOut;
}

D3DXCOLOR *D3DXColorSubtract(D3DXCOLOR *pOut, const D3DXCOLOR *pC1, const D3DXCOLOR *pC2)
{
	*pOut = *pC1 - *pC2;
	return pOut;
}

D3DXCOLOR *D3DXColorScale(D3DXCOLOR *pOut, const D3DXCOLOR *pC, FLOAT s)
{
	*pOut = *pC * s;
	return pOut;
}

D3DXCOLOR *D3DXColorLerp(D3DXCOLOR *pOut, const D3DXCOLOR *pC1, const D3DXCOLOR *pC2, FLOAT s)
{
	*pOut = D3DXCOLOR(pC1->r + s * (pC2->r - pC1->r), pC1->g + s * (pC2->g - pC1->g),
	                  pC1->b + s * (pC2->b - pC1->b), pC1->a + s * (pC2->a - pC1->a));
	return pOut;
}

// Alpha is multiplied along with the colour, so white with alpha 1 leaves the other input
// unchanged.
D3DXCOLOR *D3DXColorModulate(D3DXCOLOR *pOut, const D3DXCOLOR *pC1, const D3DXCOLOR *pC2)
{
	*pOut = D3DXCOLOR(pC1->r * pC2->r, pC1->g * pC2->g, pC1->b * pC2->b, pC1->a * pC2->a);
	return pOut;
}

// Inverts the colour channels only; alpha is kept, so opacity does not change.
D3DXCOLOR *D3DXColorNegative(D3DXCOLOR *pOut, const D3DXCOLOR *pC)
{
	*pOut = D3DXCOLOR(1.0f - pC->r, 1.0f - pC->g, 1.0f - pC->b, pC->a);
	return pOut;
}
