// snd_dsound.cpp: the DirectSound helper layer (see snd_dsound.h).
#include "snd/snd_dsound.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "platform/dsound/ds_wave.h"
#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"

// ---- CWaveSource ----------------------------------------------------------------------------

CWaveSource::~CWaveSource()
{
	Close();
}

// Reads the whole file into memory and closes it before parsing, so later reads and refills need
// no disk. Any failure leaves the source closed, with a null format.
HRESULT CWaveSource::Open(const char16_t *fileName, WAVEFORMATEX *, DWORD mode)
{
	Close();
	if (mode != READ)
		return E_INVALIDARG; // a source only reads
	if (!fileName)
		return E_INVALIDARG;
	FILE *f = WIN_wfopen(fileName, "rb");
	if (!f)
		return E_FAIL;
	std::vector<BYTE> bytes;
	BYTE chunk[65536];
	size_t n;
	while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
		bytes.insert(bytes.end(), chunk, chunk + n);
	fclose(f);
	DS_wave_info_s info;
	if (FAILED(DS_WaveParse(bytes.data(), bytes.size(), &info)))
		return E_FAIL;
	// The format's extra bytes follow the structure in the same block: a cbSize of 32 needs
	// sizeof(WAVEFORMATEX) + 32 bytes.
	const size_t fmtBytes = sizeof(WAVEFORMATEX) + info.format.cbSize;
	m_format = (WAVEFORMATEX *)new (std::nothrow) BYTE[fmtBytes];
	if (!m_format)
		return E_OUTOFMEMORY;
	std::memcpy(m_format, &info.format, sizeof(WAVEFORMATEX));
	if (info.format.cbSize)
		std::memcpy((BYTE *)m_format + sizeof(WAVEFORMATEX), bytes.data() + info.extraOffset,
		            info.format.cbSize);
	m_ownsFormat = true;
	// The swap comes after the extra format bytes were copied, as that copy reads from `bytes`.
	// m_dataOffset then counts from the start of the whole file, header included.
	m_file.swap(bytes);
	m_dataOffset = info.dataOffset;
	m_size = info.dataSize;
	m_fromMemory = false;
	return Rewind();
}

// Only the format is copied. `data` must stay valid until ForgetMemory or Close.
HRESULT CWaveSource::OpenFromMemory(const BYTE *data, DWORD size, WAVEFORMATEX *format, DWORD mode)
{
	Close();
	if (mode != READ)
		return E_INVALIDARG; // a source only reads
	if (!format)
		return E_INVALIDARG;
	// The format is copied: callers free theirs with the PCM once the sound is made.
	const size_t fmtBytes =
	    sizeof(WAVEFORMATEX) + (format->wFormatTag == WAVE_FORMAT_PCM ? 0 : format->cbSize);
	m_format = (WAVEFORMATEX *)new (std::nothrow) BYTE[fmtBytes];
	if (!m_format)
		return E_OUTOFMEMORY;
	std::memcpy(m_format, format, fmtBytes);
	// cbSize has no meaning for PCM and no extra bytes were copied, so it is zeroed to keep
	// readers inside the block.
	if (format->wFormatTag == WAVE_FORMAT_PCM)
		m_format->cbSize = 0;
	m_ownsFormat = true;
	m_fromMemory = true;
	m_mem = data;
	m_size = size;
	m_pos = 0;
	return S_OK;
}

HRESULT CWaveSource::Rewind()
{
	m_pos = 0;
	return S_OK;
}

// The end of the data is not an error: the result is S_OK with a count of 0, which FillBuffer
// takes as the sign to write silence or stop repeating.
HRESULT CWaveSource::Read(BYTE *buffer, DWORD bytes, DWORD *read)
{
	if (read)
		*read = 0;
	if (!buffer || !read)
		return E_INVALIDARG;
	const BYTE *base = m_fromMemory ? m_mem : (m_file.empty() ? nullptr : m_file.data() + m_dataOffset);
	if (!base)
		return S_OK;
	// m_pos never passes m_size, so the unsigned subtraction cannot wrap. With 1000 bytes,
	// position 900 and 256 asked for, 100 are copied.
	const DWORD n = bytes < m_size - m_pos ? bytes : m_size - m_pos;
	std::memcpy(buffer, base + m_pos, n);
	m_pos += n;
	*read = n;
	return S_OK;
}

HRESULT CWaveSource::Close()
{
	// The format was allocated as a BYTE array, so it is freed as one.
	if (m_ownsFormat)
		delete[](BYTE *) m_format;
	m_format = nullptr;
	m_ownsFormat = false;
	// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
	std::vector<BYTE>().swap(m_file);
	m_mem = nullptr;
	m_size = m_pos = m_dataOffset = 0;
	return S_OK;
}

// ---- CSound ---------------------------------------------------------------------------------

CSound::CSound(IDirectSoundBuffer **buffers, DWORD size, DWORD count, CWaveSource *source, DWORD flags)
    : m_buffers(new IDirectSoundBuffer *[count]), m_size(size), m_source(source), m_count(count),
      m_flags(flags)
{
	// The pointers are taken over without AddRef: the references now belong to this object, and
	// the caller frees only its array.
	for (DWORD i = 0; i < count; i++)
		m_buffers[i] = buffers[i];
	// Duplicated buffers share one block of sample memory, but buffers created one by one for
	// effects each have their own, so every buffer is filled.
	for (DWORD i = 0; i < count; i++)
		FillBuffer(m_buffers[i], FALSE);
}

CSound::~CSound()
{
	for (DWORD i = 0; i < m_count; i++)
		if (m_buffers[i])
			m_buffers[i]->Release();
	delete[] m_buffers;
	delete m_source;
}

IDirectSoundBuffer *CSound::GetBufferAt(DWORD i) const
{
	return m_buffers && i < m_count ? m_buffers[i] : nullptr;
}

// The search starts one past the last pick and wraps. With 4 buffers and m_rr at 1 it tries 2, 3,
// 0, 1, and if all of them play, it stops and returns 2. A single buffer keeps index 0 and is cut
// off when it is still playing.
IDirectSoundBuffer *CSound::PickFreeBuffer()
{
	if (!m_buffers || m_count == 0)
		return nullptr;
	if (m_count > 1)
		m_rr++;
	// A buffer whose status cannot be read counts as busy.
	auto isFree = [&](DWORD i) {
		DWORD st = 0;
		return m_buffers[i] && SUCCEEDED(m_buffers[i]->GetStatus(&st)) && !(st & DSBSTATUS_PLAYING);
	};
	for (DWORD i = m_rr; i < m_count; i++)
		if (isFree(i)) {
			m_rr = m_lastBuffer = i;
			return m_buffers[i];
		}
	if (m_count >= 2 && m_rr > 0)
		for (DWORD i = 0; i < m_rr && i < m_count; i++)
			if (isFree(i)) {
				m_rr = m_lastBuffer = i;
				return m_buffers[i];
			}
	// Every voice plays: steal the one at the round-robin index.
	if (m_rr >= m_count)
		m_rr = 0;
	m_lastBuffer = m_rr;
	if (m_buffers[m_rr])
		m_buffers[m_rr]->Stop();
	return m_buffers[m_rr];
}

// S_FALSE means that nothing was lost, S_OK that the memory was restored. Both pass a FAILED test,
// so callers that need to refill look at *restored.
HRESULT CSound::RestoreBuffer(IDirectSoundBuffer *b, BOOL *restored)
{
	if (!b)
		return CO_E_NOTINITIALIZED;
	if (restored)
		*restored = FALSE;
	DWORD st = 0;
	HRESULT hr = b->GetStatus(&st);
	if (FAILED(hr))
		return hr;
	if (!(st & DSBSTATUS_BUFFERLOST))
		return S_FALSE;
	// This blocks the calling thread in steps of 10 ms for as long as DirectSound reports the
	// buffer as lost.
	while ((hr = b->Restore()) == DSERR_BUFFERLOST)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	if (restored)
		*restored = TRUE;
	return S_OK;
}

// Writes the source's data from its start over the whole buffer. What the data does not cover
// becomes silence or, with `repeat`, the data again.
HRESULT CSound::FillBuffer(IDirectSoundBuffer *b, BOOL repeat)
{
	if (!b)
		return CO_E_NOTINITIALIZED;
	RestoreBuffer(b, nullptr);
	void *p1 = nullptr, *p2 = nullptr;
	DWORD n1 = 0, n2 = 0;
	// Locking from offset 0 for the full size cannot wrap, so the whole buffer lies in the first
	// region and the second stays empty.
	HRESULT hr = b->Lock(0, m_size, &p1, &n1, &p2, &n2, 0);
	if (FAILED(hr))
		return hr;
	WAVEFORMATEX *fmt = m_source ? m_source->GetFormat() : nullptr;
	// 8-bit PCM is unsigned with its middle at 0x80; 16-bit samples are signed, so their silence
	// is 0.
	const int silence = fmt && fmt->wBitsPerSample == 8 ? 0x80 : 0;
	DWORD got = 0;
	if (m_source) {
		m_source->Rewind();
		m_source->Read((BYTE *)p1, n1, &got);
	}
	if (got == 0) {
		std::memset(p1, silence, n1);
	} else if (got < n1) {
		// 400 bytes of data in a buffer of 1000 are laid down as 400, 400 and 200. A read that
		// gives nothing ends the loop, which would otherwise never finish.
		if (repeat) {
			DWORD filled = got;
			while (filled < n1) {
				m_source->Rewind();
				DWORD r = 0;
				m_source->Read((BYTE *)p1 + filled, n1 - filled, &r);
				if (r == 0)
					break;
				filled += r;
			}
			if (filled < n1)
				std::memset((BYTE *)p1 + filled, silence, n1 - filled);
		} else {
			std::memset((BYTE *)p1 + got, silence, n1 - got);
		}
	}
	b->Unlock(p1, n1, p2, n2);
	return S_OK;
}

IDirectSoundBuffer *CSound::PrepareBuffer(HRESULT *hr)
{
	*hr = CO_E_NOTINITIALIZED;
	if (!m_buffers)
		return nullptr;
	IDirectSoundBuffer *b = PickFreeBuffer();
	*hr = E_FAIL;
	if (!b)
		return nullptr;
	BOOL restored = FALSE;
	*hr = RestoreBuffer(b, &restored);
	if (FAILED(*hr))
		return nullptr;
	// Restored memory does not hold the old samples, so it is filled again before it is played. A
	// buffer that was not lost skips this.
	if (restored && FAILED(*hr = FillBuffer(b, FALSE)))
		return nullptr;
	*hr = S_OK;
	return b;
}

// A buffer keeps the settings of its last play, so they are set again each time. DirectSound
// refuses a control the buffer was not created with, hence the flag tests. A `freq` of 0xFFFFFFFF
// leaves the frequency as it is, and `start` is an offset in bytes.
HRESULT CSound::Play(DWORD priority, DWORD flags, LONG volume, DWORD freq, LONG pan, DWORD start)
{
	HRESULT hr;
	IDirectSoundBuffer *b = PrepareBuffer(&hr);
	if (!b)
		return hr;
	if (m_flags & DSBCAPS_CTRLVOLUME)
		b->SetVolume(volume);
	if (freq != 0xFFFFFFFF && (m_flags & DSBCAPS_CTRLFREQUENCY))
		b->SetFrequency(freq);
	if (m_flags & DSBCAPS_CTRLPAN)
		b->SetPan(pan);
	b->SetCurrentPosition(start);
	return b->Play(0, priority, flags);
}

HRESULT CSound::Play3D(const DS3DBUFFER *p3d, DWORD priority, DWORD flags, DWORD freq, LONG volume,
                       DWORD start)
{
	HRESULT hr;
	IDirectSoundBuffer *b = PrepareBuffer(&hr);
	if (!b)
		return hr;
	if (m_flags & DSBCAPS_CTRLFREQUENCY)
		b->SetFrequency(freq);
	if (m_flags & DSBCAPS_CTRLVOLUME)
		b->SetVolume(volume);
	b->SetCurrentPosition(start);
	IDirectSound3DBuffer *b3 = nullptr;
	// Only buffers created with DSBCAPS_CTRL3D have this interface; for others the call fails and
	// nothing is played.
	hr = b->QueryInterface(IID_IDirectSound3DBuffer, (void **)&b3);
	if (FAILED(hr))
		return hr;
	DS3DBUFFER p;
	p.dwSize = sizeof p;
	b3->GetAllParameters(&p);
	// The caller's record replaces all of `p`, dwSize included, so the caller must have set
	// dwSize.
	std::memcpy(&p, p3d, sizeof p);
	// The 3D settings take effect at once and before Play, so the sound does not start at the
	// place of the buffer's previous play.
	hr = b3->SetAllParameters(&p, DS3D_IMMEDIATE);
	if (SUCCEEDED(hr))
		hr = b->Play(0, priority, flags);
	b3->Release();
	return hr;
}

HRESULT CSound::StopAll()
{
	HRESULT hr = S_OK;
	// The results are ORed: the failure bit survives from any buffer, so test with FAILED and do
	// not read the value as one particular error. Stop leaves the play positions alone; RewindAll
	// resets them.
	for (DWORD i = 0; i < m_count; i++)
		if (m_buffers[i])
			hr |= m_buffers[i]->Stop();
	return hr;
}

HRESULT CSound::RewindAll()
{
	for (DWORD i = 0; i < m_count; i++)
		if (m_buffers[i])
			m_buffers[i]->SetCurrentPosition(0);
	return S_OK;
}

bool CSound::IsAnyPlaying()
{
	for (DWORD i = 0; i < m_count; i++) {
		DWORD st = 0;
		if (m_buffers[i] && SUCCEEDED(m_buffers[i]->GetStatus(&st)) && (st & DSBSTATUS_PLAYING))
			return true;
	}
	return false;
}

// ---- CSoundFactory --------------------------------------------------------------------------

CSoundFactory::~CSoundFactory()
{
	if (m_ds)
		m_ds->Release();
}

// Can be called again: the earlier device is released first. If a step after the creation fails,
// m_ds stays set until the next Init or the destructor, so callers must go by the result.
HRESULT CSoundFactory::Init(HWND hWnd, DWORD level, const GUID *device)
{
	if (m_ds) {
		m_ds->Release();
		m_ds = nullptr;
	}
	HRESULT hr = DirectSoundCreate(device, &m_ds, nullptr);
	if (FAILED(hr))
		return hr;
	if (FAILED(hr = m_ds->SetCooperativeLevel(hWnd, level)))
		return hr;
	DSCAPS caps = {};
	caps.dwSize = sizeof caps;
	return m_ds->GetCaps(&caps);
}

HRESULT CSoundFactory::SetPrimaryFormat(DWORD channels, DWORD rate, DWORD bits)
{
	if (!m_ds)
		return CO_E_NOTINITIALIZED;
	// DirectSound wants a primary buffer described without size or format, so the format is set on
	// the buffer afterwards.
	DSBUFFERDESC d = {};
	d.dwSize = sizeof d;
	d.dwFlags = DSBCAPS_PRIMARYBUFFER;
	IDirectSoundBuffer *primary = nullptr;
	HRESULT hr = m_ds->CreateSoundBuffer(&d, &primary, nullptr);
	if (FAILED(hr))
		return hr;
	WAVEFORMATEX f = {};
	f.wFormatTag = WAVE_FORMAT_PCM;
	f.nChannels = (WORD)channels;
	f.nSamplesPerSec = rate;
	f.wBitsPerSample = (WORD)bits;
	// 16 bits and 2 channels give 16 / 8 * 2 = 4 bytes a frame, and at 44100 Hz 176400 bytes a
	// second.
	f.nBlockAlign = (WORD)(bits / 8 * channels);
	f.nAvgBytesPerSec = f.nBlockAlign * rate;
	hr = primary->SetFormat(&f);
	if (SUCCEEDED(hr))
		hr = primary->Play(0, 0, DSBPLAY_LOOPING);
	primary->Release();
	return hr;
}

HRESULT CSoundFactory::Get3DListener(IDirectSound3DListener **out)
{
	if (!out)
		return E_INVALIDARG;
	if (!m_ds)
		return CO_E_NOTINITIALIZED;
	*out = nullptr;
	DSBUFFERDESC d = {};
	d.dwSize = sizeof d;
	// DirectSound hands out the listener only from a primary buffer created with 3D control.
	d.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRL3D;
	IDirectSoundBuffer *primary = nullptr;
	HRESULT hr = m_ds->CreateSoundBuffer(&d, &primary, nullptr);
	if (FAILED(hr))
		return hr;
	hr = primary->QueryInterface(IID_IDirectSound3DListener, (void **)out);
	// The listener holds its own reference, so dropping this one does not end it. The caller
	// releases the listener.
	primary->Release();
	return hr;
}

// Owns `src` from the call on: each failure deletes it, and success hands it to the new CSound.
// Callers must not delete it afterwards, and must have checked m_ds and that count is at least 1.
HRESULT CSoundFactory::CreateBuffers(CSound **out, CWaveSource *src, DWORD flags, const GUID &alg,
                                     DWORD count, bool logDup)
{
	const DWORD size = src->GetSize();
	if (size == 0) {
		delete src;
		return E_FAIL;
	}
	IDirectSoundBuffer **buffers = new (std::nothrow) IDirectSoundBuffer *[count]();
	if (!buffers) {
		delete src;
		return E_OUTOFMEMORY;
	}
	DSBUFFERDESC d = {};
	d.dwSize = sizeof d;
	d.dwFlags = flags;
	d.dwBufferBytes = size;
	// The format is borrowed from the source, so the source has to outlive the creation of the
	// buffers.
	d.lpwfxFormat = src->GetFormat();
	d.guid3DAlgorithm = alg;
	HRESULT result = m_ds->CreateSoundBuffer(&d, &buffers[0], nullptr);
	HRESULT hr = result;
	// DS_NO_VIRTUALIZATION is a success code, so the FAILED test below lets it pass.
	if (result == DS_NO_VIRTUALIZATION)
		result = S_OK; // the platform substituted its own 3D algorithm
	if (FAILED(hr)) {
		delete[] buffers;
		delete src;
		return hr;
	}
	// DirectSound cannot duplicate a buffer that has effects, so those are created anew from the
	// same description; others share the first one's memory.
	for (DWORD i = 1; i < count; i++) {
		hr = (flags & DSBCAPS_CTRLFX) ? m_ds->CreateSoundBuffer(&d, &buffers[i], nullptr)
		                              : m_ds->DuplicateSoundBuffer(buffers[0], &buffers[i]);
		if (FAILED(hr)) {
			if (logDup)
				S_LOG_ERR("DuplicateSoundBuffer failed hr%d dwNumBuffers%d curr%d\n", (int)hr, (int)count,
				          (int)i);
			// Only the buffers made so far are released: a failure at i = 2 releases 0 and 1.
			for (DWORD k = 0; k < i; k++)
				buffers[k]->Release();
			delete[] buffers;
			delete src;
			return hr;
		}
	}
	*out = new CSound(buffers, size, count, src, flags);
	// Only the array is freed here; the buffers in it now belong to the CSound.
	delete[] buffers;
	return result;
}

// The source stays with the sound and keeps the file's bytes, so a lost buffer can be refilled
// with the real samples.
HRESULT CSoundFactory::CreateFromFile(CSound **out, const char16_t *fileName, DWORD flags, const GUID &alg,
                                      DWORD count)
{
	if (!m_ds)
		return CO_E_NOTINITIALIZED;
	if (!fileName || !out || count == 0)
		return E_INVALIDARG;
	CWaveSource *src = new CWaveSource();
	HRESULT hr = src->Open(fileName, nullptr, CWaveSource::READ);
	if (FAILED(hr)) {
		delete src;
		return hr;
	}
	return CreateBuffers(out, src, flags, alg, count, false);
}

HRESULT CSoundFactory::CreateFromMemory(CSound **out, const BYTE *data, DWORD bytes,
                                        const WAVEFORMATEX *format, DWORD flags, const GUID &alg, DWORD count)
{
	if (!m_ds)
		return CO_E_NOTINITIALIZED;
	if (!data || !out || !format || count == 0)
		return E_INVALIDARG;
	CWaveSource *src = new CWaveSource();
	HRESULT hr = src->OpenFromMemory(data, bytes, const_cast<WAVEFORMATEX *>(format), CWaveSource::READ);
	if (FAILED(hr)) {
		delete src;
		return hr;
	}
	// On failure `src` is already deleted, so it may be touched only after a success.
	hr = CreateBuffers(out, src, flags, alg, count, true);
	// The caller frees its PCM right after; a restored buffer would refill with silence.
	if (SUCCEEDED(hr))
		src->ForgetMemory();
	return SUCCEEDED(hr) ? S_OK : hr;
}
