// snd_main.h: the sound engine: the one SND_CDirectSound object with its 128 sample slots,
// master volumes, 32 volume groups, 3D listener and output-device list (the shell drives it
// through snd_app.h). Subsystem: sound. Main thread only (the mixer below runs on its own thread
// and locks by itself).
#pragma once

#include <cstdint>
#include <string>

#include "base/T_string.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/win_types.h"

class CSound;
class CSoundFactory;
class SND_CMemoryFile;
class SND_COggFile;
class SND_CStreamBuffer;
struct SND_note_params_s;

#define SND_SLOTS 128
#define SND_MAX_DEVICES 16

struct SND_sample_s
{
	uint8_t used;
	char name[128];
	float length;   // seconds
	uint32_t flags; // DSBCAPS_* the buffers were created with
	CSound *sound;  // null when not loaded
	uint8_t music;  // the music master applies
	uint8_t is3D;   // the buffers have 3D control
	float minDistance, maxDistance;
	uint8_t streamed; // Ogg Vorbis fed through a one-second ring
	void *data;       // freed with the slot
	SND_CMemoryFile *memFile;
	SND_COggFile *ogg;
	SND_CStreamBuffer *stream;
	uint32_t savedPos[32];     // play positions saved before a device reset
	uint32_t restoreFlags[32]; // 1: restore that buffer's position and restart it
};

class SND_CDirectSound
{
  public:
	SND_CDirectSound();

	// ---- device (snd_dev.cpp) ----
	// Destroys the current device, then opens the default device (index below 1) or entry
	// index-1 of the device list, with the listener and deferred 3D settings. An index past
	// the list opens the default device and logs it. Always 0.
	int CreateDevice(HWND hWnd, int index);
	HRESULT InitDirectSound(HWND hWnd, const GUID *device, bool listener, bool deferred);
	HRESULT InitListener();
	int DestroyDevice();
	void ReleaseAll();
	// Rebuilds the list of output devices that open (at most 16, the primary driver skipped).
	HRESULT EnumDevices(HWND hWnd);
	static const GUID &Get3DAlgorithm(int index);
	bool HasDevice() const;
	unsigned DeviceCount() const { return m_deviceCount; }
	const char16_t *DeviceDescription(unsigned i) const
	{
		return i < m_deviceCount ? m_deviceDesc[i] : nullptr;
	}

	// ---- volumes (snd_main.cpp) ----
	// Masters from the 0..100 scale (values outside clamp to it).
	void SetGlobalVolume(float fx, float music);
	LONG NoteVolume(float volume, uint32_t groupMask, bool music) const;
	unsigned GetActiveVolId() const;
	float fxMaster() const { return m_fxMaster; }
	float musicMaster() const { return m_musicMaster; }

	// ---- slots and buffers ----
	int FindSample(const char *name) const;
	int FindFreeSlot() const;
	HRESULT PlayBuffer(unsigned slot, const SND_note_params_s &p, DWORD start);
	bool StopBuffer(unsigned slot, unsigned buffer);
	DWORD PauseBuffer(unsigned slot, unsigned buffer);
	bool IsBufferPlaying(unsigned slot, unsigned buffer) const;
	void StopSample(unsigned slot);
	void StopAllSamples();
	void ApplyNoteToBuffer(unsigned slot, unsigned buffer, uint32_t mask, const DS3DBUFFER &p3d,
	                       LONG dsVolume, DWORD freq, LONG dsPan);
	DSBCAPS GetBufferCaps(unsigned slot, unsigned buffer) const;
	void SetReverseStereo(bool on) { m_reverseStereo = on; }
	bool ReverseStereo() const { return m_reverseStereo; }
	SND_sample_s *Slot(int i) { return i >= 0 && i < SND_SLOTS ? &m_slots[i] : nullptr; }
	const SND_sample_s *Slot(int i) const { return i >= 0 && i < SND_SLOTS ? &m_slots[i] : nullptr; }

	// ---- loading (snd_main_load.cpp) ----
	// Loads (or reloads, when a used slot has `name`) a sound file into a slot. 0 on success.
	int LoadSample(int *slot, const char *name, DWORD count, const char16_t *path, DWORD flags, bool music,
	               bool streamed, float minDistance, float maxDistance, int alg3D);
	int CreateBufferWav(unsigned slot, DWORD count, const char16_t *file, DWORD flags, int alg3D);
	int CreateBufferOgg(unsigned slot, DWORD count, const char16_t *file, DWORD flags, int alg3D,
	                    const void *arch, unsigned archSize);
	int CreateBufferOggStream(bool reloading, unsigned slot, const char16_t *file, DWORD flags, int alg3D,
	                          const void *arch, unsigned archSize);
	int ReleaseSample(int slot);
	void ReleaseSampleBuffers(int slot);
	void SwapStereo(void *data, unsigned bytes, unsigned bits) const;
	void SavePlayPositions();
	void RestorePlayPositions();

	// ---- listener ----
	void SetListenerPosition(const D3DVECTOR &v);
	void SetListenerVelocity(const D3DVECTOR &v);
	void SetListenerOrientation(const D3DVECTOR &front, const D3DVECTOR &top);
	void SetListenerDistanceFactor(float f);
	void SetListenerRolloffFactor(float f);
	void SetListenerDopplerFactor(float f);
	void SetListenerAll(DS3DLISTENER &rec);
	void ApplyListener(uint32_t mask, DS3DLISTENER &rec);
	void Render();
	DS3DLISTENER &ListenerRecord() { return m_listenerRec; }
	const DS3DBUFFER &Default3DBufferParams() const { return m_default3D; }
	bool ListenerReady() const { return m_listenerReady != 0; }

	// ---- statistics ----
	const char *StatsHdw();
	const char *StatsTime();
	const char *BufferPosString(unsigned slot, unsigned buffer);

	// Volume groups, written directly by the script library and read by the note frame.
	float m_groupFactor[32];
	uint32_t m_activeGroupMask = 1;
	uint32_t m_changeMask = 0;

  private:
	void SetDefault3DBufferParams();
	DWORD Apply() const { return m_deferred ? DS3D_DEFERRED : DS3D_IMMEDIATE; }

	uint8_t m_listenerReady = 0;
	uint8_t m_reverseStereo = 0;
	float m_fxMaster = 1.0f, m_musicMaster = 1.0f;
	IDirectSound3DListener *m_listener = nullptr;
	DS3DLISTENER m_listenerRec{};
	SND_sample_s m_slots[SND_SLOTS];
	uint8_t m_deferred = 0;
	DS3DBUFFER m_default3D{};
	unsigned m_deviceCount = 0;
	GUID m_deviceGuid[SND_MAX_DEVICES];
	char16_t m_deviceDesc[SND_MAX_DEVICES][255];
	// Plain strings: these texts outlive the string pool at exit.
	std::string m_statsHdw, m_statsTime, m_posText;
};

extern SND_CDirectSound g_snd;
extern CSoundFactory *g_sndFactory;

// DirectSound volume (hundredths of a decibel, -10000..0) of a linear volume; NaN, zero and
// negative volumes give -10000.
LONG SND_VolumeToDS(float v);
// DirectSound pan (-10000..10000) of a pan -1..1; NaN gives 0.
LONG SND_PanToDS(float p);

// The statistics' memory figure of a length in seconds (length x 180500, truncated), held to
// the int range.
int SND_StatsMem(float seconds);

