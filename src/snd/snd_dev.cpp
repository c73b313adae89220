// snd_dev.cpp: the sound device: creation on an output device, the listener, destruction and
// the list of output devices (see snd_main.h).
#include "snd/snd_main.h"

#include <cstring>

#include "snd/snd_dsound.h"
#include "snd/snd_stream.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

namespace {

// The line, function and file are passed by hand, so they are fixed log text and do not follow the
// code when it moves.
#define SND_DEV_LOG_AT(line, func, file) S_ConsolePrintfE("l:%d f:%s file:%s \n", line, func, file)

struct EnumFound
{
	unsigned count;
	GUID guid[SND_MAX_DEVICES];
	// A row holds at most 254 characters and the terminator. EnumDevices copies sizeof
	// m_deviceDesc[0] bytes out of a row, so a row must not be shorter than that.
	char16_t desc[SND_MAX_DEVICES][255];
};

BOOL EnumCallback(GUID *guid, const char16_t *desc, const char16_t *, void *ctx)
{
	EnumFound *f = (EnumFound *)ctx;
	if (!guid)
		return TRUE; // the primary driver
	// The list is full: further devices are dropped, while TRUE lets the enumeration run to its
	// end.
	if (f->count >= SND_MAX_DEVICES)
		return TRUE;
	f->guid[f->count] = *guid;
	size_t n = 0;
	for (; desc && desc[n] && n < 254; n++)
		f->desc[f->count][n] = desc[n];
	f->desc[f->count][n] = 0;
	f->count++;
	return TRUE;
}

} // namespace

bool SND_CDirectSound::HasDevice() const
{
	return g_sndFactory != nullptr;
}

// `index` counts from 1: 3 takes m_deviceGuid[2], and anything below 1 takes the default device.
// The result is 0 even when creation fails; HasDevice tells whether there is a device.
int SND_CDirectSound::CreateDevice(HWND hWnd, int index)
{
	// The old device must go first: InitDirectSound overwrites g_sndFactory and the slots' sound
	// pointers without freeing them.
	DestroyDevice();
	if (index >= 1 && (unsigned)index > m_deviceCount) {
		// The list has no such entry: the default device plays instead.
		S_ConsolePrintfI("Sound device %d not in the list of %d devices: using the default device\n", index,
		                 (int)m_deviceCount);
		index = 0;
	}
	if (index < 1) {
		if (SUCCEEDED(InitDirectSound(hWnd, nullptr, true, true))) {
			S_ConsolePrintf("Default sound device created\n");
		} else {
			SND_DEV_LOG_AT(102, "SND_CSound::CreateDevice", "snd_dev");
			S_ConsolePrintfE("Error creating sound device \n");
		}
		return 0;
	}
	const char16_t *desc = m_deviceDesc[index - 1];
	const TCString narrow(desc);
	S_ConsolePrintf("Create sound device %s\n", narrow.Str() ? narrow.Str() : "");
	if (FAILED(InitDirectSound(hWnd, &m_deviceGuid[index - 1], true, true))) {
		SND_DEV_LOG_AT(96, "SND_CSound::CreateDevice", "snd_dev");
		S_ConsolePrintfE(u"Error creating sound device %s\n", desc);
	}
	return 0;
}

// On failure the factory is deleted and nulled, so HasDevice answers false. A listener that cannot
// be set up does not fail the device; only m_listenerReady stays 0.
HRESULT SND_CDirectSound::InitDirectSound(HWND hWnd, const GUID *device, bool listener, bool deferred)
{
	m_deferred = deferred;
	for (SND_sample_s &s : m_slots) {
		s.used = 0;
		s.sound = nullptr;
	}
	g_sndFactory = new CSoundFactory();
	HRESULT hr = g_sndFactory->Init(hWnd, DSSCL_PRIORITY, device);
	if (SUCCEEDED(hr)) {
		hr = g_sndFactory->SetPrimaryFormat(2, 44100, 16);
		if (FAILED(hr)) {
			SND_DEV_LOG_AT(270, "SND_CDirectSound::InitDirectSound", "snd_main");
			S_ConsolePrintfE("Error initializing DirectSound. Setbufformat  Sample will now exit.\n");
		}
	}
	if (FAILED(hr)) {
		delete g_sndFactory;
		g_sndFactory = nullptr;
		return hr;
	}
	m_listenerReady = 0;
	if (listener && InitListener() == 0)
		m_listenerReady = 1;
	return hr;
}

HRESULT SND_CDirectSound::InitListener()
{
	if (!g_sndFactory)
		return CO_E_NOTINITIALIZED;
	HRESULT hr = g_sndFactory->Get3DListener(&m_listener);
	if (FAILED(hr))
		return hr;
	// DirectSound checks dwSize, so it is set before the record is read.
	m_listenerRec.dwSize = sizeof m_listenerRec;
	m_listener->GetAllParameters(&m_listenerRec);
	m_listenerRec.vPosition = {0, 0, 0};
	m_listenerRec.vVelocity = {0, 0, 0};
	// Front is +Y and top is -Z. The two must stay at right angles when either is changed.
	m_listenerRec.vOrientFront = {0, 1, 0};
	m_listenerRec.vOrientTop = {0, 0, -1};
	m_listenerRec.flDistanceFactor = 1.0f;
	m_listenerRec.flRolloffFactor = 1.0f;
	// A factor of 0 turns the Doppler effect off.
	m_listenerRec.flDopplerFactor = 0.0f;
	hr = m_listener->SetAllParameters(&m_listenerRec, DS3D_IMMEDIATE);
	SetDefault3DBufferParams();
	return hr;
}

// Only fills the m_default3D record; no buffer is touched. Both cones span 360 degrees, so the
// orientation does not change the loudness. With the rolloff factor of 1, a sound is at full level
// up to distance 1, about half at 2 and a quarter at 4, and falls no further past 100.
void SND_CDirectSound::SetDefault3DBufferParams()
{
	DS3DBUFFER &d = m_default3D;
	std::memset(&d, 0, sizeof d);
	d.dwSize = sizeof d;
	d.dwInsideConeAngle = 360;
	d.dwOutsideConeAngle = 360;
	d.vConeOrientation = {0, -1, 0};
	d.lConeOutsideVolume = 0;
	d.flMinDistance = 1.0f;
	d.flMaxDistance = 100.0f;
	d.dwMode = DS3DMODE_NORMAL;
}

int SND_CDirectSound::DestroyDevice()
{
	ReleaseAll();
	return 0;
}

// Works without a device too, since each pointer is tested or may be null, and is nulled
// afterwards. Sounds and listener are released before the device they came from.
void SND_CDirectSound::ReleaseAll()
{
	for (SND_sample_s &s : m_slots) {
		// A stream feeder points into the sound's first buffer: it goes with the sound.
		delete s.sound;
		s.sound = nullptr;
		if (s.stream)
			s.stream->SetBuffer(nullptr);
	}
	if (m_listener) {
		m_listener->Release();
		m_listener = nullptr;
	}
	m_listenerReady = 0;
	delete g_sndFactory;
	g_sndFactory = nullptr;
}

// Collects first, then opens each device found and lists only those that open. If the second of
// three fails, the third gets entry 1, which CreateDevice knows as index 2.
HRESULT SND_CDirectSound::EnumDevices(HWND hWnd)
{
	m_deviceCount = 0;
	EnumFound found;
	std::memset(&found, 0, sizeof found);
	const HRESULT hr = DirectSoundEnumerateW(&EnumCallback, &found);
	for (unsigned i = 0; i < found.count; i++) {
		// The probe's destructor releases the device at the end of each pass, before the next one
		// is opened.
		CSoundFactory probe;
		if (probe.Init(hWnd, DSSCL_PRIORITY, &found.guid[i]) == S_OK) {
			m_deviceGuid[m_deviceCount] = found.guid[i];
			std::memcpy(m_deviceDesc[m_deviceCount], found.desc[i], sizeof m_deviceDesc[0]);
			m_deviceCount++;
		}
	}
	return hr;
}

const GUID &SND_CDirectSound::Get3DAlgorithm(int index)
{
	switch (index) {
	case 1:
		return DS3DALG_NO_VIRTUALIZATION;
	case 2:
		return DS3DALG_HRTF_LIGHT;
	case 3:
		return DS3DALG_HRTF_FULL;
	default:
		return DS3DALG_DEFAULT;
	}
}
