// ds_local.h: what the files of the DirectSound layer share (platform layer, private): the
// mixer's core state, the PCM that duplicates share, reference counting, and the secondary
// buffer with its 3D interface. Everything here runs under DsCore::lock unless it says otherwise.
//   ds_buffer.cpp  the 3D buffer interface and the checks of 3D values
//   ds_mixer.cpp   mixing: 3D gains, resampling, the sum into the output block
//   ds_device.cpp  the primary buffer, the listener, the device object and enumeration
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsound/ds_output.h"
#include "platform/dsound/dsound.h"

namespace ds_local {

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
//
// The bytes are written by the application's thread between Lock and Unlock and read by the
// output thread while mixing, so Lock and Unlock both take the core lock: the mixer's reads
// before a Lock come before the writes, and the writes come before every mix after the Unlock.
// While a region is locked the mixer reads it as silence instead of the bytes being written
// (a writer that falls behind the play cursor is heard as a gap, never as a data race). The
// most recent Lock is the one recorded: a Lock made while another is outstanding takes its place.
struct DsData
{
	std::vector<uint8_t> bytes;
	// Under the core lock: the frames handed out by the last Lock and not yet unlocked, as up to
	// two ranges [begin, end) (the second when the lock wrapped); none when `locked` is false.
	bool locked = false;
	DWORD lockOffset = 0; // the byte the last Lock's first region starts at
	DWORD lockBegin[2] = {0, 0}, lockEnd[2] = {0, 0};

	bool FrameLocked(DWORD f) const
	{
		return (f >= lockBegin[0] && f < lockEnd[0]) || (f >= lockBegin[1] && f < lockEnd[1]);
	}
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
HRESULT CopyFormat(const WAVEFORMATEX &src, WAVEFORMATEX *fmt, DWORD sizeAllocated, DWORD *sizeWritten);
// Whether 3D buffer and listener values are ones DirectSound accepts.
bool ValidBuffer3D(const DS3DBUFFER &p);
bool ValidListener(const DS3DLISTENER &p);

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
		std::lock_guard<std::mutex> g(m_core->lock);
		if (flags & DSBLOCK_FROMWRITECURSOR)
			offset = m_writeFrame * m_fmt.nBlockAlign;
		if (flags & DSBLOCK_ENTIREBUFFER) {
			bytes = m_size;
			if (!(flags & DSBLOCK_FROMWRITECURSOR))
				offset = 0;
		}
		if (bytes == 0 || bytes > m_size || offset >= m_size)
			return DSERR_INVALIDPARAM;
		uint8_t *base = m_data->bytes.data();
		const DWORD first = std::min(bytes, m_size - offset);
		const DWORD second = p2 && first < bytes ? bytes - first : 0;
		*p1 = base + offset;
		*n1 = first;
		if (p2)
			*p2 = second ? base : nullptr;
		if (n2)
			*n2 = second;
		// Whole frames that any locked byte touches.
		const DWORD ba = m_fmt.nBlockAlign;
		DsData &d = *m_data;
		d.locked = true;
		d.lockOffset = offset;
		d.lockBegin[0] = offset / ba;
		d.lockEnd[0] = (offset + first + ba - 1) / ba;
		d.lockBegin[1] = 0;
		d.lockEnd[1] = (second + ba - 1) / ba;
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
	// Ends the last Lock (given the pointer it handed out): from now on the mixer hears what was
	// written. A pointer that is not the last Lock's leaves the lock in place.
	HRESULT Unlock(void *p1, DWORD, void *, DWORD) override
	{
		std::lock_guard<std::mutex> g(m_core->lock);
		DsData &d = *m_data;
		if (!d.locked || p1 != d.bytes.data() + d.lockOffset)
			return DSERR_INVALIDPARAM;
		d.locked = false;
		return DS_OK;
	}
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

} // namespace ds_local
