// snd_notes.cpp: the note table and the sound frame (see snd_notes.h).
#include "snd/snd_notes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "snd/snd_dsound.h"
#include "snd/snd_main.h"
#include "snd/snd_stream.h"

// Keeps a table of notes, each a waiting, playing or paused use of a loaded sample, and turns
// requests on them into g_snd calls once per sound frame. Play2D and Play3D fill a parameter block
// and Create stores it in a free record. Stop, pause, continue and adjust calls find a note by id
// and leave only flags or target values in it. FrameMove runs Update, which carries these out and
// starts notes whose delay is over, then passes on listener changes and renders. Alloc must come
// first, as Create returns 0 without records.
SND_CNoteTable g_sndNotes;
// Not reset by Clear or Free, so an id from before a Clear does not match the notes created soon
// after it.
uint32_t SND_NextNoteId = 1;

namespace {

// One statistics line, cut at 2024 characters.
const char *SND_sprintf(char (&buf)[2024], const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	return buf;
}

void Append(std::string &s, const char *text)
{
	s += text;
}

} // namespace

float SND_GetSampleTime(const char *name)
{
	// A null name becomes index -1 without reaching FindSample. A slot that exists but holds no
	// sound gives -1 as well.
	const int i = name ? g_snd.FindSample(name) : -1;
	const SND_sample_s *s = g_snd.Slot(i);
	return s && s->sound ? s->length : -1.0f;
}

void SND_CNoteTable::Alloc(int count)
{
	// The parentheses after new[] zero the records, so each one starts unused.
	if (!m_records && count > 0)
		m_records = new SND_note_s[count]();
	if (m_records)
		m_count = count;
}

void SND_CNoteTable::Clear()
{
	// Drops the notes at once: zeroed records count as free, but no buffer is stopped here.
	// Pending listener changes are dropped too.
	if (m_records)
		std::memset(m_records, 0, sizeof(SND_note_s) * m_count);
	m_listenerMask = 0;
}

void SND_CNoteTable::Free()
{
	// The null pointer lets a later Alloc allocate again, and the zero count makes each loop over
	// the table end at once.
	delete[] m_records;
	m_records = nullptr;
	m_count = 0;
}

// Takes the lowest unused index. With no records the count is 0, so the answer is -1, as for a
// full table.
int SND_CNoteTable::FindFree() const
{
	for (int i = 0; i < m_count; i++)
		if (!m_records[i].used)
			return i;
	return -1;
}

SND_note_s *SND_CNoteTable::FindById(uint32_t id)
{
	// Zero is what Create returns on failure, so a caller may pass that result on and simply finds
	// no note.
	if (id == 0)
		return nullptr;
	for (int i = 0; i < m_count; i++)
		if (m_records[i].used && m_records[i].id == id)
			return &m_records[i];
	return nullptr;
}

uint32_t SND_CNoteTable::Play2D(const char *name, float delay, uint32_t flags, float volume, uint32_t freq,
                                float pan)
{
	SND_note_params_s p;
	std::memset(&p, 0, sizeof p);
	p.flags = flags;
	p.volume = volume;
	p.pan = pan;
	p.frequency = freq;
	p.is3D = 0;
	// A 2D note gets the 3D defaults too, because ApplyAdjust hands p3d to the buffer call
	// whatever is3D says.
	p.p3d = g_snd.Default3DBufferParams();
	return Create(name, delay, p);
}

uint32_t SND_CNoteTable::Play3D(const char *name, float delay, uint32_t flags, float x, float y, float z,
                                float vx, float vy, float vz)
{
	SND_note_params_s p;
	std::memset(&p, 0, sizeof p);
	p.flags = flags;
	p.volume = 1.0f;
	p.pan = 0.0f;
	// Zero selects the sample's original frequency. Play3D takes no volume, pan or frequency;
	// AdjustVol and its siblings can change them later.
	p.frequency = 0;
	p.is3D = 1;
	p.p3d = g_snd.Default3DBufferParams();
	p.p3d.vPosition = {x, y, z};
	p.p3d.vVelocity = {vx, vy, vz};
	return Create(name, delay, p);
}

// Only reserves and fills a record; the sound starts in a later Update. Both lookups come before
// anything is written, so a failed call uses up neither a record nor an id.
uint32_t SND_CNoteTable::Create(const char *name, float delay, const SND_note_params_s &p)
{
	const int i = FindFree();
	if (i < 0 || !name)
		return 0;
	const int slot = g_snd.FindSample(name);
	const SND_sample_s *s = g_snd.Slot(slot);
	if (!s)
		return 0;
	SND_note_s &n = m_records[i];
	// Clears the flags, requests and adjust mask left by the record's last note.
	std::memset(&n, 0, sizeof n);
	n.used = 1;
	n.time = delay;
	n.id = SND_NextNoteId++;
	if (SND_NextNoteId == 0)
		SND_NextNoteId = 1; // 0 is never an id
	// At most 127 bytes are copied into the zeroed 128-byte field, so the name is always
	// terminated.
	std::strncpy(n.name, name, 127);
	n.length = s->length;
	n.slot = (uint32_t)slot;
	n.params = p;
	// Keeps the caller's own choice, read before the flag is forced on for streams below. Update
	// uses it to tell whether the note may end.
	n.loop = p.flags & 1;
	n.music = s->music;
	n.streamed = s->streamed;
	if (n.streamed)
		n.params.flags |= 1; // the ring always plays looped
	// The note joins the groups active at this moment, whatever mask p held. The VolId calls pick
	// notes by this mask.
	n.params.groupMask = g_snd.m_activeGroupMask;
	n.params.dsVolume = g_snd.NoteVolume(n.params.volume, n.params.groupMask, n.music);
	n.params.dsPan = SND_PanToDS(n.params.pan);
	// The sample's own distances replace those in p; AdjustMinDist and AdjustMaxDist can override
	// them afterwards.
	n.params.p3d.flMinDistance = s->minDistance;
	n.params.p3d.flMaxDistance = s->maxDistance;
	return n.id;
}

bool SND_CNoteTable::Stop(uint32_t id)
{
	// The result says only that the id was found. The buffer is stopped by the next Update, so the
	// note still exists until then.
	SND_note_s *n = FindById(id);
	if (n)
		n->stopRequest = 1;
	return n != nullptr;
}

bool SND_CNoteTable::Pause(uint32_t id)
{
	SND_note_s *n = FindById(id);
	// An already paused note is left alone, which keeps its stored pausedPos, and the call still
	// returns true.
	if (n && !n->paused)
		n->pauseRequest = 1;
	return n != nullptr;
}

bool SND_CNoteTable::Continue(uint32_t id)
{
	SND_note_s *n = FindById(id);
	// paused is set by Update, not by Pause, so a pause request still waiting for its frame does
	// not count here.
	if (n && n->paused)
		n->continueRequest = 1;
	return n != nullptr;
}

void SND_CNoteTable::StopAll()
{
	for (int i = 0; i < m_count; i++)
		if (m_records[i].used)
			m_records[i].stopRequest = 1;
}

void SND_CNoteTable::PauseAll()
{
	for (int i = 0; i < m_count; i++)
		if (m_records[i].used)
			m_records[i].pauseRequest = 1;
}

void SND_CNoteTable::ContinueAll()
{
	for (int i = 0; i < m_count; i++)
		if (m_records[i].used && m_records[i].paused)
			m_records[i].continueRequest = 1;
}

void SND_CNoteTable::StopAllVolId(unsigned group)
{
	// The remainder keeps the shift within 32 bits: group 35 gives bit 3, mask 0x8, the same as
	// group 3.
	const uint32_t bit = 1u << (group % 32);
	for (int i = 0; i < m_count; i++)
		if (m_records[i].used && (m_records[i].params.groupMask & bit))
			m_records[i].stopRequest = 1;
}

void SND_CNoteTable::PauseAllVolId(unsigned group)
{
	const uint32_t bit = 1u << (group % 32);
	for (int i = 0; i < m_count; i++)
		if (m_records[i].used && (m_records[i].params.groupMask & bit))
			m_records[i].pauseRequest = 1;
}

void SND_CNoteTable::ContinueAllVolId(unsigned group)
{
	const uint32_t bit = 1u << (group % 32);
	for (int i = 0; i < m_count; i++)
		if (m_records[i].used && m_records[i].paused && (m_records[i].params.groupMask & bit))
			m_records[i].continueRequest = 1;
}

// A note has one delay for all its pending changes, so the latest call sets it for the earlier
// ones too. A volume change with delay 2 followed by a pan change with delay 0 are both applied in
// the next Update of a playing note.
SND_note_s *SND_CNoteTable::AdjustTarget(uint32_t id, float delay, uint32_t bit)
{
	SND_note_s *n = FindById(id);
	if (n) {
		n->adjustMask |= bit;
		n->adjustDelay = delay;
	}
	return n;
}

// Forms a whole method body: it uses the method's id and delay, declares n and returns, so nothing
// can follow it. The value goes to targets, and params stays as it is until ApplyAdjust.
#define SND_ADJUST(bit, assign)                                                                              \
	SND_note_s *n = AdjustTarget(id, delay, bit);                                                            \
	if (n) {                                                                                                 \
		SND_note_params_s &t = n->targets;                                                                   \
		assign;                                                                                              \
	}                                                                                                        \
	return n != nullptr

bool SND_CNoteTable::AdjustVol(uint32_t id, float delay, float v)
{
	SND_ADJUST(SND_ADJ_VOL, t.volume = v);
}
bool SND_CNoteTable::AdjustPan(uint32_t id, float delay, float v)
{
	SND_ADJUST(SND_ADJ_PAN, t.pan = v);
}
bool SND_CNoteTable::AdjustFreq(uint32_t id, float delay, uint32_t v)
{
	SND_ADJUST(SND_ADJ_FREQ, t.frequency = v);
}
bool SND_CNoteTable::AdjustPos(uint32_t id, float delay, float x, float y, float z)
{
	// The outer parentheses keep the commas between the braces from splitting the macro argument.
	SND_ADJUST(SND_ADJ_POS, t.p3d.vPosition = (D3DVECTOR{x, y, z}));
}
bool SND_CNoteTable::AdjustVel(uint32_t id, float delay, float x, float y, float z)
{
	SND_ADJUST(SND_ADJ_VEL, t.p3d.vVelocity = (D3DVECTOR{x, y, z}));
}
bool SND_CNoteTable::AdjustOrient(uint32_t id, float delay, float x, float y, float z)
{
	SND_ADJUST(SND_ADJ_ORIENT, t.p3d.vConeOrientation = (D3DVECTOR{x, y, z}));
}
bool SND_CNoteTable::AdjustInConAng(uint32_t id, float delay, uint32_t v)
{
	SND_ADJUST(SND_ADJ_INCONE, t.p3d.dwInsideConeAngle = v);
}
bool SND_CNoteTable::AdjustOutConAng(uint32_t id, float delay, uint32_t v)
{
	SND_ADJUST(SND_ADJ_OUTCONE, t.p3d.dwOutsideConeAngle = v);
}
bool SND_CNoteTable::AdjustOutsideVol(uint32_t id, float delay, int32_t v)
{
	SND_ADJUST(SND_ADJ_OUTVOL, t.p3d.lConeOutsideVolume = v);
}
bool SND_CNoteTable::AdjustMinDist(uint32_t id, float delay, float v)
{
	SND_ADJUST(SND_ADJ_MINDIST, t.p3d.flMinDistance = v);
}
bool SND_CNoteTable::AdjustMaxDist(uint32_t id, float delay, float v)
{
	SND_ADJUST(SND_ADJ_MAXDIST, t.p3d.flMaxDistance = v);
}
bool SND_CNoteTable::AdjustMode(uint32_t id, float delay, uint32_t v)
{
	SND_ADJUST(SND_ADJ_MODE, t.p3d.dwMode = v);
}
#undef SND_ADJUST

// The listener calls write straight into g_snd's record and mark what changed in the mask.
// FrameMove passes it on once per frame, so of several calls in one frame the last value counts.
void SND_CNoteTable::AdjustListenerPos(float x, float y, float z)
{
	g_snd.ListenerRecord().vPosition = {x, y, z};
	m_listenerMask |= 1;
}
void SND_CNoteTable::AdjustListenerVel(float x, float y, float z)
{
	g_snd.ListenerRecord().vVelocity = {x, y, z};
	m_listenerMask |= 2;
}
void SND_CNoteTable::AdjustListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz)
{
	g_snd.ListenerRecord().vOrientFront = {fx, fy, fz};
	g_snd.ListenerRecord().vOrientTop = {tx, ty, tz};
	m_listenerMask |= 4;
}
void SND_CNoteTable::AdjustListenerDistance(float f)
{
	g_snd.ListenerRecord().flDistanceFactor = f;
	m_listenerMask |= 16;
}
void SND_CNoteTable::AdjustListenerRolloff(float f)
{
	g_snd.ListenerRecord().flRolloffFactor = f;
	m_listenerMask |= 32;
}
void SND_CNoteTable::AdjustListenerDoppler(float f)
{
	g_snd.ListenerRecord().flDopplerFactor = f;
	m_listenerMask |= 64;
}
void SND_CNoteTable::SetListener(const DS3DLISTENER &rec)
{
	g_snd.ListenerRecord() = rec;
	// Sets the low eight bits, which cover those of all the single listener calls above.
	m_listenerMask |= 255;
}

bool SND_CNoteTable::IsPlaying(uint32_t id)
{
	SND_note_s *n = FindById(id);
	// started stays set during a pause, so a paused note counts as playing, while one still in its
	// delay does not.
	return n && n->started;
}

float SND_CNoteTable::GetNoteTime(uint32_t id)
{
	SND_note_s *n = FindById(id);
	// This is the sample's full length, not the time played so far.
	return n ? n->length : -1.0f;
}

// Copies only the fields flagged in adjustMask from targets to params, then sends them to the
// buffer in one call. It needs a valid n.buffer, so the note must have been played first, and the
// caller clears the mask.
void SND_CNoteTable::ApplyAdjust(SND_note_s &n)
{
	const uint32_t m = n.adjustMask;
	SND_note_params_s &p = n.params;
	const SND_note_params_s &t = n.targets;
	if (m & SND_ADJ_VOL)
		p.volume = t.volume;
	if (m & SND_ADJ_PAN)
		p.pan = t.pan;
	if (m & SND_ADJ_FREQ)
		p.frequency = t.frequency;
	if (m & SND_ADJ_POS)
		p.p3d.vPosition = t.p3d.vPosition;
	if (m & SND_ADJ_VEL)
		p.p3d.vVelocity = t.p3d.vVelocity;
	if (m & SND_ADJ_INCONE)
		p.p3d.dwInsideConeAngle = t.p3d.dwInsideConeAngle;
	if (m & SND_ADJ_OUTCONE)
		p.p3d.dwOutsideConeAngle = t.p3d.dwOutsideConeAngle;
	if (m & SND_ADJ_ORIENT)
		p.p3d.vConeOrientation = t.p3d.vConeOrientation;
	if (m & SND_ADJ_OUTVOL)
		p.p3d.lConeOutsideVolume = t.p3d.lConeOutsideVolume;
	if (m & SND_ADJ_MINDIST)
		p.p3d.flMinDistance = t.p3d.flMinDistance;
	if (m & SND_ADJ_MAXDIST)
		p.p3d.flMaxDistance = t.p3d.flMaxDistance;
	if (m & SND_ADJ_MODE)
		p.p3d.dwMode = t.p3d.dwMode;
	// The DirectSound values derive from the linear ones, so this must follow the copying above.
	if (m & SND_ADJ_VOL)
		p.dsVolume = g_snd.NoteVolume(p.volume, p.groupMask, n.music);
	if (m & SND_ADJ_PAN)
		p.dsPan = SND_PanToDS(p.pan);
	g_snd.ApplyNoteToBuffer(n.slot, n.buffer, m, p.p3d, p.dsVolume, p.frequency, p.dsPan);
}

// Plays the note's buffer from `start`, reads back which buffer it got and ends any other
// started note that had that buffer (its voice was taken over).
void SND_CNoteTable::PlayNote(SND_note_s &n, uint32_t start)
{
	g_snd.PlayBuffer(n.slot, n.params, start);
	const SND_sample_s *s = g_snd.Slot((int)n.slot);
	if (!s || !s->sound)
		return;
	n.buffer = s->sound->GetLastBuffer();
	// Buffer numbers count within a slot, so both must match. If note 9 gets buffer 0 of slot 2
	// while note 5 holds it, note 5 is freed, even when paused. Otherwise its later stop or pause
	// would hit note 9's sound.
	for (int i = 0; i < m_count; i++) {
		SND_note_s &o = m_records[i];
		if (&o != &n && o.used && o.started && o.slot == n.slot && o.buffer == n.buffer) {
			o.used = 0;
			break;
		}
	}
}

// Handles at most one request per note and frame, pause first, then continue, then stop. A note
// with both a pause and a stop request is paused in this frame and stopped in the next.
void SND_CNoteTable::Update(float elapsed)
{
	bool refilled = false;
	for (int i = 0; i < m_count; i++) {
		SND_note_s &n = m_records[i];
		if (!n.used)
			continue;
		SND_sample_s *s = g_snd.Slot((int)n.slot);
		if (n.pauseRequest) {
			// A note still in its delay has no buffer to pause; its countdown just stands still
			// while paused is set.
			n.pausedPos = n.started ? g_snd.PauseBuffer(n.slot, n.buffer) : 0;
			n.paused = 1;
			n.pauseRequest = 0;
			continue;
		}
		if (n.continueRequest) {
			n.paused = 0;
			n.continueRequest = 0;
			if (!n.started)
				continue; // never started: back to waiting
			if (n.streamed && s && s->stream)
				s->stream->Start();
			PlayNote(n, n.pausedPos);
			continue;
		}
		// If StopBuffer returns false, the record and its request stay, so the next frame tries
		// again.
		if (n.stopRequest) {
			// A note that has not started owns no buffer yet.
			if (!n.started || g_snd.StopBuffer(n.slot, n.buffer)) {
				n.used = 0;
				n.stopRequest = 0;
			}
			continue;
		}
		// Skipping here freezes the play time, pending adjustments and stream refills too.
		if (n.paused)
			continue;
		if (!n.started) {
			// With a delay of 0.05 and frames of 0.02 s, three frames bring the time to -0.01 and
			// the fourth starts the note.
			if (n.time > 0.0f) {
				n.time -= elapsed;
				continue;
			}
			n.time = 0.0f;
			// The slot may have been emptied or given to another sample during the delay, so the
			// name is checked and, if needed, looked up again. A name no longer found frees the
			// note.
			if (n.slot >= SND_SLOTS || !s || strcasecmp(s->name, n.name) != 0) {
				const int k = g_snd.FindSample(n.name);
				if (k < 0) {
					n.used = 0;
					continue;
				}
				n.slot = (uint32_t)k;
				s = g_snd.Slot(k);
			}
			// With no sound in the slot the note stays waiting at time 0 and is tried again each
			// frame.
			if (!s->sound)
				continue;
			// Computed again because the volumes may have changed since Create.
			n.params.dsVolume = g_snd.NoteVolume(n.params.volume, n.params.groupMask, n.music);
			n.params.dsPan = SND_PanToDS(n.params.pan);
			if (n.streamed) {
				if (!s->stream || !s->ogg) {
					n.used = 0; // a streamed slot without its feeder cannot play
					continue;
				}
				// The buffer's loop flag is forced on for streams, so the caller's choice has to
				// be passed on here.
				s->ogg->m_loop = n.loop;
				s->stream->Start();
			}
			PlayNote(n, 0);
			n.started = 1;
			n.time = 0.0f;
			n.stopRequest = 0;
			// Changes queued during the wait apply right at the start, whatever adjustDelay still
			// holds. This comes after PlayNote because the buffer number is known only then.
			if (n.adjustMask) {
				ApplyAdjust(n);
				n.adjustMask = 0;
			}
			continue;
		}
		// Started.
		if (s && n.buffer < 32 && s->restoreFlags[n.buffer]) {
			// A stream seeks its feeder to the saved position and plays the ring from 0; a plain
			// buffer starts at the position itself.
			if (n.streamed && s->stream) {
				s->stream->SeekTo(s->savedPos[n.buffer]);
				PlayNote(n, 0);
			} else {
				PlayNote(n, s->savedPos[n.buffer]);
			}
			s->restoreFlags[n.buffer] = 0;
		}
		n.time -= elapsed;
		const bool feederActive = n.streamed && s && s->stream && s->stream->IsActive();
		// A 3-second sample is checked only once time is below -3. If it was played at a lower
		// frequency it may still sound then, so the buffer or feeder has the last word.
		if (n.time < -n.length && !n.loop &&
		    !(n.streamed ? feederActive : g_snd.IsBufferPlaying(n.slot, n.buffer))) {
			n.used = 0;
			continue;
		}
		// Queues the note's own volume as a change, so that ApplyAdjust computes dsVolume again
		// for the changed group.
		if (n.params.groupMask & g_snd.m_changeMask) {
			n.targets.volume = n.params.volume;
			n.adjustMask |= SND_ADJ_VOL;
		}
		if (n.adjustMask) {
			if (n.adjustDelay > 0.0f) {
				n.adjustDelay -= elapsed;
			} else {
				ApplyAdjust(n);
				n.adjustMask = 0;
			}
		}
		if (n.streamed) {
			// This ends any stream whose feeder has stopped, looped ones included.
			if (!feederActive) {
				n.used = 0;
				continue;
			}
			// The gathered time, not the last frame's: with frames shorter than the sound step's
			// 1 ms a refill would come only after many times its period, and the one-second ring
			// would wrap unseen (a stream that does not loop would then never end).
			n.refillTimer -= elapsed;
			// Only one stream is refilled per frame. The others keep a timer at or below zero and
			// get their turn in later frames. The timer starts at 0, so a new stream is due at
			// once.
			if (n.refillTimer <= 0.0f && !refilled) {
				s->stream->Refill();
				refilled = true;
				// A higher rate empties the ring faster: 48000 gives 0.2 s, 44100 gives 0.7 s. The
				// signed cast turns 0xFFFFFFFF, which keeps the buffer's rate, into -1 and so into
				// the longer period.
				n.refillTimer = (int32_t)n.params.frequency > 45100 ? 0.2f : 0.7f;
			}
		}
	}
}

void SND_CNoteTable::FrameMove(float elapsed)
{
	Update(elapsed);
	if (m_listenerMask) {
		g_snd.ApplyListener(m_listenerMask, g_snd.ListenerRecord());
		m_listenerMask = 0;
	}
	// Cleared only after Update has compared it with each playing note's groups; clearing it
	// earlier would lose the volume change.
	g_snd.m_changeMask = 0;
	g_snd.Render();
}

// ---- statistics -----------------------------------------------------------------------------

const char *SND_CNoteTable::StatsEmpty()
{
	m_statsSummary.clear();
	return m_statsSummary.c_str();
}

// The short line of one note, with or without its newline.
const char *SND_CNoteTable::FormatShort(char (&line)[2024], const SND_note_s &n, bool newline)
{
	// Held in a local string so that its c_str() stays valid during the formatting call.
	const std::string pos(g_snd.BufferPosString(n.slot, n.buffer));
	return SND_sprintf(line,
	                   "nid#%5d name[%s]hdw[%d-%d][size:%d] time:%f >%s< currtime:%f adjustF:0x%x "
	                   "waitforId:%d[tabpos:%d]%s",
	                   n.id, n.name, n.slot, n.buffer, SND_StatsMem(n.length), n.length, pos.c_str(), n.time,
	                   n.adjustMask, n.waitForId, n.tablePos, newline ? "\n" : "");
}

// The text lives in a member, so the returned pointer holds only until the next StatsShort call.
const char *SND_CNoteTable::StatsShort()
{
	m_statsShort.clear();
	char line[2024];
	for (int i = 0; i < m_count; i++)
		if (m_records[i].used)
			Append(m_statsShort, FormatShort(line, m_records[i], true));
	return m_statsShort.c_str();
}

const char *SND_CNoteTable::StatsSingle(uint32_t id)
{
	m_statsSingle.clear();
	char line[2024];
	// An unknown id leaves the text empty rather than giving null.
	if (SND_note_s *n = FindById(id))
		m_statsSingle = FormatShort(line, *n, false);
	return m_statsSingle.c_str();
}

const char *SND_CNoteTable::StatsFull()
{
	m_statsFull.clear();
	char line[2024];
	for (int i = 0; i < m_count; i++) {
		const SND_note_s &n = m_records[i];
		if (!n.used)
			continue;
		Append(m_statsFull,
		       SND_sprintf(
		           line,
		           "nid#%5d name[%s]hdw[%d-%d] time:%f currtime:%f adjustF:0x%x waitforId:%d[tabpos:%d]\n",
		           n.id, n.name, n.slot, n.buffer, n.length, n.time, n.adjustMask, n.waitForId, n.tablePos));
		// The first line already ended with a newline, so these words open the note's second line,
		// ahead of its 2D or 3D values.
		if (n.loop)
			Append(m_statsFull, "loop ");
		if (n.started)
			Append(m_statsFull, "PLAYING ");
		if (n.stopRequest)
			Append(m_statsFull, "doSTOP ");
		if (n.paused)
			Append(m_statsFull, "pause ");
		if (n.pauseRequest)
			Append(m_statsFull, "doPAUSE ");
		if (n.continueRequest)
			Append(m_statsFull, "doCONTINUE ");
		// Shown only while a change is pending and its delay has not run out.
		if (n.adjustMask && n.adjustDelay > 0.0f)
			Append(m_statsFull, SND_sprintf(line, " adjustdelay:%f\n", n.adjustDelay));
		const SND_note_params_s &p = n.params;
		if (!p.is3D) {
			Append(m_statsFull, SND_sprintf(line, "2d: vol:%f vol_id:0x%x freq:%d pan:%f\n", p.volume,
			                                p.groupMask, (int)p.frequency, p.pan));
		} else {
			const DS3DBUFFER &b = p.p3d;
			Append(m_statsFull,
			       SND_sprintf(
			           line,
			           "vol:%f vol_id:0x%x freq:%d 3D:\n...... vPosition[%f;%f;%f]\n...... flMinDistance:%f\n"
			           "...... flMaxDistance:%f\n...... vVelocity[%f;%f;%f]\n...... dwInsideConeAngle:%d\n"
			           "...... dwOutsideConeAngle:%d\n...... vConeOrientation[%f;%f;%f]\n"
			           "...... lConeOutsideVolume:%d\n...... dwMode(Virtualization):%d\n",
			           p.volume, p.groupMask, (int)p.frequency, b.vPosition.x, b.vPosition.y, b.vPosition.z,
			           b.flMinDistance, b.flMaxDistance, b.vVelocity.x, b.vVelocity.y, b.vVelocity.z,
			           (int)b.dwInsideConeAngle, (int)b.dwOutsideConeAngle, b.vConeOrientation.x,
			           b.vConeOrientation.y, b.vConeOrientation.z, (int)b.lConeOutsideVolume, (int)b.dwMode));
		}
	}
	return m_statsFull.c_str();
}
