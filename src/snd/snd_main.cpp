// snd_main.cpp: the sound engine's volumes, slots and buffers, listener and statistics (see
// snd_main.h).
#include "snd/snd_main.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "snd/snd_dsound.h"
#include "snd/snd_notes.h"
#include "snd/snd_stream.h"
#include "sys/dbg_console.h"

// Converts linear volumes and pans to DirectSound units, and plays, stops, adjusts and reports on
// the buffers held in the sample slots. A slot index is checked against SND_SLOTS and a null sound
// before its buffers are touched, so an empty slot is refused quietly. A note's level runs from
// the master through its group factor in NoteVolume, and the result reaches a buffer through
// PlayBuffer or ApplyNoteToBuffer. 3D and listener changes carry the flag from Apply(); in
// deferred mode they wait until Render commits them, so Render has to follow the setters.
SND_CDirectSound g_snd;
CSoundFactory *g_sndFactory = nullptr;

SND_CDirectSound::SND_CDirectSound()
{
	// Slots must start with null pointers: LoadSample calls ReleaseSample on a free slot before
	// its first use, and that deletes and frees whatever the slot points to.
	std::memset(m_slots, 0, sizeof m_slots);
	// A factor of 1 leaves the master unchanged, so a group that was never set plays at full
	// level.
	for (float &f : m_groupFactor)
		f = 1.0f;
	std::memset(m_deviceGuid, 0, sizeof m_deviceGuid);
	std::memset(m_deviceDesc, 0, sizeof m_deviceDesc);
}

// ---- volumes --------------------------------------------------------------------------------

LONG SND_VolumeToDS(float v)
{
	// Zero, negative and NaN volumes are silence; the curve is clamped to DirectSound's range
	// so that no value is refused by the buffer and a note never keeps a stale level.
	if (!(v > 0.0f))
		return DSBVOLUME_MIN;
	// This equals 1000 * ln(v): 0.5 gives -693, and anything below about 0.000045 falls under
	// -10000 and becomes silence.
	const float r = -1000.0f * std::log(1.0f / v);
	if (!(r > (float)DSBVOLUME_MIN))
		return DSBVOLUME_MIN;
	if (r >= 0.0f)
		return DSBVOLUME_MAX;
	return (LONG)r;
}

// The side away from the pan is attenuated by the volume curve of what remains: 0.5 gives
// -SND_VolumeToDS(0.5) = 693, and 1 or more gives 10000. Negative pans mirror the positive result,
// so -0.5 gives -693.
LONG SND_PanToDS(float p)
{
	if (std::isnan(p))
		return DSBPAN_CENTER;
	if (p < 0.0f)
		return -SND_PanToDS(-p);
	const LONG r = -SND_VolumeToDS(1.0f - p);
	return r > DSBPAN_RIGHT ? DSBPAN_RIGHT : r;
}

int SND_StatsMem(float seconds)
{
	// The product is taken in double and compared before the cast, since converting an
	// out-of-range or NaN value to int is undefined. 2 seconds give 361000; the int limit is
	// reached near 11897 seconds.
	const double m = (double)seconds * 180500.0;
	if (!(m > 0.0))
		return 0;
	return m >= 2147483647.0 ? 2147483647 : (int)m;
}

// Only the masters are stored; buffers already playing keep their level until a volume from
// NoteVolume is sent to them again.
void SND_CDirectSound::SetGlobalVolume(float fx, float music)
{
	// A logarithmic fader: 1 gives about 0.004, 50 gives 1 - log10(5.5) = 0.26, and 100 gives
	// exactly 1. NaN and values below 1 are silence.
	auto curve = [](float v) {
		if (std::isnan(v) || v < 1.0f)
			return 0.0f;
		// Without this clamp the logarithm's argument would turn negative above about 111 and the
		// master would become NaN.
		if (v > 100.0f)
			v = 100.0f; // beyond 100 the curve has nothing more to give
		const float m = 1.0f - std::log10((100.0f - v * 90.0f / 100.0f) / 10.0f);
		return m > 1.0f ? 1.0f : m;
	};
	m_fxMaster = curve(fx);
	m_musicMaster = curve(music);
	S_ConsolePrintf("SND: Volume fx:%f \tmus:%f\n", m_fxMaster, m_musicMaster);
}

LONG SND_CDirectSound::NoteVolume(float volume, uint32_t groupMask, bool music) const
{
	float base = music ? m_musicMaster : m_fxMaster;
	// The lowest set bit picks the group, so mask 0x0C uses factor 2 and ignores factor 3. A zero
	// mask must skip this, because __builtin_ctz(0) is undefined; the master then applies alone.
	if (groupMask)
		base = m_groupFactor[__builtin_ctz(groupMask)] * base;
	return SND_VolumeToDS(base * volume);
}

unsigned SND_CDirectSound::GetActiveVolId() const
{
	// Returns 0 both for an empty mask and for group 0, so the result cannot tell them apart.
	return m_activeGroupMask ? (unsigned)__builtin_ctz(m_activeGroupMask) : 0;
}

// ---- slots and buffers ----------------------------------------------------------------------

int SND_CDirectSound::FindSample(const char *name) const
{
	if (!name)
		return -1;
	// Names match without regard to case. LoadSample takes a hit as a reload of that slot, so two
	// names that differ only in case share one sample.
	for (int i = 0; i < SND_SLOTS; i++)
		if (m_slots[i].used && strcasecmp(m_slots[i].name, name) == 0)
			return i;
	return -1;
}

// The slot is not reserved: LoadSample sets `used` only after a successful load, so a second call
// before that returns the same index.
int SND_CDirectSound::FindFreeSlot() const
{
	for (int i = 0; i < SND_SLOTS; i++)
		if (!m_slots[i].used)
			return i;
	return -1;
}

HRESULT SND_CDirectSound::PlayBuffer(unsigned slot, const SND_note_params_s &p, DWORD start)
{
	// The refusal value 1 passes SUCCEEDED(), so a caller that needs to know whether the sound
	// started must compare with S_OK.
	if (slot >= SND_SLOTS || !m_slots[slot].sound)
		return 1;
	const SND_sample_s &s = m_slots[slot];
	// 3D play needs both buffers made with 3D control and a note that asks for it; otherwise the
	// note plays with its 2D pan. The parameters are copied because the size and the mirrored x
	// must not alter the caller's note.
	if (s.is3D && p.is3D) {
		DS3DBUFFER b = p.p3d;
		b.dwSize = sizeof b;
		if (m_reverseStereo)
			b.vPosition.x = -b.vPosition.x;
		return s.sound->Play3D(&b, 0, p.flags, p.frequency, p.dsVolume, start);
	}
	return s.sound->Play(0, p.flags, p.dsVolume, p.frequency, p.dsPan, start);
}

bool SND_CDirectSound::StopBuffer(unsigned slot, unsigned buffer)
{
	if (slot >= SND_SLOTS || !m_slots[slot].sound)
		return false;
	IDirectSoundBuffer *b = m_slots[slot].sound->GetBufferAt(buffer);
	if (!b)
		return false;
	// Stop leaves the play cursor where it was, so the position is reset for the next play to
	// begin at the start. A streamed sample also needs its feeder stopped and rewound, or the ring
	// would restart with data from the middle of the file.
	b->Stop();
	b->SetCurrentPosition(0);
	if (m_slots[slot].streamed && m_slots[slot].stream) {
		m_slots[slot].stream->Stop();
		m_slots[slot].stream->Rewind();
	}
	return true;
}

DWORD SND_CDirectSound::PauseBuffer(unsigned slot, unsigned buffer)
{
	if (slot >= SND_SLOTS || !m_slots[slot].sound)
		return 0;
	IDirectSoundBuffer *b = m_slots[slot].sound->GetBufferAt(buffer);
	if (!b)
		return 0;
	// Stopping first keeps the cursor from moving on after it is read. For a streamed sample the
	// result is an offset in the ring, not in the file; the feeder is stopped without a rewind, so
	// its place is kept. 0 is also the answer when there is no such buffer.
	b->Stop();
	DWORD play = 0;
	b->GetCurrentPosition(&play, nullptr);
	if (m_slots[slot].streamed && m_slots[slot].stream)
		m_slots[slot].stream->Stop();
	return play;
}

bool SND_CDirectSound::IsBufferPlaying(unsigned slot, unsigned buffer) const
{
	if (slot >= SND_SLOTS || !m_slots[slot].sound)
		return false;
	IDirectSoundBuffer *b = m_slots[slot].sound->GetBufferAt(buffer);
	DWORD st = 0;
	// A buffer whose status cannot be read counts as not playing.
	return b && SUCCEEDED(b->GetStatus(&st)) && (st & DSBSTATUS_PLAYING);
}

void SND_CDirectSound::StopSample(unsigned slot)
{
	if (slot >= SND_SLOTS || !m_slots[slot].sound)
		return;
	CSound *s = m_slots[slot].sound;
	// When no buffer is playing nothing is rewound, so positions left by PauseBuffer survive.
	if (s->IsAnyPlaying()) {
		s->StopAll();
		s->RewindAll();
	}
}

void SND_CDirectSound::StopAllSamples()
{
	for (unsigned i = 0; i < SND_SLOTS; i++)
		StopSample(i);
}

// Mask bits 1, 2 and 4 select volume, pan and frequency; the higher bits select 3D parameters.
// Each of the first three is cleared once handled, even if the buffer lacks that control, so that
// the switch below sees 3D bits alone. DirectSound refuses a setter whose control was not
// requested at creation, hence the flag tests.
void SND_CDirectSound::ApplyNoteToBuffer(unsigned slot, unsigned buffer, uint32_t mask, const DS3DBUFFER &p3d,
                                   LONG dsVolume, DWORD freq, LONG dsPan)
{
	if (slot >= SND_SLOTS || !m_slots[slot].sound)
		return;
	CSound *s = m_slots[slot].sound;
	IDirectSoundBuffer *b = s->GetBufferAt(buffer);
	if (!b)
		return;
	const DWORD flags = s->GetCreationFlags();
	if (mask & 1) {
		if (flags & DSBCAPS_CTRLVOLUME)
			b->SetVolume(dsVolume);
		mask &= ~1u;
	}
	if (mask & 2) {
		if (flags & DSBCAPS_CTRLPAN)
			b->SetPan(dsPan);
		mask &= ~2u;
	}
	if (mask & 4) {
		if (flags & DSBCAPS_CTRLFREQUENCY)
			b->SetFrequency(freq);
		mask &= ~4u;
	}
	if (!mask || !(flags & DSBCAPS_CTRL3D))
		return;
	IDirectSound3DBuffer *b3 = nullptr;
	if (FAILED(b->QueryInterface(IID_IDirectSound3DBuffer, (void **)&b3)))
		return;
	const DWORD ap = Apply();
	const float px = m_reverseStereo ? -p3d.vPosition.x : p3d.vPosition.x;
	// One remaining bit calls one setter; any combination sends the whole record. Mask 0x11 sets
	// the volume and then only the position, while 0x31 leaves 0x30 and goes to the default case,
	// so p3d must then be valid in every field.
	switch (mask) {
	case 0x10:
		b3->SetPosition(px, p3d.vPosition.y, p3d.vPosition.z, ap);
		break;
	case 0x20:
		b3->SetVelocity(p3d.vVelocity.x, p3d.vVelocity.y, p3d.vVelocity.z, ap);
		break;
	// DirectSound sets both cone angles in one call, so either bit sends both.
	case 0x40:
	case 0x80:
		b3->SetConeAngles(p3d.dwInsideConeAngle, p3d.dwOutsideConeAngle, ap);
		break;
	case 0x100:
		b3->SetConeOrientation(p3d.vConeOrientation.x, p3d.vConeOrientation.y, p3d.vConeOrientation.z, ap);
		break;
	case 0x200:
		b3->SetConeOutsideVolume(p3d.lConeOutsideVolume, ap);
		break;
	case 0x400:
		b3->SetMinDistance(p3d.flMinDistance, ap);
		break;
	case 0x800:
		b3->SetMaxDistance(p3d.flMaxDistance, ap);
		break;
	case 0x1000:
		b3->SetMode(p3d.dwMode, ap);
		break;
	default: {
		DS3DBUFFER all = p3d;
		all.dwSize = sizeof all;
		all.vPosition.x = px;
		b3->SetAllParameters(&all, ap);
	}
	}
	// Balances the reference that QueryInterface added.
	b3->Release();
}

DSBCAPS SND_CDirectSound::GetBufferCaps(unsigned slot, unsigned buffer) const
{
	// An empty slot or unknown buffer yields zeroed caps with only dwSize set. DirectSound
	// requires dwSize to be filled in before GetCaps.
	DSBCAPS caps = {};
	caps.dwSize = sizeof caps;
	if (slot < SND_SLOTS && m_slots[slot].sound)
		if (IDirectSoundBuffer *b = m_slots[slot].sound->GetBufferAt(buffer))
			b->GetCaps(&caps);
	return caps;
}

// ---- listener -------------------------------------------------------------------------------

void SND_CDirectSound::SetListenerPosition(const D3DVECTOR &v)
{
	// Without a listener this and the other setters do nothing, and the value is not remembered.
	if (m_listener)
		m_listener->SetPosition(v.x, v.y, v.z, Apply());
}
void SND_CDirectSound::SetListenerVelocity(const D3DVECTOR &v)
{
	if (m_listener)
		m_listener->SetVelocity(v.x, v.y, v.z, Apply());
}
void SND_CDirectSound::SetListenerOrientation(const D3DVECTOR &f, const D3DVECTOR &t)
{
	if (m_listener)
		m_listener->SetOrientation(f.x, f.y, f.z, t.x, t.y, t.z, Apply());
}
void SND_CDirectSound::SetListenerDistanceFactor(float f)
{
	if (m_listener)
		m_listener->SetDistanceFactor(f, Apply());
}
void SND_CDirectSound::SetListenerRolloffFactor(float f)
{
	if (m_listener)
		m_listener->SetRolloffFactor(f, Apply());
}
void SND_CDirectSound::SetListenerDopplerFactor(float f)
{
	if (m_listener)
		m_listener->SetDopplerFactor(f, Apply());
}
void SND_CDirectSound::SetListenerAll(DS3DLISTENER &rec)
{
	// The size is written into the caller's record, which is why it is not const.
	rec.dwSize = sizeof rec;
	if (m_listener)
		m_listener->SetAllParameters(&rec, Apply());
}

void SND_CDirectSound::ApplyListener(uint32_t mask, DS3DLISTENER &rec)
{
	// Cases match a single bit exactly. A combination such as 3, and also 0, sends the full
	// record, so fields outside the mask must hold current values too.
	switch (mask) {
	case 1:
		SetListenerPosition(rec.vPosition);
		break;
	case 2:
		SetListenerVelocity(rec.vVelocity);
		break;
	case 4:
		SetListenerOrientation(rec.vOrientFront, rec.vOrientTop);
		break;
	case 16:
		SetListenerDistanceFactor(rec.flDistanceFactor);
		break;
	case 32:
		SetListenerRolloffFactor(rec.flRolloffFactor);
		break;
	case 64:
		SetListenerDopplerFactor(rec.flDopplerFactor);
		break;
	default:
		SetListenerAll(rec);
	}
}

void SND_CDirectSound::Render()
{
	if (!m_deferred || !m_listener)
		return;
	// One commit on the listener applies the pending settings of the 3D buffers as well as its
	// own.
	if (FAILED(m_listener->CommitDeferredSettings())) {
		S_ConsolePrintfE("l:%d f:%s file:%s \n", 424, "SND_CDirectSound::Render", "snd_main");
		S_ConsolePrintfE("CommitDeferredSettings(): [%s:%d]\n", "snd_main", 424);
	}
}

// ---- statistics -----------------------------------------------------------------------------

namespace {

// The attribute lets the compiler check the arguments against the format; it sits on a separate
// declaration because GCC does not accept it there on a definition.
void AppendF(std::string &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void AppendF(std::string &s, const char *fmt, ...)
{
	char line[2024];
	va_list ap;
	va_start(ap, fmt);
	// Text beyond 2023 characters is cut off, not overrun.
	vsnprintf(line, sizeof line, fmt, ap);
	va_end(ap);
	s += line;
}

} // namespace

// The returned pointer is into a member string and holds only until the next call.
const char *SND_CDirectSound::StatsHdw()
{
	m_statsHdw.clear();
	for (int i = 0; i < SND_SLOTS; i++) {
		const SND_sample_s &s = m_slots[i];
		if (!s.used || !s.sound)
			continue;
		AppendF(m_statsHdw, "Sound:%3d %s\n", i, s.name);
		for (DWORD k = 0; k < s.sound->GetBufferCount(); k++) {
			IDirectSoundBuffer *b = s.sound->GetBufferAt(k);
			if (!b)
				continue;
			DWORD play = 0, write = 0, freq = 0, st = 0;
			LONG pan = 0, vol = 0;
			b->GetCurrentPosition(&play, &write);
			b->GetFrequency(&freq);
			// A buffer created without pan control refuses GetPan and is shown with pan 0.
			if (FAILED(b->GetPan(&pan)))
				pan = 0;
			b->GetStatus(&st);
			b->GetVolume(&vol);
			AppendF(m_statsHdw, "HDW INFO[%d-%d]: posRead:%d posWr:%d freq:%d pan:%d status:0x%x vol:%d\n", i,
			        (int)k, (int)play, (int)write, (int)freq, (int)pan, (unsigned)st, (int)vol);
			IDirectSound3DBuffer *b3 = nullptr;
			// The query fails for buffers without 3D control, which leaves their 3D lines out.
			if (SUCCEEDED(b->QueryInterface(IID_IDirectSound3DBuffer, (void **)&b3))) {
				DS3DBUFFER p = {};
				p.dwSize = sizeof p;
				b3->GetAllParameters(&p);
				AppendF(
				    m_statsHdw,
				    "...... vPosition[%f;%f;%f]\n...... flMinDistance:%f\n...... flMaxDistance:%f\n...... "
				    "vVelocity[%f;%f;%f]\n...... dwInsideConeAngle:%d\n...... dwOutsideConeAngle:%d\n...... "
				    "vConeOrientation[%f;%f;%f]\n...... lConeOutsideVolume:%d\n...... "
				    "dwMode(Virtualization):%d\n",
				    p.vPosition.x, p.vPosition.y, p.vPosition.z, p.flMinDistance, p.flMaxDistance,
				    p.vVelocity.x, p.vVelocity.y, p.vVelocity.z, (int)p.dwInsideConeAngle,
				    (int)p.dwOutsideConeAngle, p.vConeOrientation.x, p.vConeOrientation.y,
				    p.vConeOrientation.z, (int)p.lConeOutsideVolume, (int)p.dwMode);
				b3->Release();
			}
		}
	}
	AppendF(m_statsHdw, "Listener \n");
	if (m_listener) {
		// This is the same record that ListenerRecord() hands out, so printing statistics
		// overwrites edits there that have not been sent to the listener.
		m_listenerRec.dwSize = sizeof m_listenerRec;
		if (SUCCEEDED(m_listener->GetAllParameters(&m_listenerRec))) {
			const DS3DLISTENER &l = m_listenerRec;
			AppendF(
			    m_statsHdw,
			    "...... vPosition[%f;%f;%f]\n...... vVelocity[%f;%f;%f]\n...... vOrientTop[%f;%f;%f]\n...... "
			    "vOrientFront[%f;%f;%f]\n...... distance:%f\n...... rolloff:%f\n...... dopler:%f\n",
			    l.vPosition.x, l.vPosition.y, l.vPosition.z, l.vVelocity.x, l.vVelocity.y, l.vVelocity.z,
			    l.vOrientTop.x, l.vOrientTop.y, l.vOrientTop.z, l.vOrientFront.x, l.vOrientFront.y,
			    l.vOrientFront.z, l.flDistanceFactor, l.flRolloffFactor, l.flDopplerFactor);
		}
	}
	return m_statsHdw.c_str();
}

const char *SND_CDirectSound::StatsTime()
{
	m_statsTime.clear();
	int used = 0;
	float total = 0.0f;
	for (int i = 0; i < SND_SLOTS; i++) {
		const SND_sample_s &s = m_slots[i];
		if (!s.used)
			continue;
		// Slots without a loaded sound are counted here but add no line and no time.
		used++;
		if (!s.sound)
			continue;
		total += s.length;
		AppendF(m_statsTime, "Snd:%3d buffers:%d mem:%8d time:%f %s\n", i, (int)s.sound->GetBufferCount(),
		        SND_StatsMem(s.length), s.length, s.name);
	}
	// The total is derived from the summed seconds, so it can differ slightly from the sum of the
	// truncated figures above. Lengths count once per slot, however many buffers it has.
	AppendF(m_statsTime, "FOUND %d SAMPLES - TOTAL MEM:%d TIME:%f\n", used, SND_StatsMem(total), total);
	return m_statsTime.c_str();
}

const char *SND_CDirectSound::BufferPosString(unsigned slot, unsigned buffer)
{
	// The fixed text means a missing sound or buffer; a loaded buffer that is stopped still
	// reports its cursors.
	if (slot >= SND_SLOTS || !m_slots[slot].sound || buffer >= m_slots[slot].sound->GetBufferCount())
		return "pos:notplay";
	DWORD play = 0, write = 0;
	if (IDirectSoundBuffer *b = m_slots[slot].sound->GetBufferAt(buffer))
		b->GetCurrentPosition(&play, &write);
	char line[64];
	snprintf(line, sizeof line, "posRead:%d posWrite:%d", (int)play, (int)write);
	// One string serves all buffers, so the text must be used or copied before the next call.
	m_posText = line;
	return m_posText.c_str();
}
