// ds_buffer.cpp: the 3D interface of secondary buffers and the checks of 3D values (platform
// layer, DirectSound; see ds_local.h).
#include "platform/dsound/ds_local.h"

namespace ds_local {

// GetFormat of both kinds of buffer.
HRESULT CopyFormat(const WAVEFORMATEX &src, WAVEFORMATEX *fmt, DWORD sizeAllocated, DWORD *sizeWritten)
{
	// Without a destination this is a size query, which needs somewhere to put the size.
	if (!fmt) {
		if (!sizeWritten)
			return DSERR_INVALIDPARAM;
		*sizeWritten = sizeof(WAVEFORMATEX);
		return DS_OK;
	}
	// Two bytes short is still accepted: that leaves out only cbSize, the last field, which plain
	// PCM does not need.
	if (sizeAllocated < sizeof(WAVEFORMATEX) - 2)
		return DSERR_INVALIDPARAM;
	const DWORD n = std::min<DWORD>(sizeAllocated, sizeof(WAVEFORMATEX));
	std::memcpy(fmt, &src, n);
	if (sizeWritten)
		*sizeWritten = n;
	return DS_OK;
}

// Judges a complete set of values, since Change hands over the merged result and not just the
// field being set. The two distances are checked one by one, so they can be set in either order.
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

// ---- 3D buffer ------------------------------------------------------------------------------

ULONG Ds3DBuffer::AddRef()
{
	// The 3D interface has no count of its own. A reference to it keeps the whole buffer alive,
	// and releasing it releases the buffer.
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

// Every setter passes through here. f is tried on a copy and the result is stored only if it is
// valid, so a rejected value changes nothing that applies. f can run twice, on the pending and the
// live set, so it must write just its own fields and give the same result each time.
template <class F> HRESULT Ds3DBuffer::Change(DWORD apply, F f)
{
	if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED)
		return DSERR_INVALIDPARAM;
	std::lock_guard<std::mutex> g(m_owner->m_core->lock);
	DsBuffer &b = *m_owner;
	// With nothing pending, m_pending may hold old values, so it starts again from the live ones.
	if (!b.m_hasPending)
		b.m_pending = b.m_params;
	DS3DBUFFER next = b.m_pending;
	f(next);
	if (!ValidBuffer3D(next))
		return DSERR_INVALIDPARAM;
	// Done for immediate changes too, so the pending set holds no outdated value for this field.
	// Example: a deferred minimum of 5, then an immediate maximum of 50, leaves both in m_pending
	// but only the maximum in m_params.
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

// Reads the live values; deferred ones do not show until they are committed. The macro takes the
// lock and returns, so argument checks go before it and nothing can follow. A comma in expr
// outside parentheses would split the macro argument.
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
	// Either pointer may be null when the caller wants only one angle.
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
	// Change may apply the value twice, so both runs use this one copy.
	const DS3DBUFFER v = *in;
	// Replaces all fields, so it also overrides values deferred earlier by the single setters.
	return Change(apply, [&](DS3DBUFFER &p) { p = v; });
}
HRESULT Ds3DBuffer::SetConeAngles(DWORD inside, DWORD outside, DWORD apply)
{
	// Both angles go in one change, so a reader holding the lock cannot see a new one beside an
	// old one.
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

} // namespace ds_local
