// vid_decoder.cpp: stream records, the decoder's header reading, decode step, sound pump and clock.
#include "snd/vid_decoder.h"

#include "platform/win32/win_file.h"
#include "settings/sys_hdwset.h"
#include "snd/snd_dsound.h"
#include "snd/snd_guard.h"
#include "snd/snd_main.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_filesearch.h"
#include "sys/s_multifile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

TStream g_vidStreams[VID_SLOTS];
VID_CDecoder *g_vidDecoders[VID_SLOTS];

// The bytes into a memory file mapped as the record's data (the guarded child is handed the
// same file); a plain block when there is no memory file. False when neither can be had.
static bool VID_TakeBytes(TStream &t, const void *bytes, uint32_t count)
{
	const void *view = nullptr;
	const int fd = SND_GuardMemoryFile(bytes, count, &view);
	if (fd >= 0) {
		t.data = const_cast<void *>(view);
		t.memFile = fd;
		t.size = count;
		t.inMemory = 1;
		return true;
	}
	t.data = malloc(count);
	if (!t.data)
		return false;
	memcpy(t.data, bytes, count);
	t.size = count;
	t.inMemory = 1;
	return true;
}

// The disk file at `path`, read whole into a sealed memory file mapped as the record's data: the
// guarded child is handed the same file, so the decoder reads only the bytes the child decoded,
// whatever becomes of the file on disk afterwards. 0, or 1 when it cannot be read.
static int VID_ReadWhole(TStream &t, const char16_t *path)
{
	std::string linuxPath;
	const void *view = nullptr;
	size_t bytes = 0;
	const int fd = WIN_PathToLinux(path, linuxPath) ? SND_GuardFileCopy(linuxPath.c_str(), 0xFFFFFFFFu, &bytes, &view)
	                                                : -1;
	struct stat st;
	if (fd < 0) // an empty file opens, and plays nothing
		return !linuxPath.empty() && stat(linuxPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 ? 0 : 1;
	t.data = const_cast<void *>(view);
	t.memFile = fd;
	t.size = (uint32_t)bytes;
	return 0;
}

// ---- stream records ----

int TStream::Open(const char16_t *fileName, bool wantMemory)
{
	Close();
	if (!fileName || !fileName[0])
		return 1;
	void *where = nullptr;
	unsigned found = 0;
	const int r = g_fileSearch.Find(fileName, &where, &found);
	if (r == 1) {
		if (!wantMemory) {
			inMemory = 0;
			name.Set(static_cast<const char16_t *>(where));
			return 0;
		}
		if (VID_ReadWhole(*this, static_cast<const char16_t *>(where)) != 0)
			return 1;
		inMemory = 1;
		return 0;
	}
	if (r == 2 && where) {
		void *buf = nullptr;
		unsigned bytes = 0;
		if (!static_cast<CMultiFile *>(where)->Load(fileName, &buf, &bytes) || !buf)
			return 1;
		const bool taken = bytes > 0 && VID_TakeBytes(*this, buf, bytes);
		SYS_FileFree(&buf);
		return taken ? 0 : 1;
	}
	return 1;
}

int TStream::OpenMemory(const void *bytes, uint32_t count)
{
	Close();
	if (!bytes || !count)
		return 1;
	return VID_TakeBytes(*this, bytes, count) ? 0 : 1;
}

int TStream::OpenFile()
{
	if (data) // in memory, or read before: read again from its start
		return 0;
	if (inMemory || !name.Str() || !name.Str()[0])
		return 1;
	return VID_ReadWhole(*this, name.Str());
}

int TStream::Close()
{
	if (memFile >= 0) {
		munmap(data, size);
		close(memFile);
		memFile = -1;
		data = nullptr;
	}
	SYS_FileFree(&data);
	inMemory = 0;
	size = 0;
	name.Set(static_cast<const char16_t *>(nullptr));
	return 0;
}

int TStream::Rewind()
{
	return 0; // the bytes are in memory
}

// ---- clock ----

static int64_t (*s_wallClock)() = nullptr;

void VID_SetWallClock(int64_t (*clock)())
{
	s_wallClock = clock;
}

void VID_GetTimeOfDay(int64_t *seconds, int64_t *microseconds)
{
	FILETIME ft;
	GetSystemTimeAsFileTime(&ft);
	const uint64_t t = (uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
	const int64_t us = (int64_t)((t - 116444736000000000ULL) / 10);
	*seconds = us / 1000000;
	*microseconds = us % 1000000;
}

static int64_t WallClockMs()
{
	if (s_wallClock)
		return s_wallClock();
	int64_t s, us;
	VID_GetTimeOfDay(&s, &us);
	return s * 1000 + us / 1000;
}

LONG SND_GetVideoVolumeDS()
{
	return SND_VolumeToDS(g_hdwSet.fx == 0.0f ? 0.0f : g_snd.fxMaster());
}

// ---- decoder ----

VID_CDecoder::~VID_CDecoder()
{
	Close(false);
}

int VID_CDecoder::SetStream(int slot, bool loop)
{
	if (slot < 0 || slot >= VID_SLOTS)
		return 1;
	return SetStreamRecord(&g_vidStreams[slot], loop);
}

// libtheora and libvorbis trust their input: a guarded child of the stream's own decodes it from
// its start ahead of this decoder (snd_guard.h), which reads only bytes the child has decoded.
static SND_CGuardJob *VID_GuardStream(TStream *stream)
{
	if (!stream)
		return nullptr;
	const TCString name(stream->name.Str() ? stream->name.Str() : u"");
	const char *what = name.Str() ? name.Str() : "video";
	return stream->data ? SND_CGuardJob::Start(SND_GUARD_VIDEO, stream->data, stream->size, what, stream->memFile)
	                    : nullptr;
}

int VID_CDecoder::SetStreamRecord(TStream *stream, bool loop)
{
	m_stream = stream;
	m_loop = loop ? 1 : 0;
	DropAudio();
	delete m_guard;
	m_guard = VID_GuardStream(stream);
	if (!m_guard) {
		ClearCodecs();
		return 1;
	}
	m_readPos = 0;
	return Open();
}

void VID_CDecoder::Rebind(TStream *stream)
{
	m_stream = stream;
	Reset();
	DropAudio();
}

int VID_CDecoder::ReadChunk(int waitMs)
{
	if (!m_stream || !m_syncInit)
		return 0;
	char *buf = ogg_sync_buffer(&m_sync, VID_CHUNK);
	if (!buf)
		return 0;
	// Only what the guarded child has decoded.
	size_t want = VID_CHUNK;
	if (m_guard && !m_guard->WaitFor((uint64_t)m_readPos + VID_CHUNK, waitMs)) {
		const uint64_t limit = m_guard->Limit();
		want = limit > m_readPos ? (size_t)std::min<uint64_t>(VID_CHUNK, limit - m_readPos) : 0;
	}
	size_t n = 0;
	if (m_stream->data && m_readPos < m_stream->size) {
		n = std::min<size_t>(want, m_stream->size - m_readPos);
		memcpy(buf, static_cast<const char *>(m_stream->data) + m_readPos, n);
	}
	m_readPos += (uint32_t)n;
	ogg_sync_wrote(&m_sync, (long)n);
	return (int)n;
}

bool VID_CDecoder::AtEnd() const
{
	if (!m_stream)
		return true;
	if (m_guard && m_guard->Died() && m_readPos >= m_guard->Passed())
		return true; // the file ends where the guarded child died
	return !m_stream->data || m_readPos >= m_stream->size;
}

void VID_CDecoder::QueuePage(ogg_page *page)
{
	if (m_theoraHeaders)
		ogg_stream_pagein(&m_theoraStream, page);
	if (m_vorbisHeaders)
		ogg_stream_pagein(&m_vorbisStream, page);
}

void VID_CDecoder::ClearCodecs()
{
	if (m_vorbisDecInit) {
		vorbis_block_clear(&m_vorbisBlock);
		vorbis_dsp_clear(&m_vorbisDsp);
	}
	if (m_vorbisHeaders)
		ogg_stream_clear(&m_vorbisStream);
	if (m_theoraHeaders)
		ogg_stream_clear(&m_theoraStream);
	if (m_theoraDecInit)
		theora_clear(&m_theoraState);
	if (m_infoInit) {
		vorbis_comment_clear(&m_vorbisComment);
		vorbis_info_clear(&m_vorbisInfo);
		theora_comment_clear(&m_theoraComment);
		theora_info_clear(&m_theoraInfo);
	}
	if (m_syncInit)
		ogg_sync_clear(&m_sync);
	m_sync = {};
	m_vorbisStream = m_theoraStream = {};
	m_theoraState = {};
	m_vorbisDsp = {};
	m_vorbisBlock = {};
	m_syncInit = m_infoInit = m_theoraDecInit = m_vorbisDecInit = false;
	m_theoraHeaders = m_vorbisHeaders = 0;
	m_open = false;
}

int VID_CDecoder::Open()
{
	ClearCodecs();
	m_width = m_height = 0;
	m_fps = 0;
	ogg_sync_init(&m_sync);
	m_syncInit = true;
	vorbis_info_init(&m_vorbisInfo);
	vorbis_comment_init(&m_vorbisComment);
	theora_comment_init(&m_theoraComment);
	theora_info_init(&m_theoraInfo);
	m_infoInit = true;

	// Beginning-of-stream pages name the logical streams; the first data page ends the scan.
	m_running = 0;
	while (!m_running && ReadChunk() > 0) {
		while (ogg_sync_pageout(&m_sync, &m_page) > 0) {
			if (!ogg_page_bos(&m_page)) {
				QueuePage(&m_page);
				m_running = 1;
				break;
			}
			ogg_stream_state trial;
			ogg_stream_init(&trial, ogg_page_serialno(&m_page));
			ogg_stream_pagein(&trial, &m_page);
			const bool packet = ogg_stream_packetout(&trial, &m_packet) == 1;
			if (packet && !m_theoraHeaders &&
			    theora_decode_header(&m_theoraInfo, &m_theoraComment, &m_packet) >= 0) {
				m_theoraStream = trial;
				m_theoraHeaders = 1;
			} else if (packet && !m_vorbisHeaders &&
			           vorbis_synthesis_headerin(&m_vorbisInfo, &m_vorbisComment, &m_packet) >= 0) {
				m_vorbisStream = trial;
				m_vorbisHeaders = 1;
			} else {
				ogg_stream_clear(&trial);
			}
		}
	}

	// The remaining header packets.
	while ((m_theoraHeaders && m_theoraHeaders < 3) || (m_vorbisHeaders && m_vorbisHeaders < 3)) {
		// Packets of one stream while it lacks headers; false after a broken or rejected one.
		auto headers = [this](int &count, ogg_stream_state &os, const char *message, auto parse) {
			while (count && count < 3) {
				const int r = ogg_stream_packetout(&os, &m_packet);
				if (r == 0)
					break;
				if (r < 0 || parse() < 0) {
					S_ConsolePrintfE("%s", message);
					return false;
				}
				count++;
			}
			return true;
		};
		if (!headers(m_theoraHeaders, m_theoraStream,
		             "Error parsing Theora stream headers; corrupt stream?\n",
		             [this] { return theora_decode_header(&m_theoraInfo, &m_theoraComment, &m_packet); }) ||
		    !headers(
		        m_vorbisHeaders, m_vorbisStream, "Error parsing Vorbis stream headers; corrupt stream?\n",
		        [this] { return vorbis_synthesis_headerin(&m_vorbisInfo, &m_vorbisComment, &m_packet); }))
			return 1;
		if (!((m_theoraHeaders && m_theoraHeaders < 3) || (m_vorbisHeaders && m_vorbisHeaders < 3)))
			break;
		if (ogg_sync_pageout(&m_sync, &m_page) > 0) {
			QueuePage(&m_page);
		} else if (ReadChunk() == 0) {
			S_ConsolePrintfE("End of file while searching for codec headers.\n");
			return 1;
		}
	}

	if (!m_theoraHeaders)
		return 1; // sound alone is no video

	// Pictures beyond any texture's size are refused before the decoder allocates for them.
	if (m_theoraInfo.width > VID_MAX_SIDE || m_theoraInfo.height > VID_MAX_SIDE ||
	    theora_decode_init(&m_theoraState, &m_theoraInfo) != 0) {
		S_ConsolePrintfE("Error parsing Theora stream headers; corrupt stream?\n");
		return 1;
	}
	m_theoraDecInit = true;
	m_width = (int)m_theoraInfo.width;
	m_height = (int)m_theoraInfo.height;
	const uint32_t num = m_theoraInfo.fps_numerator, den = m_theoraInfo.fps_denominator;
	m_fps = den ? (double)num / (double)den : 0.0;
	m_ppMax = 0;
	theora_control(&m_theoraState, TH_DECCTL_GET_PPLEVEL_MAX, &m_ppMax, sizeof m_ppMax);
	m_ppLevel = m_ppMax;
	theora_control(&m_theoraState, TH_DECCTL_SET_PPLEVEL, &m_ppLevel, sizeof m_ppLevel);
	m_ppStep = 0;

	if (m_vorbisHeaders) {
		if (m_vorbisInfo.channels < 1 || vorbis_synthesis_init(&m_vorbisDsp, &m_vorbisInfo) != 0) {
			S_ConsolePrintfE("Error parsing Vorbis stream headers; corrupt stream?\n");
			return 1;
		}
		vorbis_block_init(&m_vorbisDsp, &m_vorbisBlock);
		m_vorbisDecInit = true;
		// Whole sample frames in a fragment, whatever the channel count.
		const uint32_t frame = (uint32_t)m_vorbisInfo.channels * 2;
		m_fragmentSize = VID_FRAGMENT - VID_FRAGMENT % frame;
		if (!m_staging)
			m_staging = static_cast<int16_t *>(malloc(VID_FRAGMENT));
		if (!m_soundBuffer)
			CreateAudioBuffer();
	}
	m_running = 0;
	m_open = true;
	return 0;
}

void VID_CDecoder::CreateAudioBuffer()
{
	if (!g_sndFactory || !g_sndFactory->GetDirectSound() || !m_vorbisHeaders || !m_vorbisDecInit)
		return;
	const int channels = m_vorbisInfo.channels;
	const long rate = m_vorbisInfo.rate;
	if (channels < 1 || channels > 2 || rate < 1 || rate > 200000)
		return; // plain PCM buffers carry mono and stereo; the video then plays silent
	WAVEFORMATEX wfx = {};
	wfx.wFormatTag = WAVE_FORMAT_PCM;
	wfx.nChannels = (WORD)channels;
	wfx.nSamplesPerSec = (DWORD)rate;
	wfx.wBitsPerSample = 16;
	wfx.nBlockAlign = (WORD)(channels * 2);
	wfx.nAvgBytesPerSec = (DWORD)(rate * channels * 2);
	DSBUFFERDESC desc = {};
	desc.dwSize = 36;
	desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
	desc.dwBufferBytes = wfx.nAvgBytesPerSec;
	desc.lpwfxFormat = &wfx;
	desc.guid3DAlgorithm = GUID_NULL_DS;
	IDirectSoundBuffer *buffer = nullptr;
	if (FAILED(g_sndFactory->GetDirectSound()->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer)
		return;
	m_soundBuffer = buffer;
	m_bufferSize = wfx.nAvgBytesPerSec;
	if (!m_staging)
		m_staging = static_cast<int16_t *>(malloc(VID_FRAGMENT));
}

void VID_CDecoder::ReleaseAudio()
{
	free(m_staging);
	m_staging = nullptr;
	m_audioFill = 0;
	m_audioReady = 0;
	if (m_soundBuffer) {
		m_soundBuffer->Stop();
		m_soundBuffer->Release();
		m_soundBuffer = nullptr;
	}
}

void VID_CDecoder::DropAudio()
{
	if (!m_soundBuffer)
		return;
	m_soundBuffer->Stop();
	m_soundBuffer->SetCurrentPosition(0);
	m_soundBuffer->Release();
	m_soundBuffer = nullptr;
}

void VID_CDecoder::StopAudio()
{
	if (m_soundBuffer)
		m_soundBuffer->Stop();
}

void VID_CDecoder::Close(bool keepSound)
{
	ClearCodecs();
	if (!keepSound) {
		ReleaseAudio();
		m_stream = nullptr;
		delete m_guard;
		m_guard = nullptr;
	}
}

void VID_CDecoder::Reset()
{
	if (m_stream)
		m_stream->Rewind();
	m_readPos = 0;
	m_lastPlayCursor = 0;
	m_samplesPlayed = 0;
	Close(true);
	m_running = 0;
	m_pictureReady = 0;
	m_pictureTime = 0;
	m_audioFill = 0;
	m_audioReady = 0;
	m_writeOffset = 0;
	m_playing = 0;
	m_startTime = -1;
}

void VID_CDecoder::ReleaseForReset()
{
	if (!m_soundBuffer)
		return;
	m_soundBuffer->Stop();
	m_soundBuffer->Release();
	m_soundBuffer = nullptr;
	m_hadBuffer = true;
}

void VID_CDecoder::RecreateAfterReset()
{
	if (!m_hadBuffer)
		return;
	m_hadBuffer = false;
	const double now = GetTime();
	CreateAudioBuffer();
	// The new buffer starts from its beginning on the next pump; the clock goes on from here.
	m_writeOffset = 0;
	m_lastPlayCursor = 0;
	m_playing = 0;
	m_audioFill = 0;
	m_audioReady = 0;
	if (m_vorbisHeaders && m_vorbisInfo.rate > 0)
		m_samplesPlayed = (int)(now * (double)m_vorbisInfo.rate);
}

double VID_CDecoder::GetTime()
{
	const int64_t now = WallClockMs();
	if (m_startTime < 0)
		m_startTime = now;
	return (double)(now - m_startTime) * 0.001;
}

void VID_CDecoder::SyncClockToAudio()
{
	if (m_vorbisInfo.rate > 0)
		m_startTime = WallClockMs() - (int64_t)m_samplesPlayed * 1000 / (int64_t)m_vorbisInfo.rate;
}

void VID_CDecoder::WriteAudio(const void *bytes, uint32_t count)
{
	void *p1 = nullptr, *p2 = nullptr;
	DWORD n1 = 0, n2 = 0;
	if (FAILED(m_soundBuffer->Lock(m_writeOffset, count, &p1, &n1, &p2, &n2, 0)))
		return;
	const char *src = static_cast<const char *>(bytes);
	if (p1)
		memcpy(p1, src, std::min<DWORD>(n1, count));
	if (p2 && n1 < count)
		memcpy(p2, src + n1, std::min<DWORD>(n2, count - n1));
	if (m_bufferSize)
		m_writeOffset = (m_writeOffset + n1 + n2) % m_bufferSize;
	m_soundBuffer->Unlock(p1, n1, p2, n2);
}

void VID_CDecoder::PumpAudio()
{
	if (!m_audioReady || !m_soundBuffer || !m_staging)
		return;
	DWORD status = 0;
	if (FAILED(m_soundBuffer->GetStatus(&status)))
		return;
	if (status & DSBSTATUS_BUFFERLOST) {
		HRESULT hr = m_soundBuffer->Restore();
		for (int waited = 0; hr == DSERR_BUFFERLOST && waited < 1000; waited += 10) {
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			hr = m_soundBuffer->Restore();
		}
		if (hr == DSERR_BUFFERLOST)
			return; // gave up for this step; the pictures go on by the clock
	}
	DWORD play = 0, write = 0;
	if (FAILED(m_soundBuffer->GetCurrentPosition(&play, &write))) {
		S_ConsolePrintfE("GetCurrentPosition failed");
		return;
	}
	const uint32_t w = m_writeOffset, f = m_fragmentSize;
	const bool room = w < play ? w < 2 * f : w <= write + 2 * f;
	if (!room)
		return;
	WriteAudio(m_staging, (uint32_t)m_audioFill);
	m_audioFill = 0;
	m_audioReady = 0;
	int64_t played = (int64_t)play - (int64_t)m_lastPlayCursor;
	if (played < 0)
		played += m_bufferSize;
	m_samplesPlayed += (int)((played / 2) / m_vorbisInfo.channels);
	SyncClockToAudio();
	m_lastPlayCursor = play;
	if (!m_playing) {
		m_soundBuffer->Play(0, 0, DSBPLAY_LOOPING);
		m_playing = 1;
		m_soundBuffer->SetVolume((LONG)SND_GetVideoVolumeDS());
	}
}

static inline int16_t PcmSample(float f)
{
	const float v = f * 32767.0f;
	if (!(v == v))
		return 0;
	if (v >= 32767.0f)
		return 32767;
	if (v <= -32768.0f)
		return -32768;
	const int r = (int)(v < 0 ? v - 0.5f : v + 0.5f);
	return (int16_t)std::max(-32768, std::min(32767, r));
}

int VID_CDecoder::DecodeFrame()
{
	if (!m_open || !m_stream)
		return 2;

	// Pictures.
	while (m_theoraHeaders && !m_pictureReady) {
		const int r = ogg_stream_packetout(&m_theoraStream, &m_packet);
		if (r == 0)
			break;
		if (r < 0)
			continue; // a hole in the data: go on with the next packet
		if (m_ppStep) {
			m_ppLevel = std::max(0, std::min(m_ppMax, m_ppLevel + m_ppStep));
			theora_control(&m_theoraState, TH_DECCTL_SET_PPLEVEL, &m_ppLevel, sizeof m_ppLevel);
			m_ppStep = 0;
		}
		if (m_packet.granulepos >= 0)
			theora_control(&m_theoraState, TH_DECCTL_SET_GRANPOS, &m_packet.granulepos,
			               sizeof m_packet.granulepos);
		// An empty packet repeats the previous picture (encoders write them to keep an odd frame
		// rate): it moves the decoder's frame count but brings no new picture to show.
		if (theora_decode_packetin(&m_theoraState, &m_packet) == 0 && m_packet.bytes > 0) {
			m_pictureTime = theora_granule_time(&m_theoraState, m_theoraState.granulepos);
			if (m_pictureTime >= GetTime())
				m_pictureReady = 1;
			else
				m_ppStep = m_ppLevel > 0 ? -1 : 0; // late: not shown
		}
	}

	// Sound, in fragments of interleaved 16-bit PCM; without a buffer it is decoded and dropped.
	while (m_vorbisHeaders && !m_audioReady && m_staging) {
		float **pcm = nullptr;
		const int n = vorbis_synthesis_pcmout(&m_vorbisDsp, &pcm);
		if (n > 0) {
			const int channels = m_vorbisInfo.channels;
			const int k = std::min(n, (((int)m_fragmentSize - m_audioFill) / 2) / channels);
			if (k <= 0)
				break;
			int16_t *out = m_staging + m_audioFill / 2;
			for (int i = 0; i < k; i++)
				for (int c = 0; c < channels; c++)
					*out++ = PcmSample(pcm[c][i]);
			vorbis_synthesis_read(&m_vorbisDsp, k);
			m_audioFill += k * channels * 2;
			if (m_audioFill >= (int)m_fragmentSize) {
				if (m_soundBuffer)
					m_audioReady = 1;
				else
					m_audioFill = 0;
			}
		} else {
			const int r = ogg_stream_packetout(&m_vorbisStream, &m_packet);
			if (r == 0)
				break;
			if (r > 0 && vorbis_synthesis(&m_vorbisBlock, &m_packet) == 0)
				vorbis_synthesis_blockin(&m_vorbisDsp, &m_vorbisBlock);
		}
	}

	// The end of the input: read to its end and no page left over in the sync buffer (a file
	// shorter than one chunk is read whole while the headers are).
	bool leftover = false;
	if (!m_pictureReady && !m_audioReady && AtEnd())
		while (ogg_sync_pageout(&m_sync, &m_page) > 0) {
			QueuePage(&m_page);
			leftover = true;
		}
	if (!leftover && !m_pictureReady && !m_audioReady && AtEnd()) {
		if (!m_loop)
			return 2;
		if (m_soundBuffer) { // the sound and the clock start again from 0
			m_soundBuffer->Stop();
			m_soundBuffer->SetCurrentPosition(0);
		}
		Reset();
		Open();
		return 0;
	}

	// More input while a picture or a fragment is missing.
	if (!(m_pictureReady && FragmentReady())) {
		// A stalled child holds the picture (at most a frame's wait), not the frame.
		ReadChunk(SND_GUARD_FRAME_WAIT_MS);
		while (ogg_sync_pageout(&m_sync, &m_page) > 0)
			QueuePage(&m_page);
	}

	int result = 0;
	if (m_running) {
		if (m_pictureReady && m_pictureTime <= GetTime()) {
			m_pictureReady = 0;
			result = -1;
		}
		PumpAudio();
		if (FragmentReady() && m_pictureReady && m_theoraHeaders && m_theoraInfo.fps_numerator) {
			const double spare = m_pictureTime - GetTime();
			const double frame = (double)m_theoraInfo.fps_denominator / (double)m_theoraInfo.fps_numerator;
			if (spare > 0.25 * frame)
				m_ppStep = m_ppLevel < m_ppMax ? 1 : 0;
			else if (spare < 0.05 * frame)
				m_ppStep = m_ppLevel > 0 ? -1 : 0;
		}
	}
	if (((!m_theoraHeaders || m_pictureReady) && FragmentReady()) || AtEnd())
		m_running = 1;
	return result;
}
