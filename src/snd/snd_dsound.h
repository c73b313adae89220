// snd_dsound.h: the DirectSound helper layer of the sound engine: the factory (device object,
// primary format, listener, sound creation), a sound held in N buffers with round-robin voice
// choice, and the RIFF WAVE source. Subsystem: sound. Main thread only.
#pragma once

#include "platform/dsound/dsound.h"

#include <vector>

#ifndef CO_E_NOTINITIALIZED
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#endif

// RIFF WAVE data from a file or from caller memory.
class CWaveSource
{
  public:
	CWaveSource() = default;
	~CWaveSource();
	CWaveSource(const CWaveSource &) = delete;
	CWaveSource &operator=(const CWaveSource &) = delete;

	enum
	{
		READ = 1
	};
	// Reads the file, its header, and seeks to the data. E_INVALIDARG for a mode other than READ;
	// E_FAIL when the file cannot be read or is not RIFF WAVE with "fmt " and "data".
	HRESULT Open(const char16_t *fileName, WAVEFORMATEX *unused, DWORD mode);
	// Takes the caller's memory without copying (the format is copied). E_INVALIDARG for a mode
	// other than READ.
	HRESULT OpenFromMemory(const BYTE *data, DWORD size, WAVEFORMATEX *format, DWORD mode);
	// The format (owned by the source); null before a successful open.
	WAVEFORMATEX *GetFormat() const { return m_format; }
	DWORD GetSize() const { return m_size; }
	HRESULT Rewind();
	// Copies at most `bytes` bytes of the data left; *read gets the count.
	HRESULT Read(BYTE *buffer, DWORD bytes, DWORD *read);
	// The caller's memory is going away: later reads give nothing (a refill then is silence).
	void ForgetMemory() { m_mem = nullptr; }
	HRESULT Close();

  private:
	WAVEFORMATEX *m_format = nullptr;
	bool m_ownsFormat = false;
	std::vector<BYTE> m_file;
	bool m_fromMemory = false;
	const BYTE *m_mem = nullptr;
	DWORD m_dataOffset = 0;
	DWORD m_size = 0;
	DWORD m_pos = 0;
};

// One sample in N buffers that play independently.
class CSound
{
  public:
	CSound(IDirectSoundBuffer **buffers, DWORD size, DWORD count, CWaveSource *source, DWORD flags);
	virtual ~CSound();
	CSound(const CSound &) = delete;
	CSound &operator=(const CSound &) = delete;

	IDirectSoundBuffer *GetBufferAt(DWORD i) const;
	DWORD GetBufferCount() const { return m_count; }
	DWORD GetLastBuffer() const { return m_lastBuffer; }
	DWORD GetCreationFlags() const { return m_flags; }
	DWORD GetBufferSize() const { return m_size; }
	// The buffer for the next play: round robin over free buffers, else the one stolen.
	IDirectSoundBuffer *PickFreeBuffer();
	HRESULT RestoreBuffer(IDirectSoundBuffer *b, BOOL *restored);
	HRESULT FillBuffer(IDirectSoundBuffer *b, BOOL repeat);
	HRESULT Play(DWORD priority, DWORD flags, LONG volume, DWORD freq, LONG pan, DWORD start);
	HRESULT Play3D(const DS3DBUFFER *p3d, DWORD priority, DWORD flags, DWORD freq, LONG volume, DWORD start);
	HRESULT StopAll();
	HRESULT RewindAll();
	bool IsAnyPlaying();

  private:
	// The buffer for a new play, restored and refilled when it was lost; null with *hr set when
	// there is none.
	IDirectSoundBuffer *PrepareBuffer(HRESULT *hr);

	IDirectSoundBuffer **m_buffers;
	DWORD m_size;
	CWaveSource *m_source;
	DWORD m_count;
	DWORD m_rr = 0;
	DWORD m_flags;
	DWORD m_lastBuffer = 0;
};

// The DirectSound device object and what is made from it.
class CSoundFactory
{
  public:
	CSoundFactory() = default;
	~CSoundFactory();
	CSoundFactory(const CSoundFactory &) = delete;
	CSoundFactory &operator=(const CSoundFactory &) = delete;

	HRESULT Init(HWND hWnd, DWORD level, const GUID *device);
	HRESULT SetPrimaryFormat(DWORD channels, DWORD rate, DWORD bits);
	HRESULT Get3DListener(IDirectSound3DListener **out);
	HRESULT CreateFromFile(CSound **out, const char16_t *fileName, DWORD flags, const GUID &alg, DWORD count);
	HRESULT CreateFromMemory(CSound **out, const BYTE *data, DWORD bytes, const WAVEFORMATEX *format,
	                         DWORD flags, const GUID &alg, DWORD count);
	IDirectSound *GetDirectSound() const { return m_ds; }

  private:
	HRESULT CreateBuffers(CSound **out, CWaveSource *src, DWORD flags, const GUID &alg, DWORD count,
	                      bool logDup);
	IDirectSound *m_ds = nullptr;
};
