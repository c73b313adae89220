// snd_notes.h: the 32 notes (playing, waiting or paused uses of loaded samples, known to scripts
// by id) and the sound frame that carries out their requests. Subsystem: sound. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/T_string.h"
#include "platform/dsound/dsound.h"

struct SND_note_params_s
{
	uint32_t flags; // bit 0: loop
	uint32_t reserved;
	float volume; // linear, 1.0 full
	int32_t dsVolume;
	float pan; // -1..1
	int32_t dsPan;
	uint32_t frequency; // Hz; 0xFFFFFFFF keeps the buffer's, 0 the sample's original
	uint32_t is3D;
	uint32_t groupMask;
	DS3DBUFFER p3d;
};

struct SND_note_s
{
	uint8_t used, started, loop, music;
	uint32_t streamed;
	float refillTimer;
	uint8_t paused, continueRequest, pauseRequest;
	uint32_t pausedPos;
	uint8_t stopRequest;
	uint32_t waitForId, tablePos;
	uint32_t adjustMask;
	uint32_t id;
	float time; // before the start: delay left; after: minus the seconds played
	float length;
	uint32_t slot, buffer;
	char name[128];
	SND_note_params_s params;
	float adjustDelay;
	SND_note_params_s targets;
};

// Adjust-mask bits.
enum
{
	SND_ADJ_VOL = 0x1,
	SND_ADJ_PAN = 0x2,
	SND_ADJ_FREQ = 0x4,
	SND_ADJ_POS = 0x10,
	SND_ADJ_VEL = 0x20,
	SND_ADJ_INCONE = 0x40,
	SND_ADJ_OUTCONE = 0x80,
	SND_ADJ_ORIENT = 0x100,
	SND_ADJ_OUTVOL = 0x200,
	SND_ADJ_MINDIST = 0x400,
	SND_ADJ_MAXDIST = 0x800,
	SND_ADJ_MODE = 0x1000
};

class SND_CNoteTable
{
  public:
	void Alloc(int count);
	void Clear();
	void Free();
	int Count() const { return m_count; }
	SND_note_s *Record(int i) { return i >= 0 && i < m_count ? &m_records[i] : nullptr; }

	// Each returns the new note's id, 0 when the table is full or no slot has that name.
	uint32_t Play2D(const char *name, float delay, uint32_t flags, float volume, uint32_t freq, float pan);
	uint32_t Play3D(const char *name, float delay, uint32_t flags, float x, float y, float z, float vx,
	                float vy, float vz);
	uint32_t Create(const char *name, float delay, const SND_note_params_s &p);

	bool Stop(uint32_t id);
	bool Pause(uint32_t id);
	bool Continue(uint32_t id);
	void StopAll();
	void PauseAll();
	void ContinueAll();
	void StopAllVolId(unsigned group);
	void PauseAllVolId(unsigned group);
	void ContinueAllVolId(unsigned group);

	bool AdjustVol(uint32_t id, float delay, float v);
	bool AdjustPan(uint32_t id, float delay, float v);
	bool AdjustFreq(uint32_t id, float delay, uint32_t v);
	bool AdjustPos(uint32_t id, float delay, float x, float y, float z);
	bool AdjustVel(uint32_t id, float delay, float x, float y, float z);
	bool AdjustOrient(uint32_t id, float delay, float x, float y, float z);
	bool AdjustInConAng(uint32_t id, float delay, uint32_t v);
	bool AdjustOutConAng(uint32_t id, float delay, uint32_t v);
	bool AdjustOutsideVol(uint32_t id, float delay, int32_t v);
	bool AdjustMinDist(uint32_t id, float delay, float v);
	bool AdjustMaxDist(uint32_t id, float delay, float v);
	bool AdjustMode(uint32_t id, float delay, uint32_t v);

	void AdjustListenerPos(float x, float y, float z);
	void AdjustListenerVel(float x, float y, float z);
	void AdjustListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz);
	void AdjustListenerDistance(float f);
	void AdjustListenerRolloff(float f);
	void AdjustListenerDoppler(float f);
	void SetListener(const DS3DLISTENER &rec);
	uint32_t PendingListenerMask() const { return m_listenerMask; }

	bool IsPlaying(uint32_t id);
	float GetNoteTime(uint32_t id);

	// The sound frame over `elapsed` seconds, the time gathered since the last sound frame
	// (delays, play times and the refill timers all run on it).
	void FrameMove(float elapsed);
	void Update(float elapsed);

	const char *StatsEmpty();
	const char *StatsShort();
	const char *StatsSingle(uint32_t id);
	const char *StatsFull();

  private:
	SND_note_s *FindById(uint32_t id);
	int FindFree() const;
	void ApplyAdjust(SND_note_s &n);
	void PlayNote(SND_note_s &n, uint32_t start);
	SND_note_s *AdjustTarget(uint32_t id, float delay, uint32_t bit);
	static const char *FormatShort(char (&line)[2024], const SND_note_s &n, bool newline);

	int m_count = 0;
	SND_note_s *m_records = nullptr;
	uint32_t m_listenerMask = 0;
	// Plain strings: these texts outlive the string pool at exit.
	std::string m_statsSummary, m_statsShort, m_statsFull, m_statsSingle;
};

extern SND_CNoteTable g_sndNotes;
extern uint32_t SND_NextNoteId;
// The length of the loaded sample of that name, -1 when none.
float SND_GetSampleTime(const char *name);
