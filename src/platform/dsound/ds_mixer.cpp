// ds_mixer.cpp: DirectSound over our own mixer (platform layer, see dsound.h and ds_local.h).
// Buffers hold real memory; mixing alone moves their cursors. Each device object has one lock:
// the output thread mixes under it, every method takes it. 3D buffers and the listener follow
// DirectSound's distance model, cones, sides and doppler; deferred values wait for the commit.
#include "platform/dsound/ds_local.h"

namespace ds_local {

// ---- mixing ---------------------------------------------------------------------------------

// Gains of the two output sides and the doppler pitch factor of a 3D buffer, from the applied
// buffer and listener parameters.
void DsBuffer::Gains3D(float &gl, float &gr, double &freqScale) const
{
	gl = gr = 1.0f;
	freqScale = 1.0;
	const DS3DBUFFER &p = m_params;
	if (p.dwMode == DS3DMODE_DISABLE)
		return;
	const DS3DLISTENER &l = m_core->listener;
	const Vec front = Norm(V(l.vOrientFront));
	Vec top = Norm(V(l.vOrientTop));
	top = Norm(Sub(top, Scale(front, Dot(top, front))));
	const Vec right = Cross(top, front); // left-handed: right = top x front

	// Source position in the listener's frame (x right, y up, z front) and in world space.
	Vec local, toListener, coneDir;
	if (p.dwMode == DS3DMODE_HEADRELATIVE) {
		local = V(p.vPosition);
		toListener = Scale(local, -1.0f);
		coneDir = V(p.vConeOrientation);
	} else {
		const Vec rel = Sub(V(p.vPosition), V(l.vPosition));
		local = {Dot(rel, right), Dot(rel, top), Dot(rel, front)};
		toListener = Scale(rel, -1.0f);
		coneDir = V(p.vConeOrientation);
	}
	const float dist = Len(local);

	// Distance: flat inside the minimum distance, 6 dB per doubling times the rolloff factor,
	// flat beyond the maximum distance.
	float g = 1.0f;
	const float minD = p.flMinDistance, maxD = std::max(p.flMaxDistance, p.flMinDistance);
	if (dist > minD) {
		const float d = std::min(dist, maxD);
		g = std::pow(minD / d, l.flRolloffFactor);
		if ((m_flags & DSBCAPS_MUTE3DATMAXDISTANCE) && dist >= maxD)
			g = 0.0f;
	}

	// Cone: full volume inside half the inside angle, the outside volume beyond half the
	// outside angle, a straight line in decibels between.
	if ((p.dwInsideConeAngle < 360 || p.dwOutsideConeAngle < 360) && Len(coneDir) > 0.0f && dist > 0.0f) {
		const float c = std::max(-1.0f, std::min(1.0f, Dot(Norm(coneDir), Norm(toListener))));
		const float angle =
		    2.0f * std::acos(c) * 180.0f / 3.14159265f; // full cone angle reaching the listener
		const float in = (float)std::min(p.dwInsideConeAngle, p.dwOutsideConeAngle);
		const float out = (float)std::max(p.dwInsideConeAngle, p.dwOutsideConeAngle);
		float db = 0.0f;
		if (angle >= out)
			db = (float)p.lConeOutsideVolume;
		else if (angle > in)
			db = (float)p.lConeOutsideVolume * (angle - in) / (out - in);
		g *= DbGain(db);
	}

	// Sides: the ear away from the source is attenuated by up to 12 dB at 90 degrees.
	if (dist > 0.0f) {
		const float s = local.x / dist; // -1 left .. 1 right
		const float far = DbGain(-1200.0f * std::fabs(s));
		if (s > 0)
			gl *= far;
		else
			gr *= far;
	}
	gl *= g;
	gr *= g;

	// Doppler: the velocities along the line between source and listener, in units per
	// second, against the speed of sound in units per second.
	if (l.flDopplerFactor > 0.0f && dist > 0.0f) {
		const float c = kSpeedOfSound / l.flDistanceFactor;
		const Vec u = Norm(toListener); // from the source towards the listener
		const float vs = l.flDopplerFactor * Dot(V(p.vVelocity), u);
		const float vl =
		    p.dwMode == DS3DMODE_HEADRELATIVE ? 0.0f : l.flDopplerFactor * Dot(V(l.vVelocity), u);
		const float lim = 0.9f * c;
		const float num = c - std::max(-lim, std::min(lim, vl));
		const float den = c - std::max(-lim, std::min(lim, vs));
		freqScale = num / den;
	}
}

template <int Bits> inline float ReadSample(const uint8_t *frame, int ch)
{
	if (Bits == 8)
		return ((int)frame[ch] - 128) * 256.0f;
	int16_t s;
	std::memcpy(&s, frame + 2 * ch, 2);
	return (float)s;
}

// Mixes up to `frames` output frames from `pos` (linear interpolation between source frames);
// returns the output frames written and leaves `pos` past the last frame read. Stops at the end
// of the data unless it loops. Positions run in 32.32 fixed point inside the block. Masked:
// the frames of `d` that are locked for writing are read as silence.
template <int Bits, int Ch, bool Masked>
unsigned MixRun(const DsData &d, DWORD n, bool loop, double &pos, double step, float gl, float gr, float *acc,
                unsigned frames)
{
	const uint8_t *data = d.bytes.data();
	const double one = 4294967296.0;
	const uint64_t end = (uint64_t)n << 32, safe = (uint64_t)(n - 1) << 32;
	const uint64_t st = (uint64_t)(step * one + 0.5);
	uint64_t fp = (uint64_t)(pos * one);
	const int ba = Ch * Bits / 8;
	unsigned i = 0;
	while (i < frames) {
		if (fp >= end) {
			if (!loop)
				break;
			fp %= end;
		}
		// While the next source frame lies inside the data, no frame needs a check.
		unsigned run = 1;
		if (fp < safe && st > 0)
			run = (unsigned)std::min<uint64_t>((safe - fp + st - 1) / st, frames - i);
		for (unsigned k = 0; k < run; k++, i++) {
			const DWORD i0 = (DWORD)(fp >> 32);
			DWORD i1 = i0 + 1;
			if (i1 >= n)
				i1 = loop ? 0 : i0;
			const float t = (float)(uint32_t)fp * (1.0f / 4294967296.0f);
			const uint8_t *f0 = data + (size_t)i0 * ba, *f1 = data + (size_t)i1 * ba;
			const bool z0 = Masked && d.FrameLocked(i0), z1 = Masked && d.FrameLocked(i1);
			const float l0 = z0 ? 0.0f : ReadSample<Bits>(f0, 0);
			const float l = l0 + ((z1 ? 0.0f : ReadSample<Bits>(f1, 0)) - l0) * t;
			float r = l;
			if (Ch == 2) {
				const float r0 = z0 ? 0.0f : ReadSample<Bits>(f0, 1);
				r = r0 + ((z1 ? 0.0f : ReadSample<Bits>(f1, 1)) - r0) * t;
			}
			acc[2 * i] += l * gl;
			acc[2 * i + 1] += r * gr;
			fp += st;
		}
	}
	pos = (double)fp / one;
	return i;
}

void DsBuffer::MixInto(float *acc, unsigned frames, int outRate)
{
	if (!m_playing || m_frames == 0)
		return;
	float gl = 1.0f, gr = 1.0f;
	double freqScale = 1.0;
	if (m_flags & DSBCAPS_CTRL3D)
		Gains3D(gl, gr, freqScale);
	const float gv = m_volume <= DSBVOLUME_MIN ? 0.0f : DbGain((float)m_volume);
	gl *= gv * (m_pan > 0 ? DbGain((float)-m_pan) : 1.0f);
	gr *= gv * (m_pan < 0 ? DbGain((float)m_pan) : 1.0f);
	const double step = (double)m_freq * freqScale / (double)outRate;
	const double n = (double)m_frames;
	double pos = m_pos;
	m_playFrame = (DWORD)pos;
	// The mix loop for this buffer's sample size and channels, and whether part of it is locked.
	using MixFn = unsigned (*)(const DsData &, DWORD, bool, double &, double, float, float, float *, unsigned);
	static const MixFn kRuns[8] = {MixRun<8, 1, false>, MixRun<8, 2, false>, MixRun<16, 1, false>,
	                               MixRun<16, 2, false>, MixRun<8, 1, true>,  MixRun<8, 2, true>,
	                               MixRun<16, 1, true>,  MixRun<16, 2, true>};
	const int kind = (m_fmt.wBitsPerSample == 16 ? 2 : 0) + (m_fmt.nChannels == 2 ? 1 : 0) + (m_data->locked ? 4 : 0);
	kRuns[kind](*m_data, m_frames, m_looping, pos, step, gl, gr, acc, frames);
	if (pos >= n) {
		// The data ended within or with the block: a one-shot stops here, not at the next block.
		if (m_looping) {
			pos = std::fmod(pos, n);
		} else {
			m_playing = false;
			pos = 0.0;
		}
	}
	m_pos = pos;
	if (!m_playing)
		m_playFrame = (DWORD)pos;
	m_writeFrame = (DWORD)std::ceil(pos);
	if (m_writeFrame >= m_frames)
		m_writeFrame = 0;
}

void DsCore::Mix(int16_t *out, unsigned frames)
{
	std::lock_guard<std::mutex> g(lock);
	scratch.assign((size_t)frames * 2, 0.0f);
	const int rate = (int)mixFormat.nSamplesPerSec;
	for (DsBuffer *b : buffers)
		b->MixInto(scratch.data(), frames, rate);
	auto clamp16 = [](float v) -> int16_t {
		const float r = std::nearbyint(v);
		return (int16_t)(r > 32767.0f ? 32767 : r < -32768.0f ? -32768 : (int)r);
	};
	if (mixFormat.nChannels == 1) {
		for (unsigned i = 0; i < frames; i++)
			out[i] = clamp16(0.5f * (scratch[2 * i] + scratch[2 * i + 1]));
	} else {
		for (unsigned i = 0; i < 2 * frames; i++)
			out[i] = clamp16(scratch[i]);
	}
}

HRESULT DsCore::OpenOutput(const WAVEFORMATEX &f)
{
	CloseOutput();
	mixFormat = f;
	output = DS_ManualOutputInUse() ? DS_CreateManualOutput()
	                                : DS_CreateSdlOutput(hasDeviceName ? deviceName.c_str() : nullptr);
	outputOpen = output->Open((int)f.nSamplesPerSec, f.nChannels, &DsCore::MixCallback, this);
	return outputOpen ? DS_OK : DSERR_NODRIVER;
}

} // namespace ds_local
