// g_keytrack.h: key tracks, sequences of values at evenly spaced times sampled with linear
// interpolation (component by component, matrices and quaternions included), and their readers
// from a scene file's raw blocks.
// Resources and scene assets. T is a plain record of floats: float, D3DXVECTOR3, D3DXVECTOR4,
// D3DXQUATERNION, D3DXCOLOR or D3DXMATRIX.
#pragma once

#include "base/T_array.h"
#include "gfx/g_bmf.h"
#include "platform/d3dx/d3dx9math.h"

#include <cmath>
#include <cstring>

template <class T> class G_CKeyTrack
{
	static_assert(sizeof(T) % sizeof(float) == 0, "a record of floats");

  public:
	TCArray<float> times;
	TCArray<T> values;
	float lastTime = 0; // the time of the key appended last
	float step = 0;     // key 1's time - key 0's time, set with the second key

	int Count() const { return values.Count(); }

	// Appends a key. hint > 0: the arrays grow to count + hint when full (doubling otherwise).
	void Append(float time, const T &value, int hint = 0)
	{
		times.Add(time, hint);
		values.Add(value, hint);
		lastTime = time;
		if (values.Count() == 2)
			step = time - times[0];
	}

	// The value at time t: -1 (out unchanged) without keys; else 0. Past the last time the track
	// loops; between -step and 0 it extrapolates from keys 0 and 1. Never reads outside the keys:
	// a time of -step or less, a time that is not finite or a step that is not a positive finite
	// number gives the nearest end key; at or past the last key's index the last key.
	int Sample(float t, T *out) const
	{
		const int n = values.Count();
		if (n == 0)
			return -1;
		if (n == 1) {
			*out = values[0];
			return 0;
		}
		if (!(step > 0) || !std::isfinite(step) || !std::isfinite(t)) {
			*out = (std::isfinite(t) && t > times[0]) ? values[n - 1] : values[0];
			return 0;
		}
		if (t > lastTime && lastTime > 0)
			t = std::fmod(t, lastTime);
		if (t <= -step) {
			*out = values[0];
			return 0;
		}
		const float f = t / step;
		int i = (int)f;
		float u = f - (float)i;
		if (i >= n - 1) {
			i = n - 2;
			u = 1;
		}
		Lerp(out, values[i], values[i + 1], u);
		return 0;
	}

	static void Lerp(T *out, const T &a, const T &b, float u)
	{
		const int k = (int)(sizeof(T) / sizeof(float));
		float fa[sizeof(T) / sizeof(float)], fb[sizeof(T) / sizeof(float)];
		memcpy(fa, &a, sizeof(T));
		memcpy(fb, &b, sizeof(T));
		for (int c = 0; c < k; c++)
			fa[c] = fa[c] + (fb[c] - fa[c]) * u;
		memcpy((void *)out, fa, sizeof(T));
	}
};

// Readers: the raw block `id` of `data` as keys of `keySize` bytes at times i x the file's frame
// time (bytes after the last whole key ignored). Nothing when the block is missing or empty.
// Colour keys are stored as r, g, b (12 bytes); alpha becomes 1.
void G_ReadTrack(G_CKeyTrack<float> &track, uint32_t id, const CBmfScene &data);
void G_ReadTrack(G_CKeyTrack<D3DXVECTOR3> &track, uint32_t id, const CBmfScene &data);
void G_ReadTrack(G_CKeyTrack<D3DXVECTOR4> &track, uint32_t id, const CBmfScene &data);
void G_ReadTrack(G_CKeyTrack<D3DXQUATERNION> &track, uint32_t id, const CBmfScene &data);
void G_ReadTrack(G_CKeyTrack<D3DXCOLOR> &track, uint32_t id, const CBmfScene &data);
