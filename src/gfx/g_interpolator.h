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

// G_CInterpolatorLib: every track loaded from interpolation tables, one map per library type,
// named after the file's objects (names compare case-insensitively). Tracks are never removed
// or replaced while the program runs, so pointers handed out stay valid until exit.
// Object name tags, tested in this order: "f1", "f2", "f3", "f4", "col", "mat".
#include "base/T_map.h"
#include "base/T_string.h"

class CBmfScene;

enum
{
	INTERP_F1 = 0,
	INTERP_F2 = 1,
	INTERP_F3 = 2,
	INTERP_F4 = 3,
	INTERP_MAT = 4,
	INTERP_COL = 5,
	INTERP_MAPS = 6
};

class G_CInterpolatorLib
{
  public:
	// Reads a scene file (disk or archive) and makes tracks of all its tagged objects; false
	// when the file cannot be read (the reader logs why).
	static bool Load(const char16_t *path);
	// One LoadObject per object, in file order.
	static void LoadAll(CBmfScene *scene);
	// Object i: true when a track was made; false for an untagged object, a missing or empty
	// key block the tag needs, or a name its map already holds (the first track stays).
	static bool LoadObject(CBmfScene *scene, int i);
	// The first track of that name, searching float, 2-, 3-, 4-vector, matrix, colour; null
	// for none. The caller must know the type: typed callers use FindIn instead.
	static void *Find(const char *name);
	// The track of that name from map `map` (INTERP_*) only, or null.
	static void *FindIn(int map, const char *name);
	// The map (INTERP_*) that holds the track at `track`, or -1 when it is none of ours.
	static int MapOf(const void *track);
	// Tracks of map `map` in the map's order: count, and the name of entry i (null outside).
	static int Count(int map);
	static const char *Name(int map, int i);
	// Every track freed, colour first, float last (shutdown, while the string pool lives).
	static void Destroy();

	static TCMap<TCString, TCInterpolator<float>> f1;
	static TCMap<TCString, TCInterpolator<D3DXVECTOR2>> f2;
	static TCMap<TCString, TCInterpolator<D3DXVECTOR3>> f3;
	static TCMap<TCString, TCInterpolator<D3DXVECTOR4>> f4;
	static TCMap<TCString, TCInterpolator<D3DXMATRIX>> mat;
	static TCMap<TCString, TCInterpolator<D3DXCOLOR>> col;
};

// Typed lookups: floats and time tracks from f1, 3-vectors from f3, D3DXCOLOR from col; int
// and colour-word tracks are f1 tracks read with their 32-bit keys as they are (same key size).
template <class T> struct G_InterpMapOf;
template <> struct G_InterpMapOf<float> { static constexpr int map = INTERP_F1; };
template <> struct G_InterpMapOf<int> { static constexpr int map = INTERP_F1; };
template <> struct G_InterpMapOf<D3DCOLOR> { static constexpr int map = INTERP_F1; };
template <> struct G_InterpMapOf<D3DXVECTOR2> { static constexpr int map = INTERP_F2; };
template <> struct G_InterpMapOf<D3DXVECTOR3> { static constexpr int map = INTERP_F3; };
template <> struct G_InterpMapOf<D3DXVECTOR4> { static constexpr int map = INTERP_F4; };
template <> struct G_InterpMapOf<D3DXMATRIX> { static constexpr int map = INTERP_MAT; };
template <> struct G_InterpMapOf<D3DXCOLOR> { static constexpr int map = INTERP_COL; };
template <class T> TCInterpolator<T> *G_InterpFind(const char *name)
{
	static_assert(sizeof(T) == sizeof(float) || G_InterpMapOf<T>::map != INTERP_F1, "key size");
	return reinterpret_cast<TCInterpolator<T> *>(G_CInterpolatorLib::FindIn(G_InterpMapOf<T>::map, name));
}
