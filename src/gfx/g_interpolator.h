// g_interpolator.h: TCInterpolator<T>, an evenly spaced key track sampled at a phase 0..1.
// Rendering pipeline. Tracks are read from scene files into the interpolator library and
// sampled by modificators, particles and scripts. Main thread only.
// Key types: float, D3DXVECTOR2/3/4, D3DXMATRIX, D3DXCOLOR (the library's six), and int and
// D3DCOLOR words (sampled by particles, never kept in the library).
#pragma once

#include <cmath>
#include <cstdint>

#include "base/T_array.h"
#include "platform/d3d9/d3d9types.h"
#include "platform/d3dx/d3dx9math.h"

// The blend of two colour words by k/1000 (k = trunc(1000 f)): each channel
// (a × (1000 − k) + b × k) / 1000 in unsigned arithmetic. `alpha` false takes b's alpha.
inline D3DCOLOR G_ColorWordBlend(D3DCOLOR a, D3DCOLOR b, float f, bool alpha)
{
	uint32_t k = 0;
	if (f >= 1.0f)
		k = 1000;
	else if (f > 0.0f) // NaN and negatives stay 0
		k = (uint32_t)(1000.0f * f);
	D3DCOLOR out = 0;
	for (int shift = 0; shift < 32; shift += 8)
	{
		if (shift == 24 && !alpha)
		{
			out |= b & 0xFF000000u;
			break;
		}
		const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
		out |= (((ca * (1000 - k) + cb * k) / 1000) & 0xFF) << shift;
	}
	return out;
}

// key[i] + (key[i+1] − key[i]) × f for the library's types; ints truncate, colour words blend.
template <class T> inline T G_InterpLerp(const T &a, const T &b, float f) { return a + (b - a) * f; }
template <> inline int G_InterpLerp<int>(const int &a, const int &b, float f)
{
	const double v = (double)a + std::trunc(((double)b - (double)a) * f);
	return v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? (-2147483647 - 1) : (int)v;
}
template <> inline D3DCOLOR G_InterpLerp<D3DCOLOR>(const D3DCOLOR &a, const D3DCOLOR &b, float f)
{
	return G_ColorWordBlend(a, b, f, false);
}

template <class T> class TCInterpolator
{
  public:
	float last_index = 0; // number of keys − 1 (0 when empty)
	TCArray<T> keys;

	// Appends one key; a full array grows by growBy keys (doubles when 0).
	void AddKeys(const T &key, uint32_t growBy)
	{
		keys.Add(key, (int)growBy);
		last_index = (float)(keys.Count() - 1);
	}

	// The value at phase t: the last key from t ≥ 1, the first below 0 (NaN counts as 0), else
	// the blend of the two keys around t × last_index. An empty track gives T's zero.
	T Sample(float t) const
	{
		const int n = keys.Count();
		if (n == 0)
			return T{};
		if (n == 1 || t >= 1.0f)
			return keys[n - 1];
		if (!(t > 0.0f))
			t = 0.0f;
		const float x = t * (float)(n - 1);
		int i = (int)std::floor(x);
		if (i > n - 2) // rounding may give x = n − 1 for t just under 1
			i = n - 2;
		return G_InterpLerp<T>(keys[i], keys[i + 1], x - (float)i);
	}
};
