// s_modificator.h: TCModificator<T>, a value that changes over a phase running from 0 to 1
// (constant, linear, or a key track sampled at the phase, with offsets), and
// TCModificatorDesc<T>, the stored recipe a modificator starts from with random spreads.
// Rendering pipeline; used by particles and game-object motions. Instances: float, int,
// D3DCOLOR words, D3DXVECTOR3 and D3DXCOLOR. Random values come from the system generator's
// ring (s_random). Plain records without resources. Main thread only.
#pragma once

#include <cmath>
#include <cstdint>

#include "gfx/g_interpolator.h"
#include "sys/s_random.h"

#define MOD_FLAG_LOOP 2u // the phase wraps instead of stopping at 1

// Descriptor flags and kinds (TCModificatorDesc::flags, ::mode).
#define MODDESC_RANDOM_TIME 1u
#define MODDESC_RANDOM_START 4u
#define MODDESC_RANDOM_END 8u
enum
{
	MODDESC_CONSTANT = 0,
	MODDESC_RANDOM = 1,
	MODDESC_LINEAR = 2,
	MODDESC_INTERP = 3,
	MODDESC_INTERP_OFFSETS = 4
};

// 1 / duration, or 1 for a duration of 0 or NaN. Negative durations run backwards.
inline float G_ModRate(float duration)
{
	return (duration == 0.0f || std::isnan(duration)) ? 1.0f : 1.0f / duration;
}

// Logs the missing-track error with the function spelled per instance.
void G_ModLogNoTrack(const char *typeName);

// Per-instance arithmetic of the modes (per component for vectors and colours).
namespace mod_ops
{
inline float Lin(float from, float to, float t) { return from + to * t; }
// trunc(v × f), clamped to the int range (NaN gives 0).
inline int TruncScale(int v, float f)
{
	const double x = std::trunc((double)v * f);
	return std::isnan(x) ? 0 : x >= 2147483647.0 ? 2147483647 : x <= -2147483648.0 ? (-2147483647 - 1) : (int)x;
}
inline int Lin(int from, int to, float t) { return (int)((uint32_t)from + (uint32_t)TruncScale(to, t)); }
inline D3DCOLOR Lin(D3DCOLOR from, D3DCOLOR to, float t) { return G_ColorWordBlend(from, to, t, true); }
inline D3DXVECTOR3 Lin(const D3DXVECTOR3 &from, const D3DXVECTOR3 &to, float t) { return from + to * t; }
inline D3DXCOLOR Lin(const D3DXCOLOR &from, const D3DXCOLOR &to, float t)
{
	return D3DXCOLOR(from.r + to.r * t, from.g + to.g * t, from.b + to.b * t, from.a + to.a * t);
}

inline float Add(float a, float b) { return a + b; }
inline int Add(int a, int b) { return (int)((uint32_t)a + (uint32_t)b); }
inline D3DCOLOR Add(D3DCOLOR a, D3DCOLOR b) { return a + b; }
inline D3DXVECTOR3 Add(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b) { return a + b; }
inline D3DXCOLOR Add(const D3DXCOLOR &a, const D3DXCOLOR &b)
{
	return D3DXCOLOR(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a);
}

inline float Mul(float a, float b) { return a * b; }
inline int Mul(int a, int b) { return (int)((uint32_t)a * (uint32_t)b); }
inline D3DCOLOR Mul(D3DCOLOR a, D3DCOLOR b) { return a * b; }
inline D3DXVECTOR3 Mul(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b) { return D3DXVECTOR3(a.x * b.x, a.y * b.y, a.z * b.z); }
inline D3DXCOLOR Mul(const D3DXCOLOR &a, const D3DXCOLOR &b) { return D3DXCOLOR(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

inline bool Zero(float a) { return a == 0.0f; }
inline bool Zero(int a) { return a == 0; }
inline bool Zero(D3DCOLOR a) { return a == 0; }
inline bool Zero(const D3DXVECTOR3 &a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }
inline bool Zero(const D3DXCOLOR &a) { return a.r == 0.0f && a.g == 0.0f && a.b == 0.0f && a.a == 0.0f; }

// The names the error line gives each instance.
template <class T> const char *TypeName();
template <> inline const char *TypeName<float>() { return "float"; }
template <> inline const char *TypeName<int>() { return "int"; }
template <> inline const char *TypeName<D3DCOLOR>() { return "unsigned long"; }
template <> inline const char *TypeName<D3DXVECTOR3>() { return "struct D3DXVECTOR3"; }
template <> inline const char *TypeName<D3DXCOLOR>() { return "struct D3DXCOLOR"; }
} // namespace mod_ops

// One end of a descriptor: a base value and a random spread.
template <class T> struct TCModValueRange
{
	uint32_t random_kind = 0; // 0: one random number for all components; else one per component
	T base{};
	T spread{};
	TCInterpolator<T> *track = nullptr; // read with the descriptor; starting does not use it
};

// A random value of a range: base + r × spread (kind 0, one ring value; per component otherwise).
// `s` (when not null) replaces the ring value of kind 0 (particle vectors).
inline float G_ModRandom(const TCModValueRange<float> &v, const float *s)
{
	return v.base + SYS_RandRingNext() * v.spread;
}
inline int G_ModRandom(const TCModValueRange<int> &v, const float *s)
{
	return mod_ops::Add(v.base, mod_ops::TruncScale(v.spread, SYS_RandRingNext()));
}
inline D3DXVECTOR3 G_ModRandom(const TCModValueRange<D3DXVECTOR3> &v, const float *s)
{
	D3DXVECTOR3 out;
	if (v.random_kind == 0)
	{
		const float r = s ? *s : SYS_RandRingNext();
		return v.base + v.spread * r;
	}
	return *SYS_RandVec3Ex(&out, &v.base, &v.spread);
}
inline D3DXCOLOR G_ModRandom(const TCModValueRange<D3DXCOLOR> &v, const float *s)
{
	D3DXCOLOR out;
	if (v.random_kind == 0)
		return *SYS_RandVec4(&out, &v.base, &v.spread);
	return *SYS_RandVec4Ex(&out, &v.base, &v.spread);
}
// The colour word lies between base and spread: kind 0 blends red, green and blue by one draw
// of the system generator (mod 1000); other kinds draw blue, then green, then red each from
// 0..999. Alpha is spread's.
D3DCOLOR G_ModRandom(const TCModValueRange<D3DCOLOR> &v, const float *s);

template <class T> struct TCModificatorDesc
{
	uint32_t set = 0;   // 1 once read
	uint32_t flags = 0; // MODDESC_RANDOM_* (derived by Finish)
	uint32_t mode = 0;  // MODDESC_* (derived by Finish)
	uint32_t unused = 0;
	float time = 0.0f;        // duration
	float time_spread = 0.0f; // upper bound of a random duration
	TCInterpolator<float> *time_interp = nullptr;
	uint32_t loop_flags = 0; // copied to the modificator's flags
	TCModValueRange<T> start;
	TCModValueRange<T> end;
	TCInterpolator<T> *interp = nullptr;

	// Derives set, flags and mode after the fields were read: a duration (or its spread) makes
	// the descriptor linear, or a track with offsets when a track is named; without one it is a
	// constant, or a one-off random value when the start has a spread.
	void Finish()
	{
		set = 1;
		if (time_spread != 0.0f)
			flags |= MODDESC_RANDOM_TIME;
		if (!mod_ops::Zero(start.spread))
			flags |= MODDESC_RANDOM_START;
		if (!mod_ops::Zero(end.spread))
			flags |= MODDESC_RANDOM_END;
		if (!(flags & MODDESC_RANDOM_TIME) && time == 0.0f)
			mode = (flags & MODDESC_RANDOM_START) ? MODDESC_RANDOM : MODDESC_CONSTANT;
		else
			mode = interp ? MODDESC_INTERP_OFFSETS : MODDESC_LINEAR;
	}
};

template <class T> struct TCModificator
{
	float t = 0.0f;
	float rate = 1.0f;
	uint32_t flags = 0; // MOD_FLAG_LOOP; other bits belong to the owner
	TCInterpolator<float> *time_interp = nullptr;
	TCInterpolator<T> *interp = nullptr;
	T from{};
	T to{};
	int32_t mode = 0; // 0 constant, 1 linear, 2 track, 3 from + track, 4 to × track, 5 from + to × track

	void StartLinear(float duration, const T &f, const T &tt, TCInterpolator<float> *timeInterp)
	{
		t = 0.0f;
		rate = G_ModRate(duration);
		interp = nullptr;
		from = f;
		to = tt;
		time_interp = timeInterp;
		mode = 1;
	}

	// A track without offsets. A null track logs and makes the modificator constant.
	void Start(float duration, TCInterpolator<T> *track, TCInterpolator<float> *timeInterp)
	{
		if (!track)
		{
			G_ModLogNoTrack(mod_ops::TypeName<T>());
			mode = 0;
			return;
		}
		interp = track;
		t = 0.0f;
		time_interp = timeInterp;
		mode = 2;
		rate = G_ModRate(duration);
	}

	// A track with offsets: the mode follows from which of f and tt are zero.
	void Start(float duration, const T &f, const T &tt, TCInterpolator<T> *track, TCInterpolator<float> *timeInterp)
	{
		if (!track)
		{
			G_ModLogNoTrack(mod_ops::TypeName<T>());
			from = f;
			mode = 0;
			return;
		}
		interp = track;
		const bool fz = mod_ops::Zero(f), tz = mod_ops::Zero(tt);
		if (!fz && !tz)
		{
			from = f;
			to = tt;
			mode = 5;
		}
		else if (!fz)
		{
			from = f;
			mode = 3;
		}
		else if (!tz)
		{
			to = tt;
			mode = 4;
		}
		else
			mode = 2;
		t = 0.0f;
		time_interp = timeInterp;
		rate = G_ModRate(duration);
	}

	void Advance(float dt)
	{
		t += rate * dt;
		if (t >= 1.0f)
			t = (flags & MOD_FLAG_LOOP) ? t - std::trunc(t) : 1.0f;
	}

	bool Finished() const { return t >= 1.0f; }

	T Value() const
	{
		const float tp = time_interp ? time_interp->Sample(t) : t;
		switch (mode)
		{
		case 1: return mod_ops::Lin(from, to, tp);
		case 2: return interp ? interp->Sample(tp) : from;
		case 3: return interp ? mod_ops::Add(from, interp->Sample(tp)) : from;
		case 4: return interp ? mod_ops::Mul(to, interp->Sample(tp)) : from;
		case 5: return interp ? mod_ops::Add(from, mod_ops::Mul(to, interp->Sample(tp))) : from;
		default: return from;
		}
	}

	// Starts as the descriptor says; `s` replaces the ring value of kind-0 random vectors.
	void StartFromDesc(const TCModificatorDesc<T> &desc, const float *s = nullptr)
	{
		flags = desc.loop_flags;
		const float d = (desc.flags & MODDESC_RANDOM_TIME) ? SYS_RandF(desc.time, desc.time_spread) : desc.time;
		switch (desc.mode)
		{
		case MODDESC_CONSTANT:
			from = desc.start.base;
			interp = nullptr;
			mode = 0;
			break;
		case MODDESC_RANDOM:
			from = G_ModRandom(desc.start, s);
			interp = nullptr;
			mode = 0;
			break;
		case MODDESC_LINEAR:
		{
			const T e = EndValue(desc, s);
			const T b = StartValue(desc, s);
			StartLinear(d, b, e, desc.time_interp);
			break;
		}
		case MODDESC_INTERP:
			Start(d, desc.interp, desc.time_interp);
			break;
		case MODDESC_INTERP_OFFSETS:
		{
			const T e = EndValue(desc, s);
			const T b = StartValue(desc, s);
			Start(d, b, e, desc.interp, desc.time_interp);
			break;
		}
		default:
			break;
		}
	}

  private:
	static T StartValue(const TCModificatorDesc<T> &desc, const float *s)
	{
		return (desc.flags & MODDESC_RANDOM_START) || desc.mode == MODDESC_RANDOM ? G_ModRandom(desc.start, s)
		                                                                          : desc.start.base;
	}
	static T EndValue(const TCModificatorDesc<T> &desc, const float *s)
	{
		return (desc.flags & MODDESC_RANDOM_END) || desc.mode == MODDESC_RANDOM ? G_ModRandom(desc.end, s)
		                                                                        : desc.end.base;
	}
};

// A plain timer: a phase without a value, and the owner's word.
struct G_mod_timer_s
{
	float t = 0.0f;
	float rate = 1.0f;
	uint32_t flags = 0;
	uint32_t payload = 0;
};

void G_ModTimerStart(G_mod_timer_s *timer, float duration, uint32_t payload);
