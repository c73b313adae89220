// ds_mixer.cpp: DirectSound over our own mixer (platform layer, see dsound.h).
// Buffers hold real memory; mixing alone moves their cursors. Each device object has one lock:
// the output thread mixes under it, every method takes it. 3D buffers and the listener follow
// DirectSound's distance model, cones, sides and doppler; deferred values wait for the commit.
#include "platform/dsound/dsound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsound/ds_output.h"

const GUID GUID_NULL_DS = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DS3DALG_NO_VIRTUALIZATION = {
    0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_FULL = {0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_LIGHT = {
    0xC2413342, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID IID_IDirectSoundBuffer = {
    0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSound3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSound3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

namespace {

const float kSpeedOfSound = 343.3f; // metres per second

struct Vec
{
	float x, y, z;
};
inline Vec V(const D3DVECTOR &v)
{
	return {v.x, v.y, v.z};
}
inline Vec Sub(Vec a, Vec b)
{
	return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float Dot(Vec a, Vec b)
{
	return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec Cross(Vec a, Vec b)
{
	return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Len(Vec a)
{
	return std::sqrt(Dot(a, a));
}
inline Vec Scale(Vec a, float s)
{
	return {a.x * s, a.y * s, a.z * s};
}
inline Vec Norm(Vec a)
{
	const float l = Len(a);
	return l > 1e-12f ? Scale(a, 1.0f / l) : Vec{0, 0, 0};
}
inline bool Finite(float f)
{
	return std::isfinite(f);
}
inline bool FiniteV(float x, float y, float z)
{
	return Finite(x) && Finite(y) && Finite(z);
}

// Hundredths of a decibel to a linear gain.
inline float DbGain(float hundredths)
{
	return std::pow(10.0f, hundredths / 2000.0f);
}

class DsBuffer;
class DsPrimary;

// What a device object and all its buffers share; the mixer's state.
struct DsCore
{
	std::mutex lock;
	std::vector<DsBuffer *> buffers; // secondary buffers alive
	WAVEFORMATEX mixFormat = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
	DsOutput *output = nullptr;
	bool outputOpen = false;
	std::string deviceName;
	bool hasDeviceName = false;
	DS3DLISTENER listener{};
	DS3DLISTENER listenerPending{};
	bool listenerHasPending = false;
	std::vector<float> scratch;

	DsCore()
	{
		listener.dwSize = sizeof(DS3DLISTENER);
		listener.vOrientFront = {0, 0, 1};
		listener.vOrientTop = {0, 1, 0};
		listener.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
		listener.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
		listener.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
		listenerPending = listener;
	}
	void Mix(int16_t *out, unsigned frames);
	static void MixCallback(void *ctx, int16_t *out, unsigned frames) { ((DsCore *)ctx)->Mix(out, frames); }
	void CloseOutput()
	{
		if (output) {
			output->Close();
			delete output;
			output = nullptr;
		}
		outputOpen = false;
	}
	HRESULT OpenOutput(const WAVEFORMATEX &f);
};

// The PCM of a buffer, shared by its duplicates.
struct DsData
{
	std::vector<uint8_t> bytes;
};

// The reference count every object of the layer has; deletes the object at zero. Atomic: the
// last release may come from any thread.
template <class I> class DsRefCounted : public I
{
  public:
	ULONG AddRef() override { return ++m_refs; }
	ULONG Release() override
	{
		const ULONG n = --m_refs;
		if (n == 0)
			delete this;
		return n;
	}

  private:
	std::atomic<ULONG> m_refs{1};
};

// A buffer answers its own interface and, when made with 3D control, one tear-off sharing its
// count: the 3D buffer of a secondary buffer, the listener of the primary buffer.
class DsBufferUnknown : public DsRefCounted<IDirectSoundBuffer>
{
  public:
	HRESULT QueryInterface(REFIID riid, void **ppv) override
	{
		if (!ppv)
			return E_POINTER;
		*ppv = nullptr;
		if (riid == IID_IDirectSoundBuffer) {
			AddRef();
			*ppv = static_cast<IDirectSoundBuffer *>(this);
			return S_OK;
		}
		if (m_tear && riid == *m_tearIid) {
			AddRef();
			*ppv = m_tear;
			return S_OK;
		}
		return E_NOINTERFACE;
	}

  protected:
	void SetTearOff(const GUID &iid, void *tear)
	{
		m_tearIid = &iid;
		m_tear = tear;
	}

  private:
	const GUID *m_tearIid = nullptr;
	void *m_tear = nullptr;
};

// GetFormat of both kinds of buffer.
HRESULT CopyFormat(const WAVEFORMATEX &src, WAVEFORMATEX *fmt, DWORD sizeAllocated, DWORD *sizeWritten)
{
	if (!fmt) {
		if (!sizeWritten)
			return DSERR_INVALIDPARAM;
		*sizeWritten = sizeof(WAVEFORMATEX);
		return DS_OK;
	}
	if (sizeAllocated < sizeof(WAVEFORMATEX) - 2)
		return DSERR_INVALIDPARAM;
	const DWORD n = std::min<DWORD>(sizeAllocated, sizeof(WAVEFORMATEX));
	std::memcpy(fmt, &src, n);
	if (sizeWritten)
		*sizeWritten = n;
	return DS_OK;
}

bool ValidBuffer3D(const DS3DBUFFER &p)
{
	return FiniteV(p.vPosition.x, p.vPosition.y, p.vPosition.z) &&
	       FiniteV(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z) &&
	       FiniteV(p.vConeOrientation.x, p.vConeOrientation.y, p.vConeOrientation.z) &&
	       p.dwInsideConeAngle <= 360 && p.dwOutsideConeAngle <= 360 &&
	       p.lConeOutsideVolume >= DSBVOLUME_MIN && p.lConeOutsideVolume <= DSBVOLUME_MAX &&
	       Finite(p.flMinDistance) && p.flMinDistance > 0.0f && Finite(p.flMaxDistance) &&
	       p.flMaxDistance > 0.0f && p.dwMode <= DS3DMODE_DISABLE;
}

bool ValidListener(const DS3DLISTENER &p)
{
	return FiniteV(p.vPosition.x, p.vPosition.y, p.vPosition.z) &&
	       FiniteV(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z) &&
	       FiniteV(p.vOrientFront.x, p.vOrientFront.y, p.vOrientFront.z) &&
	       FiniteV(p.vOrientTop.x, p.vOrientTop.y, p.vOrientTop.z) && Finite(p.flDistanceFactor) &&
	       p.flDistanceFactor > 0.0f && Finite(p.flRolloffFactor) &&
	       p.flRolloffFactor >= DS3D_MINROLLOFFFACTOR && p.flRolloffFactor <= DS3D_MAXROLLOFFFACTOR &&
	       Finite(p.flDopplerFactor) && p.flDopplerFactor >= DS3D_MINDOPPLERFACTOR &&
	       p.flDopplerFactor <= DS3D_MAXDOPPLERFACTOR;
}

// The 3D interface of a secondary buffer; shares its buffer's reference count.
class Ds3DBuffer : public IDirectSound3DBuffer
{
  public:
	explicit Ds3DBuffer(DsBuffer *owner) : m_owner(owner) {}
	HRESULT QueryInterface(REFIID riid, void **ppv) override;
	ULONG AddRef() override;
	ULONG Release() override;
	HRESULT GetAllParameters(DS3DBUFFER *p) override;
	HRESULT GetConeAngles(DWORD *inside, DWORD *outside) override;
	HRESULT GetConeOrientation(D3DVECTOR *v) override;
	HRESULT GetConeOutsideVolume(LONG *vol) override;
	HRESULT GetMaxDistance(float *d) override;
	HRESULT GetMinDistance(float *d) override;
	HRESULT GetMode(DWORD *mode) override;
	HRESULT GetPosition(D3DVECTOR *v) override;
	HRESULT GetVelocity(D3DVECTOR *v) override;
	HRESULT SetAllParameters(const DS3DBUFFER *p, DWORD apply) override;
	HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
	HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) override;
	HRESULT SetConeOutsideVolume(LONG vol, DWORD apply) override;
	HRESULT SetMaxDistance(float d, DWORD apply) override;
	HRESULT SetMinDistance(float d, DWORD apply) override;
	HRESULT SetMode(DWORD mode, DWORD apply) override;
	HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
	HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;

  private:
	template <class F> HRESULT Change(DWORD apply, F f);
	DsBuffer *m_owner;
};

class DsBuffer : public DsBufferUnknown
{
  public:
	DsBuffer(std::shared_ptr<DsCore> core, DWORD flags, const WAVEFORMATEX &fmt, std::shared_ptr<DsData> data)
	    : m_core(std::move(core)), m_flags(flags), m_fmt(fmt), m_data(std::move(data)), m_3d(this)
	{
		m_fmt.cbSize = 0;
		m_size = (DWORD)m_data->bytes.size();
		m_frames = m_size / m_fmt.nBlockAlign;
		m_freq = m_fmt.nSamplesPerSec;
		m_params.dwSize = sizeof(DS3DBUFFER);
		m_params.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
		m_params.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
		m_params.vConeOrientation = {0, 0, 1};
		m_params.flMinDistance = DS3D_DEFAULTMINDISTANCE;
		m_params.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
		m_pending = m_params;
		if (m_flags & DSBCAPS_CTRL3D)
			SetTearOff(IID_IDirectSound3DBuffer, static_cast<IDirectSound3DBuffer *>(&m_3d));
		std::lock_guard<std::mutex> g(m_core->lock);
		m_core->buffers.push_back(this);
	}
	~DsBuffer() override
	{
		std::lock_guard<std::mutex> g(m_core->lock);
		auto &v = m_core->buffers;
		v.erase(std::remove(v.begin(), v.end(), this), v.end());
	}

	HRESULT GetCaps(DSBCAPS *caps) override
	{
		if (!caps || caps->dwSize != sizeof(DSBCAPS))
			return DSERR_INVALIDPARAM;
		caps->dwFlags = m_flags | DSBCAPS_LOCSOFTWARE;
		caps->dwBufferBytes = m_size;
		caps->dwUnlockTransferRate = 0;
		caps->dwPlayCpuOverhead = 0;
		return DS_OK;
	}
	HRESULT GetCurrentPosition(DWORD *play, DWORD *write) override
	{
		std::lock_guard<std::mutex> g(m_core->lock);
		if (play)
			*play = m_playFrame * m_fmt.nBlockAlign;
		if (write)
			*write = m_writeFrame * m_fmt.nBlockAlign;
		return DS_OK;
	}
	HRESULT GetFormat(WAVEFORMATEX *fmt, DWORD sizeAllocated, DWORD *sizeWritten) override
	{
		return CopyFormat(m_fmt, fmt, sizeAllocated, sizeWritten);
	}
	HRESULT GetVolume(LONG *volume) override
	{
		if (!volume)
			return DSERR_INVALIDPARAM;
		if (!(m_flags & DSBCAPS_CTRLVOLUME))
			return DSERR_CONTROLUNAVAIL;
		std::lock_guard<std::mutex> g(m_core->lock);
		*volume = m_volume;
		return DS_OK;
	}
	HRESULT GetPan(LONG *pan) override
	{
		if (!pan)
			return DSERR_INVALIDPARAM;
		if (!(m_flags & DSBCAPS_CTRLPAN))
			return DSERR_CONTROLUNAVAIL;
		std::lock_guard<std::mutex> g(m_core->lock);
		*pan = m_pan;
		return DS_OK;
	}
	HRESULT GetFrequency(DWORD *freq) override
	{
		if (!freq)
			return DSERR_INVALIDPARAM;
		if (!(m_flags & DSBCAPS_CTRLFREQUENCY))
			return DSERR_CONTROLUNAVAIL;
		std::lock_guard<std::mutex> g(m_core->lock);
		*freq = m_freq;
		return DS_OK;
	}
	HRESULT GetStatus(DWORD *status) override
	{
		if (!status)
			return DSERR_INVALIDPARAM;
		std::lock_guard<std::mutex> g(m_core->lock);
		*status = (m_playing ? DSBSTATUS_PLAYING : 0) | (m_playing && m_looping ? DSBSTATUS_LOOPING : 0);
		return DS_OK;
	}
	HRESULT Lock(DWORD offset, DWORD bytes, void **p1, DWORD *n1, void **p2, DWORD *n2, DWORD flags) override
	{
		if (!p1 || !n1)
			return DSERR_INVALIDPARAM;
		{
			std::lock_guard<std::mutex> g(m_core->lock);
			if (flags & DSBLOCK_FROMWRITECURSOR)
				offset = m_writeFrame * m_fmt.nBlockAlign;
		}
		if (flags & DSBLOCK_ENTIREBUFFER) {
			bytes = m_size;
			if (!(flags & DSBLOCK_FROMWRITECURSOR))
				offset = 0;
		}
		if (bytes == 0 || bytes > m_size || offset >= m_size)
			return DSERR_INVALIDPARAM;
		uint8_t *base = m_data->bytes.data();
		const DWORD first = std::min(bytes, m_size - offset);
		*p1 = base + offset;
		*n1 = first;
		if (p2)
			*p2 = first < bytes ? base : nullptr;
		if (n2)
			*n2 = first < bytes ? bytes - first : 0;
		return DS_OK;
	}
	HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override
	{
		if (reserved != 0)
			return DSERR_INVALIDPARAM;
		std::lock_guard<std::mutex> g(m_core->lock);
		m_playing = true;
		m_looping = (flags & DSBPLAY_LOOPING) != 0;
		return DS_OK;
	}
	HRESULT SetCurrentPosition(DWORD pos) override
	{
		if (pos >= m_size && !(pos == 0 && m_size == 0))
			return DSERR_INVALIDPARAM;
		std::lock_guard<std::mutex> g(m_core->lock);
		m_pos = pos / m_fmt.nBlockAlign;
		m_playFrame = m_writeFrame = (DWORD)m_pos;
		return DS_OK;
	}
	HRESULT SetFormat(const WAVEFORMATEX *) override { return DSERR_INVALIDCALL; }
	HRESULT SetVolume(LONG volume) override
	{
		if (!(m_flags & DSBCAPS_CTRLVOLUME))
			return DSERR_CONTROLUNAVAIL;
		if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
			return DSERR_INVALIDPARAM;
		std::lock_guard<std::mutex> g(m_core->lock);
		m_volume = volume;
		return DS_OK;
	}
	HRESULT SetPan(LONG pan) override
	{
		if (!(m_flags & DSBCAPS_CTRLPAN))
			return DSERR_CONTROLUNAVAIL;
		if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
			return DSERR_INVALIDPARAM;
		std::lock_guard<std::mutex> g(m_core->lock);
		m_pan = pan;
		return DS_OK;
	}
	HRESULT SetFrequency(DWORD freq) override
	{
		if (!(m_flags & DSBCAPS_CTRLFREQUENCY))
			return DSERR_CONTROLUNAVAIL;
		if (freq != DSBFREQUENCY_ORIGINAL && (freq < DSBFREQUENCY_MIN || freq > DSBFREQUENCY_MAX))
			return DSERR_INVALIDPARAM;
		std::lock_guard<std::mutex> g(m_core->lock);
		m_freq = freq == DSBFREQUENCY_ORIGINAL ? m_fmt.nSamplesPerSec : freq;
		return DS_OK;
	}
	HRESULT Stop() override
	{
		std::lock_guard<std::mutex> g(m_core->lock);
		m_playing = false;
		return DS_OK;
	}
	HRESULT Unlock(void *, DWORD, void *, DWORD) override { return DS_OK; }
	// GAP: our buffers live in process memory and are never lost.
	HRESULT Restore() override { return DS_OK; }

	// A new buffer with the same data, controls, volume, pan and frequency, its own cursors.
	DsBuffer *Duplicate()
	{
		DsBuffer *d = new DsBuffer(m_core, m_flags, m_fmt, m_data);
		std::lock_guard<std::mutex> g(m_core->lock);
		d->m_volume = m_volume;
		d->m_pan = m_pan;
		d->m_freq = m_freq;
		return d;
	}
	const std::shared_ptr<DsCore> &Core() const { return m_core; }
	DWORD Flags() const { return m_flags; }

	// Mixer side, called under the core lock.
	void MixInto(float *acc, unsigned frames, int outRate);
	void Commit()
	{
		if (m_hasPending) {
			m_params = m_pending;
			m_hasPending = false;
		}
	}

  private:
	friend class Ds3DBuffer;
	void Gains3D(float &gl, float &gr, double &freqScale) const;

	std::shared_ptr<DsCore> m_core;
	DWORD m_flags;
	WAVEFORMATEX m_fmt;
	std::shared_ptr<DsData> m_data;
	DWORD m_size = 0, m_frames = 0;
	Ds3DBuffer m_3d;

	// Under the core lock.
	bool m_playing = false, m_looping = false;
	double m_pos = 0.0;                      // frames, fractional while resampling
	DWORD m_playFrame = 0, m_writeFrame = 0; // cursors, in frames
	LONG m_volume = 0, m_pan = 0;
	DWORD m_freq = 0;
	DS3DBUFFER m_params{}, m_pending{};
	bool m_hasPending = false;
};

// ---- 3D buffer ------------------------------------------------------------------------------

ULONG Ds3DBuffer::AddRef()
{
	return m_owner->AddRef();
}
ULONG Ds3DBuffer::Release()
{
	return m_owner->Release();
}
HRESULT Ds3DBuffer::QueryInterface(REFIID riid, void **ppv)
{
	return m_owner->QueryInterface(riid, ppv);
}

template <class F> HRESULT Ds3DBuffer::Change(DWORD apply, F f)
{
	if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED)
		return DSERR_INVALIDPARAM;
	std::lock_guard<std::mutex> g(m_owner->m_core->lock);
	DsBuffer &b = *m_owner;
	if (!b.m_hasPending)
		b.m_pending = b.m_params;
	DS3DBUFFER next = b.m_pending;
	f(next);
	if (!ValidBuffer3D(next))
		return DSERR_INVALIDPARAM;
	b.m_pending = next;
	if (apply == DS3D_IMMEDIATE) {
		// Only this value takes effect now; other deferred values still wait for the commit.
		f(b.m_params);
		b.m_hasPending = true;
	} else {
		b.m_hasPending = true;
	}
	return DS_OK;
}

#define DS3D_GET(expr)                                                                                       \
	std::lock_guard<std::mutex> g(m_owner->m_core->lock);                                                    \
	const DS3DBUFFER &p = m_owner->m_params;                                                                 \
	expr;                                                                                                    \
	return DS_OK

HRESULT Ds3DBuffer::GetAllParameters(DS3DBUFFER *out)
{
	if (!out || out->dwSize != sizeof(DS3DBUFFER))
		return DSERR_INVALIDPARAM;
	DS3D_GET(*out = p);
}
HRESULT Ds3DBuffer::GetConeAngles(DWORD *in, DWORD *out)
{
	DS3D_GET(if (in) *in = p.dwInsideConeAngle; if (out) *out = p.dwOutsideConeAngle);
}
HRESULT Ds3DBuffer::GetConeOrientation(D3DVECTOR *v)
{
	if (!v)
		return DSERR_INVALIDPARAM;
	DS3D_GET(*v = p.vConeOrientation);
}
HRESULT Ds3DBuffer::GetConeOutsideVolume(LONG *v)
{
	if (!v)
		return DSERR_INVALIDPARAM;
	DS3D_GET(*v = p.lConeOutsideVolume);
}
HRESULT Ds3DBuffer::GetMaxDistance(float *d)
{
	if (!d)
		return DSERR_INVALIDPARAM;
	DS3D_GET(*d = p.flMaxDistance);
}
HRESULT Ds3DBuffer::GetMinDistance(float *d)
{
	if (!d)
		return DSERR_INVALIDPARAM;
	DS3D_GET(*d = p.flMinDistance);
}
HRESULT Ds3DBuffer::GetMode(DWORD *m)
{
	if (!m)
		return DSERR_INVALIDPARAM;
	DS3D_GET(*m = p.dwMode);
}
HRESULT Ds3DBuffer::GetPosition(D3DVECTOR *v)
{
	if (!v)
		return DSERR_INVALIDPARAM;
	DS3D_GET(*v = p.vPosition);
}
HRESULT Ds3DBuffer::GetVelocity(D3DVECTOR *v)
{
	if (!v)
		return DSERR_INVALIDPARAM;
	DS3D_GET(*v = p.vVelocity);
}
#undef DS3D_GET

HRESULT Ds3DBuffer::SetAllParameters(const DS3DBUFFER *in, DWORD apply)
{
	if (!in || in->dwSize != sizeof(DS3DBUFFER))
		return DSERR_INVALIDPARAM;
	const DS3DBUFFER v = *in;
	return Change(apply, [&](DS3DBUFFER &p) { p = v; });
}
HRESULT Ds3DBuffer::SetConeAngles(DWORD inside, DWORD outside, DWORD apply)
{
	return Change(apply, [&](DS3DBUFFER &p) {
		p.dwInsideConeAngle = inside;
		p.dwOutsideConeAngle = outside;
	});
}
HRESULT Ds3DBuffer::SetConeOrientation(float x, float y, float z, DWORD apply)
{
	return Change(apply, [&](DS3DBUFFER &p) { p.vConeOrientation = {x, y, z}; });
}
HRESULT Ds3DBuffer::SetConeOutsideVolume(LONG vol, DWORD apply)
{
	return Change(apply, [&](DS3DBUFFER &p) { p.lConeOutsideVolume = vol; });
}
HRESULT Ds3DBuffer::SetMaxDistance(float d, DWORD apply)
{
	return Change(apply, [&](DS3DBUFFER &p) { p.flMaxDistance = d; });
}
HRESULT Ds3DBuffer::SetMinDistance(float d, DWORD apply)
{
	return Change(apply, [&](DS3DBUFFER &p) { p.flMinDistance = d; });
}
HRESULT Ds3DBuffer::SetMode(DWORD mode, DWORD apply)
{
	return Change(apply, [&](DS3DBUFFER &p) { p.dwMode = mode; });
}
HRESULT Ds3DBuffer::SetPosition(float x, float y, float z, DWORD apply)
{
	return Change(apply, [&](DS3DBUFFER &p) { p.vPosition = {x, y, z}; });
}
HRESULT Ds3DBuffer::SetVelocity(float x, float y, float z, DWORD apply)
{
	return Change(apply, [&](DS3DBUFFER &p) { p.vVelocity = {x, y, z}; });
}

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
// of the data unless it loops. Positions run in 32.32 fixed point inside the block.
template <int Bits, int Ch>
unsigned MixRun(const uint8_t *data, DWORD n, bool loop, double &pos, double step, float gl, float gr,
                float *acc, unsigned frames)
{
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
			const float l0 = ReadSample<Bits>(f0, 0);
			const float l = l0 + (ReadSample<Bits>(f1, 0) - l0) * t;
			float r = l;
			if (Ch == 2) {
				const float r0 = ReadSample<Bits>(f0, 1);
				r = r0 + (ReadSample<Bits>(f1, 1) - r0) * t;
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
	const uint8_t *data = m_data->bytes.data();
	const double n = (double)m_frames;
	double pos = m_pos;
	m_playFrame = (DWORD)pos;
	const int kind = (m_fmt.wBitsPerSample == 16 ? 2 : 0) + (m_fmt.nChannels == 2 ? 1 : 0);
	unsigned done;
	switch (kind) {
	case 0:
		done = MixRun<8, 1>(data, m_frames, m_looping, pos, step, gl, gr, acc, frames);
		break;
	case 1:
		done = MixRun<8, 2>(data, m_frames, m_looping, pos, step, gl, gr, acc, frames);
		break;
	case 2:
		done = MixRun<16, 1>(data, m_frames, m_looping, pos, step, gl, gr, acc, frames);
		break;
	default:
		done = MixRun<16, 2>(data, m_frames, m_looping, pos, step, gl, gr, acc, frames);
		break;
	}
	(void)done;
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

// ---- primary buffer and listener ------------------------------------------------------------

class DsListener : public IDirectSound3DListener
{
  public:
	DsListener(IDirectSoundBuffer *owner, DsCore *core) : m_owner(owner), m_core(core) {}
	HRESULT QueryInterface(REFIID riid, void **ppv) override { return m_owner->QueryInterface(riid, ppv); }
	ULONG AddRef() override { return m_owner->AddRef(); }
	ULONG Release() override { return m_owner->Release(); }
	HRESULT GetAllParameters(DS3DLISTENER *p) override
	{
		if (!p || p->dwSize != sizeof(DS3DLISTENER))
			return DSERR_INVALIDPARAM;
		std::lock_guard<std::mutex> g(m_core->lock);
		*p = m_core->listener;
		return DS_OK;
	}
	HRESULT SetAllParameters(const DS3DLISTENER *in, DWORD apply) override
	{
		if (!in || in->dwSize != sizeof(DS3DLISTENER))
			return DSERR_INVALIDPARAM;
		const DS3DLISTENER v = *in;
		return Change(apply, [&](DS3DLISTENER &p) { p = v; });
	}
	HRESULT SetPosition(float x, float y, float z, DWORD apply) override
	{
		return Change(apply, [&](DS3DLISTENER &p) { p.vPosition = {x, y, z}; });
	}
	HRESULT SetVelocity(float x, float y, float z, DWORD apply) override
	{
		return Change(apply, [&](DS3DLISTENER &p) { p.vVelocity = {x, y, z}; });
	}
	HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override
	{
		// Front and top must be usable as a frame: non-zero and not parallel.
		const Vec f = {fx, fy, fz}, t = {tx, ty, tz};
		if (!FiniteV(fx, fy, fz) || !FiniteV(tx, ty, tz) || Len(Cross(f, t)) <= 1e-6f * Len(f) * Len(t) ||
		    Len(f) == 0.0f)
			return DSERR_INVALIDPARAM;
		return Change(apply, [&](DS3DLISTENER &p) {
			p.vOrientFront = {fx, fy, fz};
			p.vOrientTop = {tx, ty, tz};
		});
	}
	HRESULT SetDistanceFactor(float f, DWORD apply) override
	{
		return Change(apply, [&](DS3DLISTENER &p) { p.flDistanceFactor = f; });
	}
	HRESULT SetRolloffFactor(float f, DWORD apply) override
	{
		return Change(apply, [&](DS3DLISTENER &p) { p.flRolloffFactor = f; });
	}
	HRESULT SetDopplerFactor(float f, DWORD apply) override
	{
		return Change(apply, [&](DS3DLISTENER &p) { p.flDopplerFactor = f; });
	}
	HRESULT CommitDeferredSettings() override
	{
		std::lock_guard<std::mutex> g(m_core->lock);
		if (m_core->listenerHasPending) {
			m_core->listener = m_core->listenerPending;
			m_core->listenerHasPending = false;
		}
		for (DsBuffer *b : m_core->buffers)
			b->Commit();
		return DS_OK;
	}

  private:
	template <class F> HRESULT Change(DWORD apply, F f)
	{
		if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED)
			return DSERR_INVALIDPARAM;
		std::lock_guard<std::mutex> g(m_core->lock);
		if (!m_core->listenerHasPending)
			m_core->listenerPending = m_core->listener;
		DS3DLISTENER next = m_core->listenerPending;
		f(next);
		if (!ValidListener(next))
			return DSERR_INVALIDPARAM;
		m_core->listenerPending = next;
		m_core->listenerHasPending = true;
		if (apply == DS3D_IMMEDIATE)
			f(m_core->listener);
		return DS_OK;
	}

	IDirectSoundBuffer *m_owner;
	DsCore *m_core;
};

class DsPrimary : public DsBufferUnknown
{
  public:
	DsPrimary(std::shared_ptr<DsCore> core, DWORD flags)
	    : m_core(std::move(core)), m_flags(flags), m_listener(this, m_core.get())
	{
		if (m_flags & DSBCAPS_CTRL3D)
			SetTearOff(IID_IDirectSound3DListener, static_cast<IDirectSound3DListener *>(&m_listener));
	}
	HRESULT GetCaps(DSBCAPS *caps) override
	{
		if (!caps || caps->dwSize != sizeof(DSBCAPS))
			return DSERR_INVALIDPARAM;
		caps->dwFlags = m_flags;
		caps->dwBufferBytes = 0;
		return DS_OK;
	}
	HRESULT GetCurrentPosition(DWORD *play, DWORD *write) override
	{
		if (play)
			*play = 0;
		if (write)
			*write = 0;
		return DS_OK;
	}
	HRESULT GetFormat(WAVEFORMATEX *fmt, DWORD sizeAllocated, DWORD *sizeWritten) override
	{
		std::lock_guard<std::mutex> g(m_core->lock);
		return CopyFormat(m_core->mixFormat, fmt, sizeAllocated, sizeWritten);
	}
	HRESULT GetVolume(LONG *v) override { return v ? (*v = 0, DS_OK) : DSERR_INVALIDPARAM; }
	HRESULT GetPan(LONG *p) override { return p ? (*p = 0, DS_OK) : DSERR_INVALIDPARAM; }
	HRESULT GetFrequency(DWORD *) override { return DSERR_CONTROLUNAVAIL; }
	HRESULT GetStatus(DWORD *s) override
	{
		return s ? (*s = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING, DS_OK) : DSERR_INVALIDPARAM;
	}
	// GAP: the primary buffer cannot be written directly (no DSSCL_WRITEPRIMARY).
	HRESULT Lock(DWORD, DWORD, void **, DWORD *, void **, DWORD *, DWORD) override
	{
		return DSERR_PRIOLEVELNEEDED;
	}
	HRESULT Play(DWORD reserved, DWORD, DWORD flags) override
	{
		return reserved == 0 && (flags & DSBPLAY_LOOPING) ? DS_OK : DSERR_INVALIDPARAM;
	}
	HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
	HRESULT SetFormat(const WAVEFORMATEX *f) override
	{
		if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2 ||
		    f->wBitsPerSample != 16 || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
		    f->nSamplesPerSec > DSBFREQUENCY_MAX || f->nBlockAlign != f->nChannels * 2)
			return DSERR_BADFORMAT;
		WAVEFORMATEX fmt = *f;
		fmt.cbSize = 0;
		fmt.nAvgBytesPerSec = fmt.nSamplesPerSec * fmt.nBlockAlign;
		// Opened outside the lock: the output's thread mixes under it.
		std::unique_lock<std::mutex> g(m_core->lock);
		m_core->mixFormat = fmt;
		g.unlock();
		return m_core->OpenOutput(fmt);
	}
	HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
	HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
	HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
	HRESULT Stop() override { return DS_OK; }
	HRESULT Unlock(void *, DWORD, void *, DWORD) override { return DSERR_INVALIDCALL; }
	HRESULT Restore() override { return DS_OK; }

  private:
	std::shared_ptr<DsCore> m_core;
	DWORD m_flags;
	DsListener m_listener;
};

// ---- device object --------------------------------------------------------------------------

class DsDevice : public DsRefCounted<IDirectSound>
{
  public:
	DsDevice() : m_core(std::make_shared<DsCore>()) {}
	~DsDevice() override { m_core->CloseOutput(); }
	HRESULT QueryInterface(REFIID, void **ppv) override
	{
		if (ppv)
			*ppv = nullptr;
		return E_NOINTERFACE;
	}
	HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc, IDirectSoundBuffer **out, void *outer) override
	{
		if (!out)
			return DSERR_INVALIDPARAM;
		*out = nullptr;
		if (outer)
			return E_NOINTERFACE;
		if (!desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != 36 && desc->dwSize != 20))
			return DSERR_INVALIDPARAM;
		if (!m_level)
			return DSERR_UNINITIALIZED;
		const DWORD flags = desc->dwFlags;
		if (flags & DSBCAPS_PRIMARYBUFFER) {
			if (desc->dwBufferBytes != 0 || desc->lpwfxFormat ||
			    (flags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLFX | DSBCAPS_CTRLPOSITIONNOTIFY)))
				return DSERR_INVALIDPARAM;
			*out = new DsPrimary(m_core, flags);
			return DS_OK;
		}
		const WAVEFORMATEX *f = desc->lpwfxFormat;
		if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2 ||
		    (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
		    f->nSamplesPerSec > DSBFREQUENCY_MAX || f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8)
			return DSERR_BADFORMAT;
		if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
		    desc->dwBufferBytes < f->nBlockAlign)
			return DSERR_INVALIDPARAM;
		HRESULT ok = DS_OK;
		if (flags & DSBCAPS_CTRL3D) {
			// As DirectSound: 3D control needs a mono buffer and excludes pan control.
			if (f->nChannels != 1 || (flags & DSBCAPS_CTRLPAN))
				return DSERR_INVALIDPARAM;
			const GUID &alg = desc->dwSize >= 36 ? desc->guid3DAlgorithm : DS3DALG_DEFAULT;
			if (alg == DS3DALG_HRTF_FULL || alg == DS3DALG_HRTF_LIGHT)
				ok = DS_NO_VIRTUALIZATION; // mixed by the same software panner
			else if (alg != DS3DALG_DEFAULT && alg != DS3DALG_NO_VIRTUALIZATION)
				return DSERR_INVALIDPARAM;
		}
		auto data = std::make_shared<DsData>();
		try {
			data->bytes.assign(desc->dwBufferBytes, f->wBitsPerSample == 8 ? 0x80 : 0);
		} catch (const std::bad_alloc &) {
			return DSERR_OUTOFMEMORY;
		}
		*out = new DsBuffer(m_core, flags, *f, std::move(data));
		return ok;
	}
	HRESULT GetCaps(DSCAPS *caps) override
	{
		if (!caps || caps->dwSize != sizeof(DSCAPS))
			return DSERR_INVALIDPARAM;
		std::memset(caps, 0, sizeof *caps);
		caps->dwSize = sizeof(DSCAPS);
		caps->dwFlags =
		    0x00000400 | 0x00000800 | 0x00000004 | 0x00000008; // emulated, continuous rates, mono, stereo
		caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
		caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
		caps->dwPrimaryBuffers = 1;
		return DS_OK;
	}
	HRESULT DuplicateSoundBuffer(IDirectSoundBuffer *src, IDirectSoundBuffer **out) override
	{
		if (!out)
			return DSERR_INVALIDPARAM;
		*out = nullptr;
		DsBuffer *b = dynamic_cast<DsBuffer *>(src);
		if (!b || b->Core() != m_core)
			return DSERR_INVALIDPARAM;
		if (b->Flags() & DSBCAPS_CTRLFX)
			return DSERR_INVALIDCALL;
		*out = b->Duplicate();
		return DS_OK;
	}
	HRESULT SetCooperativeLevel(HWND, DWORD level) override
	{
		if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
			return DSERR_INVALIDPARAM;
		m_level = level;
		return DS_OK;
	}

	void SetDeviceName(const char *name)
	{
		m_core->hasDeviceName = name != nullptr;
		m_core->deviceName = name ? name : "";
	}

  private:
	std::shared_ptr<DsCore> m_core;
	DWORD m_level = 0;
};

// A stable GUID for an output device from its name (FNV-1a over the name, spread).
GUID GuidFromName(const char *name)
{
	uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull;
	for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
		h1 = (h1 ^ *p) * 1099511628211ull;
		h2 = (h2 ^ *p) * 0x100000001B3ull + 0x2545F4914F6CDD1Dull;
	}
	GUID g;
	g.Data1 = (uint32_t)h1;
	g.Data2 = (uint16_t)(h1 >> 32);
	g.Data3 = (uint16_t)((h1 >> 48) & 0x0FFF) | 0x4000;
	for (int i = 0; i < 8; i++)
		g.Data4[i] = (uint8_t)(h2 >> (8 * i));
	return g;
}

void Utf8ToUtf16(const char *s, char16_t *out, size_t cap)
{
	size_t n = 0;
	const unsigned char *p = (const unsigned char *)s;
	while (*p && n + 2 < cap) {
		uint32_t c = *p++;
		int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
		c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
		for (; extra > 0 && (*p & 0xC0) == 0x80; extra--)
			c = (c << 6) | (*p++ & 0x3F);
		if (c >= 0x10000) {
			c -= 0x10000;
			out[n++] = (char16_t)(0xD800 + (c >> 10));
			out[n++] = (char16_t)(0xDC00 + (c & 0x3FF));
		} else {
			out[n++] = (char16_t)c;
		}
	}
	out[n] = 0;
}

} // namespace

HRESULT DirectSoundCreate(const GUID *device, IDirectSound **out, void *outer)
{
	if (!out)
		return DSERR_INVALIDPARAM;
	*out = nullptr;
	if (outer)
		return E_NOINTERFACE;
	const char *name = nullptr;
	if (device && *device != GUID_NULL_DS) {
		const int n = DS_ManualOutputInUse() ? 0 : DS_SdlOutputCount();
		for (int i = 0; i < n && !name; i++) {
			const char *s = DS_SdlOutputName(i);
			if (s && GuidFromName(s) == *device)
				name = s;
		}
		if (!name)
			return DSERR_NODRIVER;
	}
	DsDevice *d = new DsDevice();
	d->SetDeviceName(name);
	*out = d;
	return DS_OK;
}

HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW cb, void *ctx)
{
	if (!cb)
		return DSERR_INVALIDPARAM;
	if (!cb(nullptr, u"Primary Sound Driver", u"", ctx))
		return DS_OK;
	const int n = DS_ManualOutputInUse() ? 0 : DS_SdlOutputCount();
	for (int i = 0; i < n; i++) {
		const char *s = DS_SdlOutputName(i);
		if (!s)
			continue;
		GUID g = GuidFromName(s);
		char16_t desc[256];
		Utf8ToUtf16(s, desc, 256);
		if (!cb(&g, desc, u"sdl", ctx))
			break;
	}
	return DS_OK;
}
