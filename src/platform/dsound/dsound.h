// dsound.h: DirectSound as the engine calls it: the device object, sound buffers, 3D buffers and
// the 3D listener, with their structures, constants and result codes.
// Platform layer. Implemented by our own mixer (ds_mixer.cpp) that feeds one output seam
// (ds_output.h): SDL2 audio in the program, a manually pulled output in tests. Only 16-bit
// mixing formats are supported for the primary buffer; sound buffers may be 8 or 16-bit, mono
// or stereo. Every method locks the device's mixer; none may be called from the mixer thread.
#pragma once

#include "platform/d3d9/d3d9types.h"
#include "platform/win32/win_types.h"

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_IEEE_FLOAT 3
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

#pragma pack(push, 1)
struct WAVEFORMATEX
{
	WORD wFormatTag;
	WORD nChannels;
	DWORD nSamplesPerSec;
	DWORD nAvgBytesPerSec;
	WORD nBlockAlign;
	WORD wBitsPerSample;
	WORD cbSize;
};
#pragma pack(pop)
typedef WAVEFORMATEX *LPWAVEFORMATEX;

struct DSCAPS
{
	DWORD dwSize;
	DWORD dwFlags;
	DWORD dwMinSecondarySampleRate, dwMaxSecondarySampleRate;
	DWORD dwPrimaryBuffers;
	DWORD dwMaxHwMixingAllBuffers, dwMaxHwMixingStaticBuffers, dwMaxHwMixingStreamingBuffers;
	DWORD dwFreeHwMixingAllBuffers, dwFreeHwMixingStaticBuffers, dwFreeHwMixingStreamingBuffers;
	DWORD dwMaxHw3DAllBuffers, dwMaxHw3DStaticBuffers, dwMaxHw3DStreamingBuffers;
	DWORD dwFreeHw3DAllBuffers, dwFreeHw3DStaticBuffers, dwFreeHw3DStreamingBuffers;
	DWORD dwTotalHwMemBytes, dwFreeHwMemBytes, dwMaxContigFreeHwMemBytes;
	DWORD dwUnlockTransferRateHwBuffers, dwPlayCpuOverheadSwBuffers;
	DWORD dwReserved1, dwReserved2;
};

struct DSBCAPS
{
	DWORD dwSize;
	DWORD dwFlags;
	DWORD dwBufferBytes;
	DWORD dwUnlockTransferRate;
	DWORD dwPlayCpuOverhead;
};

struct DSBUFFERDESC
{
	DWORD dwSize;
	DWORD dwFlags;
	DWORD dwBufferBytes;
	DWORD dwReserved;
	LPWAVEFORMATEX lpwfxFormat;
	GUID guid3DAlgorithm;
};

struct DS3DBUFFER
{
	DWORD dwSize;
	D3DVECTOR vPosition;
	D3DVECTOR vVelocity;
	DWORD dwInsideConeAngle;
	DWORD dwOutsideConeAngle;
	D3DVECTOR vConeOrientation;
	LONG lConeOutsideVolume;
	float flMinDistance;
	float flMaxDistance;
	DWORD dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64, "DS3DBUFFER is 64 bytes");

struct DS3DLISTENER
{
	DWORD dwSize;
	D3DVECTOR vPosition;
	D3DVECTOR vVelocity;
	D3DVECTOR vOrientFront;
	D3DVECTOR vOrientTop;
	float flDistanceFactor;
	float flRolloffFactor;
	float flDopplerFactor;
};
static_assert(sizeof(DS3DLISTENER) == 64, "DS3DLISTENER is 64 bytes");

// Result codes.
#define DS_OK S_OK
#define DS_NO_VIRTUALIZATION ((HRESULT)0x0878000A)
#define DSERR_ALLOCATED ((HRESULT)0x8878000A)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001E)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL ((HRESULT)0x88780032)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT ((HRESULT)0x88780064)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER ((HRESULT)0x88780078)
#define DSERR_ALREADYINITIALIZED ((HRESULT)0x88780082)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)
#define DSERR_UNINITIALIZED ((HRESULT)0x887800AA)
#define DSERR_NOINTERFACE E_NOINTERFACE

// Cooperative levels.
#define DSSCL_NORMAL 1
#define DSSCL_PRIORITY 2
#define DSSCL_EXCLUSIVE 3
#define DSSCL_WRITEPRIMARY 4

// Buffer creation flags.
#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_CTRLFX 0x00000200
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000

#define DSBPLAY_LOOPING 0x00000001
#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004
#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

#define DS3D_IMMEDIATE 0x00000000
#define DS3D_DEFERRED 0x00000001
#define DS3DMODE_NORMAL 0
#define DS3DMODE_HEADRELATIVE 1
#define DS3DMODE_DISABLE 2
#define DS3D_DEFAULTMINDISTANCE 1.0f
#define DS3D_DEFAULTMAXDISTANCE 1000000000.0f
#define DS3D_DEFAULTCONEANGLE 360
#define DS3D_MINCONEANGLE 0
#define DS3D_MAXCONEANGLE 360
#define DS3D_DEFAULTDISTANCEFACTOR 1.0f
#define DS3D_DEFAULTROLLOFFFACTOR 1.0f
#define DS3D_MINROLLOFFFACTOR 0.0f
#define DS3D_MAXROLLOFFFACTOR 10.0f
#define DS3D_DEFAULTDOPPLERFACTOR 1.0f
#define DS3D_MINDOPPLERFACTOR 0.0f
#define DS3D_MAXDOPPLERFACTOR 10.0f

extern const GUID GUID_NULL_DS;
extern const GUID DS3DALG_DEFAULT;
extern const GUID DS3DALG_NO_VIRTUALIZATION;
extern const GUID DS3DALG_HRTF_FULL;
extern const GUID DS3DALG_HRTF_LIGHT;
extern const GUID IID_IDirectSoundBuffer;
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSound3DListener;

class IDirectSoundBuffer
{
  public:
	virtual HRESULT QueryInterface(REFIID riid, void **ppv) = 0;
	virtual ULONG AddRef() = 0;
	virtual ULONG Release() = 0;
	virtual HRESULT GetCaps(DSBCAPS *caps) = 0;
	// Bytes: the play cursor (what is heard: the start of the block the output mixed last) and
	// the write cursor (the first byte the mixer has not taken). Only mixing moves them. Either
	// pointer may be null.
	virtual HRESULT GetCurrentPosition(DWORD *play, DWORD *write) = 0;
	virtual HRESULT GetFormat(WAVEFORMATEX *fmt, DWORD sizeAllocated, DWORD *sizeWritten) = 0;
	virtual HRESULT GetVolume(LONG *volume) = 0;
	virtual HRESULT GetPan(LONG *pan) = 0;
	virtual HRESULT GetFrequency(DWORD *freq) = 0;
	virtual HRESULT GetStatus(DWORD *status) = 0;
	// The region at `offset` (or at the write cursor) of `bytes` bytes, split in two at the end
	// of the buffer. The pointers are the buffer's own memory until Unlock.
	virtual HRESULT Lock(DWORD offset, DWORD bytes, void **p1, DWORD *n1, void **p2, DWORD *n2,
	                     DWORD flags) = 0;
	virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
	virtual HRESULT SetCurrentPosition(DWORD pos) = 0;
	// Primary buffer only: the mixing format; opens the output device in it.
	virtual HRESULT SetFormat(const WAVEFORMATEX *fmt) = 0;
	virtual HRESULT SetVolume(LONG volume) = 0;
	virtual HRESULT SetPan(LONG pan) = 0;
	virtual HRESULT SetFrequency(DWORD freq) = 0;
	virtual HRESULT Stop() = 0;
	virtual HRESULT Unlock(void *p1, DWORD n1, void *p2, DWORD n2) = 0;
	virtual HRESULT Restore() = 0;

  protected:
	virtual ~IDirectSoundBuffer() = default;
};
typedef IDirectSoundBuffer *LPDIRECTSOUNDBUFFER;
typedef IDirectSoundBuffer IDirectSoundBuffer8;

class IDirectSound3DBuffer
{
  public:
	virtual HRESULT QueryInterface(REFIID riid, void **ppv) = 0;
	virtual ULONG AddRef() = 0;
	virtual ULONG Release() = 0;
	virtual HRESULT GetAllParameters(DS3DBUFFER *p) = 0;
	virtual HRESULT GetConeAngles(DWORD *inside, DWORD *outside) = 0;
	virtual HRESULT GetConeOrientation(D3DVECTOR *v) = 0;
	virtual HRESULT GetConeOutsideVolume(LONG *vol) = 0;
	virtual HRESULT GetMaxDistance(float *d) = 0;
	virtual HRESULT GetMinDistance(float *d) = 0;
	virtual HRESULT GetMode(DWORD *mode) = 0;
	virtual HRESULT GetPosition(D3DVECTOR *v) = 0;
	virtual HRESULT GetVelocity(D3DVECTOR *v) = 0;
	virtual HRESULT SetAllParameters(const DS3DBUFFER *p, DWORD apply) = 0;
	virtual HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) = 0;
	virtual HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) = 0;
	virtual HRESULT SetConeOutsideVolume(LONG vol, DWORD apply) = 0;
	virtual HRESULT SetMaxDistance(float d, DWORD apply) = 0;
	virtual HRESULT SetMinDistance(float d, DWORD apply) = 0;
	virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
	virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
	virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;

  protected:
	virtual ~IDirectSound3DBuffer() = default;
};
typedef IDirectSound3DBuffer *LPDIRECTSOUND3DBUFFER;

class IDirectSound3DListener
{
  public:
	virtual HRESULT QueryInterface(REFIID riid, void **ppv) = 0;
	virtual ULONG AddRef() = 0;
	virtual ULONG Release() = 0;
	virtual HRESULT GetAllParameters(DS3DLISTENER *p) = 0;
	virtual HRESULT SetAllParameters(const DS3DLISTENER *p, DWORD apply) = 0;
	virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
	virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
	virtual HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
	                               DWORD apply) = 0;
	virtual HRESULT SetDistanceFactor(float f, DWORD apply) = 0;
	virtual HRESULT SetRolloffFactor(float f, DWORD apply) = 0;
	virtual HRESULT SetDopplerFactor(float f, DWORD apply) = 0;
	// Applies every deferred listener and buffer setting of this device at once.
	virtual HRESULT CommitDeferredSettings() = 0;

  protected:
	virtual ~IDirectSound3DListener() = default;
};
typedef IDirectSound3DListener *LPDIRECTSOUND3DLISTENER;

class IDirectSound
{
  public:
	virtual HRESULT QueryInterface(REFIID riid, void **ppv) = 0;
	virtual ULONG AddRef() = 0;
	virtual ULONG Release() = 0;
	virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc, IDirectSoundBuffer **out, void *outer) = 0;
	virtual HRESULT GetCaps(DSCAPS *caps) = 0;
	virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer *src, IDirectSoundBuffer **out) = 0;
	virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD level) = 0;

  protected:
	virtual ~IDirectSound() = default;
};
typedef IDirectSound *LPDIRECTSOUND;
typedef IDirectSound IDirectSound8;

// Creates a device object on the output device with that GUID (null: the default device).
// DSERR_NODRIVER when no output device of that GUID exists.
HRESULT DirectSoundCreate(const GUID *device, IDirectSound **out, void *outer);

// Calls `cb` for the primary driver (null GUID, "Primary Sound Driver"), then for each output
// device SDL lists, with a GUID derived from its name, until `cb` returns FALSE.
typedef BOOL (*LPDSENUMCALLBACKW)(GUID *guid, const char16_t *description, const char16_t *module, void *ctx);
HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW cb, void *ctx);
