// ds_device.cpp: the DirectSound device object, the primary buffer with the listener, device
// creation and enumeration (platform layer, DirectSound; see ds_local.h).
#include "platform/dsound/ds_local.h"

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

using namespace ds_local;

// ---- primary buffer and listener ------------------------------------------------------------

class DsListener : public IDirectSound3DListener
{
  public:
	// Plain pointers are enough: the listener is a member of the DsPrimary it points to, and that
	// object holds a shared reference to the core.
	DsListener(IDirectSoundBuffer *owner, DsCore *core) : m_owner(owner), m_core(core) {}
	HRESULT QueryInterface(REFIID riid, void **ppv) override { return m_owner->QueryInterface(riid, ppv); }
	ULONG AddRef() override { return m_owner->AddRef(); }
	ULONG Release() override { return m_owner->Release(); }
	HRESULT GetAllParameters(DS3DLISTENER *p) override
	{
		if (!p || p->dwSize != sizeof(DS3DLISTENER))
			return DSERR_INVALIDPARAM;
		// Returns the values in force; deferred changes appear only after CommitDeferredSettings.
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
		// The length of the cross product is |f| |t| sin(angle), so comparing it with 1e-6 |f| |t|
		// tests the angle whatever the lengths. Front (0,0,1) with top (0,2,0) gives 2 and passes;
		// with top (0,0,5) it gives 0 and fails. A zero top also fails here, as 0 <= 0.
		// ValidListener checks the vectors only for finite values.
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
		// One lock spans the listener and all buffers, so the mixing thread sees the deferred
		// changes together and never half of them.
		std::lock_guard<std::mutex> g(m_core->lock);
		if (m_core->listenerHasPending) {
			m_core->listener = m_core->listenerPending;
			m_core->listenerHasPending = false;
		}
		// Commit runs with the core lock already held and must not take it again, since std::mutex
		// is not recursive.
		for (DsBuffer *b : m_core->buffers)
			b->Commit();
		return DS_OK;
	}

  private:
	// Works like Ds3DBuffer::Change, but the live and pending sets are in the core, so all
	// listeners of one device share them.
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
		// Applies only this field to the live set; other deferred values keep waiting for the
		// commit.
		if (apply == DS3D_IMMEDIATE)
			f(m_core->listener);
		return DS_OK;
	}

	IDirectSoundBuffer *m_owner;
	DsCore *m_core;
};

// Holds no samples. What it controls, the listener and the mix format, lives in the core, so
// several primary buffers of one device act on the same state.
class DsPrimary : public DsBufferUnknown
{
  public:
	// m_listener is built from m_core.get(), so m_core must stay declared before it. The parameter
	// core is already moved from by then.
	DsPrimary(std::shared_ptr<DsCore> core, DWORD flags)
	    : m_core(std::move(core)), m_flags(flags), m_listener(this, m_core.get())
	{
		// Without this flag the listener interface is not registered for QueryInterface.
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
		// SetFormat may be replacing the format on another thread.
		std::lock_guard<std::mutex> g(m_core->lock);
		return CopyFormat(m_core->mixFormat, fmt, sizeAllocated, sizeWritten);
	}
	HRESULT GetVolume(LONG *v) override { return v ? (*v = 0, DS_OK) : DSERR_INVALIDPARAM; }
	HRESULT GetPan(LONG *p) override { return p ? (*p = 0, DS_OK) : DSERR_INVALIDPARAM; }
	HRESULT GetFrequency(DWORD *) override { return DSERR_CONTROLUNAVAIL; }
	HRESULT GetStatus(DWORD *s) override
	{
		// Fixed answer: Play and Stop succeed without changing any state.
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
		// Only 16-bit output is taken, while secondary buffers may also be 8-bit. Stereo needs a
		// block of 2 * 2 = 4 bytes.
		if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2 ||
		    f->wBitsPerSample != 16 || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
		    f->nSamplesPerSec > DSBFREQUENCY_MAX || f->nBlockAlign != f->nChannels * 2)
			return DSERR_BADFORMAT;
		WAVEFORMATEX fmt = *f;
		fmt.cbSize = 0;
		// Computed here, not taken from the caller: 44100 Hz stereo gives 44100 * 4 = 176400.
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
	// Buffers hold their own references to the core, which can therefore outlive the device, so
	// the output must be closed explicitly.
	~DsDevice() override { m_core->CloseOutput(); }
	HRESULT QueryInterface(REFIID, void **ppv) override
	{
		if (ppv)
			*ppv = nullptr;
		return E_NOINTERFACE;
	}
	// *out is null on every failure after the first check, so a caller never keeps an old pointer.
	HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc, IDirectSoundBuffer **out, void *outer) override
	{
		if (!out)
			return DSERR_INVALIDPARAM;
		*out = nullptr;
		if (outer)
			return E_NOINTERFACE;
		if (!desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != 36 && desc->dwSize != 20))
			return DSERR_INVALIDPARAM;
		// 0 means SetCooperativeLevel has not succeeded yet; it must come before the first buffer,
		// primary or secondary.
		if (!m_level)
			return DSERR_UNINITIALIZED;
		const DWORD flags = desc->dwFlags;
		// The caller may give neither size nor format for a primary buffer; its format is set
		// later through SetFormat.
		if (flags & DSBCAPS_PRIMARYBUFFER) {
			if (desc->dwBufferBytes != 0 || desc->lpwfxFormat ||
			    (flags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLFX | DSBCAPS_CTRLPOSITIONNOTIFY)))
				return DSERR_INVALIDPARAM;
			*out = new DsPrimary(m_core, flags);
			return DS_OK;
		}
		const WAVEFORMATEX *f = desc->lpwfxFormat;
		// The block must match the format exactly: 16-bit stereo is 2 * 16 / 8 = 4 bytes, 8-bit
		// mono is 1.
		if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2 ||
		    (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
		    f->nSamplesPerSec > DSBFREQUENCY_MAX || f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8)
			return DSERR_BADFORMAT;
		// The last test makes sure that at least one whole frame fits.
		if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
		    desc->dwBufferBytes < f->nBlockAlign)
			return DSERR_INVALIDPARAM;
		// May become DS_NO_VIRTUALIZATION, which is a success code: the buffer is created all the
		// same, so callers must not compare with DS_OK alone.
		HRESULT ok = DS_OK;
		if (flags & DSBCAPS_CTRL3D) {
			// As DirectSound: 3D control needs a mono buffer and excludes pan control.
			if (f->nChannels != 1 || (flags & DSBCAPS_CTRLPAN))
				return DSERR_INVALIDPARAM;
			// The 20-byte form of the description ends before the algorithm GUID, so that field
			// must not be read there.
			const GUID &alg = desc->dwSize >= 36 ? desc->guid3DAlgorithm : DS3DALG_DEFAULT;
			if (alg == DS3DALG_HRTF_FULL || alg == DS3DALG_HRTF_LIGHT)
				ok = DS_NO_VIRTUALIZATION; // mixed by the same software panner
			else if (alg != DS3DALG_DEFAULT && alg != DS3DALG_NO_VIRTUALIZATION)
				return DSERR_INVALIDPARAM;
		}
		auto data = std::make_shared<DsData>();
		try {
			// Fills with silence. 8-bit PCM is unsigned with its middle at 0x80; zeros would be
			// full negative deflection.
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
		// The cast gives null for a null pointer and for a primary buffer, so both are refused.
		// Comparing cores refuses buffers of another device.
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
		// Used only as proof that a level was set; the window is ignored and the levels do not
		// differ in effect here.
		m_level = level;
		return DS_OK;
	}

	void SetDeviceName(const char *name)
	{
		// Keeps "no name given", the default output, apart from a device whose name is empty.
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
	// Two hashes run over the same bytes: h1 fills Data1 to Data3 and h2 fills Data4.
	// DirectSoundCreate finds a device by hashing the names again, so a change here makes every
	// GUID saved by a caller useless. Devices with equal names get equal GUIDs.
	uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull;
	for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
		h1 = (h1 ^ *p) * 1099511628211ull;
		h2 = (h2 ^ *p) * 0x100000001B3ull + 0x2545F4914F6CDD1Dull;
	}
	GUID g;
	g.Data1 = (uint32_t)h1;
	g.Data2 = (uint16_t)(h1 >> 32);
	// The top four bits become 4, the GUID version: 0xABCD turns into 0x4BCD.
	g.Data3 = (uint16_t)((h1 >> 48) & 0x0FFF) | 0x4000;
	for (int i = 0; i < 8; i++)
		g.Data4[i] = (uint8_t)(h2 >> (8 * i));
	return g;
}

void Utf8ToUtf16(const char *s, char16_t *out, size_t cap)
{
	size_t n = 0;
	const unsigned char *p = (const unsigned char *)s;
	// Leaves room for a surrogate pair and the terminator, so a pair is never split. cap must be
	// at least 1, as the terminator is always written.
	while (*p && n + 2 < cap) {
		uint32_t c = *p++;
		int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
		c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
		// Stops at the first byte that is not a continuation, so a sequence cut short by the end
		// of the string does not run past it. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
		for (; extra > 0 && (*p & 0xC0) == 0x80; extra--)
			c = (c << 6) | (*p++ & 0x3F);
		// Above the 16-bit range a surrogate pair is needed: U+1F600 leaves 0xF600, which gives
		// D83D DE00.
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
	// A null pointer and GUID_NULL_DS both select the default output, and name stays null.
	if (device && *device != GUID_NULL_DS) {
		// With manual output in use no SDL device is searched, so a GUID of a named device gives
		// DSERR_NODRIVER.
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
	// The default driver comes first and has a null GUID, which DirectSoundCreate accepts as the
	// default. A callback that returns false ends the listing, and that still counts as success.
	if (!cb(nullptr, u"Primary Sound Driver", u"", ctx))
		return DS_OK;
	const int n = DS_ManualOutputInUse() ? 0 : DS_SdlOutputCount();
	for (int i = 0; i < n; i++) {
		const char *s = DS_SdlOutputName(i);
		if (!s)
			continue;
		// The GUID and description live only for this round, so the callback must copy what it
		// wants to keep.
		GUID g = GuidFromName(s);
		char16_t desc[256];
		Utf8ToUtf16(s, desc, 256);
		if (!cb(&g, desc, u"sdl", ctx))
			break;
	}
	return DS_OK;
}
