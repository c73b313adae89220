// snd_main_load.cpp: loading sound files into sample slots (WAV, Ogg Vorbis whole or streamed),
// freeing slots, and the play positions kept across a device reset (see snd_main.h).
#include "snd/snd_main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dsound/ds_wave.h"
#include "platform/win32/win_file.h"
#include "snd/snd_dsound.h"
#include "snd/snd_guard.h"
#include "snd/snd_stream.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

namespace {

const unsigned kMaxWavFile = 10485760;

#define SND_LOAD_LOG_AT(line, func) S_ConsolePrintfE("l:%d f:%s file:%s \n", line, func, "snd_main_load")

size_t WLen(const char16_t *s)
{
	size_t n = 0;
	while (s && s[n])
		n++;
	return n;
}

// `base` + `ext` into `out` (MAX_PATH units); false when too long.
bool Join(char16_t *out, const char16_t *base, size_t baseLen, const char16_t *ext)
{
	const size_t e = WLen(ext);
	if (baseLen + e + 1 > MAX_PATH)
		return false;
	std::memcpy(out, base, baseLen * sizeof(char16_t));
	std::memcpy(out + baseLen, ext, (e + 1) * sizeof(char16_t));
	return true;
}

// The whole file, or false.
bool ReadWhole(const char16_t *path, std::vector<uint8_t> &out, uint64_t limit)
{
	FILE *f = WIN_wfopen(path, "rb");
	if (!f)
		return false;
	// Read straight into the vector: one read of the file's length (and one byte more, to see
	// its end), then on in pieces if it grew meanwhile.
	struct stat st;
	size_t room = 65536;
	if (fstat(fileno(f), &st) == 0 && st.st_size > 0) {
		if ((uint64_t)st.st_size > limit) {
			fclose(f);
			return false;
		}
		room = (size_t)st.st_size + 1;
	}
	const size_t start = out.size();
	size_t at = start;
	bool ok = true;
	for (;;) {
		out.resize(at + room);
		const size_t n = fread(out.data() + at, 1, room, f);
		at += n;
		if (at - start > limit) {
			ok = false;
			break;
		}
		if (n < room)
			break;
		room = 65536;
	}
	out.resize(at);
	fclose(f);
	return ok;
}

WAVEFORMATEX Pcm16(unsigned channels, unsigned rate)
{
	WAVEFORMATEX f = {};
	f.wFormatTag = WAVE_FORMAT_PCM;
	f.nChannels = (WORD)channels;
	f.nSamplesPerSec = rate;
	f.wBitsPerSample = 16;
	f.nBlockAlign = (WORD)(channels * 2);
	f.nAvgBytesPerSec = rate * channels * 2;
	return f;
}

// A temporary buffer used as locked decoding memory; released on scope exit.
struct TempBuffer
{
	IDirectSoundBuffer *buf = nullptr;
	void *p1 = nullptr, *p2 = nullptr;
	DWORD n1 = 0, n2 = 0;
	bool locked = false;

	HRESULT Create(DWORD bytes, DWORD flags, WAVEFORMATEX &fmt, const GUID &alg)
	{
		if (!g_sndFactory || !g_sndFactory->GetDirectSound())
			return CO_E_NOTINITIALIZED;
		DSBUFFERDESC d = {};
		d.dwSize = sizeof d;
		d.dwFlags = flags;
		d.dwBufferBytes = bytes;
		d.lpwfxFormat = &fmt;
		d.guid3DAlgorithm = alg;
		HRESULT hr = g_sndFactory->GetDirectSound()->CreateSoundBuffer(&d, &buf, nullptr);
		if (FAILED(hr))
			return hr;
		hr = buf->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
		locked = SUCCEEDED(hr);
		return hr;
	}
	~TempBuffer()
	{
		if (buf) {
			if (locked)
				buf->Unlock(p1, n1, p2, n2);
			buf->Release();
		}
	}
};

// Why DirectSound refuses a WAV format, in words for the log: its buffers take PCM (tag 1) of
// one or two channels, 8 or 16 bits, at 100 to 200000 Hz.
void LogWavFormat(const char16_t *file, const WAVEFORMATEX *f)
{
	const BYTE *extra = (const BYTE *)f + sizeof(WAVEFORMATEX);
	const unsigned sub = f->wFormatTag == WAVE_FORMAT_EXTENSIBLE && f->cbSize >= 22 ? extra[6] | extra[7] << 8 : 0;
	const char16_t *kind = f->wFormatTag == WAVE_FORMAT_PCM          ? u"PCM"
	                       : f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? u"IEEE float"
	                       : f->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? (sub == WAVE_FORMAT_PCM ? u"extensible, PCM"
	                                                                  : sub == WAVE_FORMAT_IEEE_FLOAT
	                                                                      ? u"extensible, IEEE float"
	                                                                      : u"extensible")
	                                                                 : u"compressed";
	S_ConsolePrintfE(u" load snd %s - format tag 0x%04X (%s), %u channels, %u bits, %u Hz; sound buffers take "
	                 u"PCM (tag 1) of 1 or 2 channels, 8 or 16 bits, 100 to 200000 Hz.\n",
	                 file, (unsigned)f->wFormatTag, kind, (unsigned)f->nChannels, (unsigned)f->wBitsPerSample,
	                 (unsigned)f->nSamplesPerSec);
}

// The channel count and rate of the Vorbis identification header that opens an Ogg Vorbis file
// (the first packet of its first page), read by hand: a refusal is explained without running the
// decoder on the bytes again. False when the bytes do not start that way.
bool VorbisIdHeader(const void *data, unsigned size, unsigned *channels, unsigned *rate)
{
	const uint8_t *d = (const uint8_t *)data;
	if (!d || size < 27 || std::memcmp(d, "OggS", 4) != 0)
		return false;
	const unsigned at = 27u + d[26]; // the page header, then its segment table
	if (at + 16 > size || d[at] != 1 || std::memcmp(d + at + 1, "vorbis", 6) != 0)
		return false;
	*channels = d[at + 11];
	*rate = (unsigned)d[at + 12] | (unsigned)d[at + 13] << 8 | (unsigned)d[at + 14] << 16 |
	        (unsigned)d[at + 15] << 24;
	return true;
}

// The log line of an Ogg file the loader refused (the guard has logged a decoder that died).
void LogOggRefusal(const char16_t *file, const void *data, unsigned size)
{
	unsigned channels = 0, rate = 0;
	SND_LOAD_LOG_AT(__LINE__, "SND_CDirectSound::CreateBufferOgg");
	if (!VorbisIdHeader(data, size, &channels, &rate))
		S_ConsolePrintfE(u" load snd %s - not an Ogg Vorbis file.\n", file);
	else if (channels < 1 || channels > 2 || rate < DSBFREQUENCY_MIN || rate > DSBFREQUENCY_MAX)
		S_ConsolePrintfE(u" load snd %s - Ogg Vorbis of %u channels at %u Hz; sound buffers take 1 or 2 "
		                 u"channels at 100 to 200000 Hz.\n",
		                 file, channels, rate);
	else
		S_ConsolePrintfE(u" load snd %s - the Ogg Vorbis file holds no sound that decodes.\n", file);
}

// Frees a slot's stream feeder, Ogg reader and compressed copy, in that order (each uses the next).
void FreeStream(SND_sample_s &s)
{
	delete s.stream;
	s.stream = nullptr;
	delete s.ogg; // closes its decoder
	s.ogg = nullptr;
	delete s.memFile;
	s.memFile = nullptr;
}

} // namespace

int SND_CDirectSound::LoadSample(int *slotOut, const char *name, DWORD count, const char16_t *path,
                                 DWORD flags, bool music, bool streamed, float minDistance, float maxDistance,
                                 int alg3D)
{
	if (!name || !path)
		return 1;
	if (count == 0)
		count = 1;
	int slot = FindSample(name);
	const bool reloading = slot >= 0;
	if (reloading) {
		SND_sample_s &s = m_slots[slot];
		if (s.sound) {
			s.sound->StopAll();
			delete s.sound;
			s.sound = nullptr;
		}
		if (s.stream)
			s.stream->SetBuffer(nullptr);
	} else {
		slot = FindFreeSlot();
		if (slot < 0)
			return 1;
		ReleaseSample(slot);
		SND_sample_s &s = m_slots[slot];
		s.music = music;
		s.streamed = streamed;
		std::strncpy(s.name, name, 127);
	}
	if (slotOut)
		*slotOut = slot;
	SND_sample_s &s = m_slots[slot];

	// The candidates: the path without its extension, with ".wav" and with ".ogg".
	const size_t len = WLen(path);
	size_t baseLen = len;
	for (size_t i = len; i > 0; i--) {
		const char16_t c = path[i - 1];
		if (c == u'\\' || c == u'/')
			break;
		if (c == u'.') {
			baseLen = i - 1;
			break;
		}
	}
	char16_t wavName[MAX_PATH], oggName[MAX_PATH], found[MAX_PATH];
	int hr = 1;
	const DWORD asked = flags;
	const char16_t *taken = nullptr; // the file that loaded
	bool tookOgg = false;
	bool wavInArchive = false; // the WAV exists, but only in an archive
	if (Join(wavName, path, baseLen, u".wav") && Join(oggName, path, baseLen, u".ogg")) {
		void *where = nullptr;
		unsigned size = 0;
		int kind = g_fileSearch.Find(wavName, &where, &size);
		wavInArchive = kind == SYS_CFileSearch::FOUND_ARCHIVE;
		void *arch = nullptr;
		unsigned archSize = 0;
		auto oggBranch = [&](const char16_t *file) {
			s.is3D = 0;
			if (kind == SYS_CFileSearch::FOUND_ARCHIVE && where)
				((CMultiFile *)where)->Load(oggName, &arch, &archSize);
			int r = streamed ? CreateBufferOggStream(reloading, slot, file, flags, alg3D, arch, archSize)
			                 : CreateBufferOgg(slot, count, file, flags, alg3D, arch, archSize);
			if (r != 0 && (flags & DSBCAPS_CTRL3D)) {
				delete s.sound;
				s.sound = nullptr;
				flags &= ~(DWORD)DSBCAPS_CTRL3D;
				// The retry reads the same data: from the archive when it came from there.
				r = s.streamed ? CreateBufferOggStream(reloading, slot, file, flags, alg3D, arch, archSize)
				               : CreateBufferOgg(slot, count, file, flags, alg3D, arch, archSize);
			}
			if (arch)
				SYS_FileFree(&arch);
			if (r == 0) {
				taken = file;
				tookOgg = true;
			}
			return r;
		};
		auto wavBranch = [&](const char16_t *file) {
			int r = CreateBufferWav(slot, count, file, flags, alg3D);
			if (r != 0 && (flags & DSBCAPS_CTRL3D)) {
				delete s.sound;
				s.sound = nullptr;
				s.is3D = 0;
				r = CreateBufferWav(slot, count, file, flags & ~(DWORD)DSBCAPS_CTRL3D, alg3D);
				if (r == 0)
					flags &= ~(DWORD)DSBCAPS_CTRL3D; // the flags that succeeded
			}
			if (r == 0)
				taken = file;
			return r;
		};
		if (kind == SYS_CFileSearch::FOUND_DISK) {
			std::memcpy(found, where, sizeof found);
			found[MAX_PATH - 1] = 0;
			hr = wavBranch(found);
		} else {
			kind = g_fileSearch.Find(oggName, &where, &size);
			if (kind == SYS_CFileSearch::FOUND_DISK) {
				std::memcpy(found, where, sizeof found);
				found[MAX_PATH - 1] = 0;
				hr = oggBranch(found);
			} else {
				hr = wavBranch(wavName);
				if (hr != 0)
					hr = oggBranch(oggName);
			}
		}
	}
	if (hr != 0) {
		s.name[0] = 0;
		if (reloading) {
			// Nothing of the old sample may outlive a failed reload.
			FreeStream(s);
			std::memset(s.savedPos, 0, sizeof s.savedPos);
			std::memset(s.restoreFlags, 0, sizeof s.restoreFlags);
		}
		return hr;
	}
	// What loaded, when it is not what was asked: a WAV in an archive is never read (WAV sounds
	// load from disk only), and a 3D sound that loaded without 3D control plays as a 2D one.
	const bool dropped3D = (asked & DSBCAPS_CTRL3D) && !(flags & DSBCAPS_CTRL3D);
	const bool oggForWav = wavInArchive && tookOgg;
	if (dropped3D || oggForWav) {
		const TCString file(taken ? taken : u"");
		S_ConsolePrintfI("load snd %s: loaded %s%s%s\n", s.name, file.Str() ? file.Str() : "",
		                 dropped3D ? " as a 2D sound (3D dropped)" : "",
		                 oggForWav ? "; its WAV is only in an archive, and WAV sounds load from disk only" : "");
	}
	s.minDistance = minDistance;
	s.maxDistance = maxDistance;
	s.used = 1;
	s.flags = flags;
	if (!reloading) {
		std::memset(s.savedPos, 0, sizeof s.savedPos);
		std::memset(s.restoreFlags, 0, sizeof s.restoreFlags);
	} else {
		RestorePlayPositions();
	}
	return 0;
}

int SND_CDirectSound::CreateBufferWav(unsigned slot, DWORD count, const char16_t *file, DWORD flags,
                                      int alg3D)
{
	if (!g_sndFactory || slot >= SND_SLOTS)
		return 1;
	FILE *f = WIN_wfopen(file, "rb");
	if (!f)
		return 1;
	fseek(f, 0, SEEK_END);
	const long size = ftell(f);
	fclose(f);
	if (size < 0 || (unsigned long)size > kMaxWavFile)
		return 1;
	SND_sample_s &s = m_slots[slot];
	delete s.sound;
	s.sound = nullptr;
	CWaveSource probe;
	const WAVEFORMATEX *fmt =
	    SUCCEEDED(probe.Open(file, nullptr, CWaveSource::READ)) ? probe.GetFormat() : nullptr;
	if (!fmt || fmt->nChannels == 0 || fmt->nSamplesPerSec == 0) {
		SND_LOAD_LOG_AT(409, "SND_CDirectSound::CreateBufferWav");
		S_ConsolePrintfE(u" load snd %s - Invalid wave file format.", file);
		return 1;
	}
	if ((flags & DSBCAPS_CTRL3D) && fmt->nChannels >= 2) {
		SND_LOAD_LOG_AT(414, "SND_CDirectSound::CreateBufferWav");
		S_ConsolePrintfE(u" load snd %s - Wave file must be mono for 3D control.", file);
		return 1;
	}
	if (fmt->wFormatTag != WAVE_FORMAT_PCM) {
		SND_LOAD_LOG_AT(419, "SND_CDirectSound::CreateBufferWav");
		S_ConsolePrintfE(u" load snd %s - Wave file must be PCM for 3D control.", file);
		LogWavFormat(file, fmt); // the line above names 3D control whatever was asked
		return 1;
	}
	if (probe.GetSize() == 0) {
		SND_LOAD_LOG_AT(__LINE__, "SND_CDirectSound::CreateBufferWav");
		S_ConsolePrintfE(u" load snd %s - Wave file holds no sound data.\n", file);
		return 1;
	}
	s.length = (float)probe.GetSize() / (float)(fmt->nChannels * fmt->nSamplesPerSec * 2);
	const GUID &alg = (flags & DSBCAPS_CTRL3D) ? Get3DAlgorithm(alg3D) : DS3DALG_DEFAULT;
	const HRESULT hr = g_sndFactory->CreateFromFile(&s.sound, file, flags, alg, count);
	if (hr == S_OK && (flags & DSBCAPS_CTRL3D))
		s.is3D = 1;
	if (FAILED(hr)) {
		SND_LOAD_LOG_AT(__LINE__, "SND_CDirectSound::CreateBufferWav");
		if (hr == DSERR_BADFORMAT)
			LogWavFormat(file, fmt);
		else
			S_ConsolePrintfE(u" load snd %s - no sound buffer made (0x%08X).\n", file, (unsigned)hr);
	}
	return hr == S_OK ? 0 : (hr ? (int)hr : 1);
}

// A file's bytes: the archive entry as given, or the disk file read whole. The system decoders
// see only bytes the guarded child has decoded to the end (snd_guard.h).
static bool OggBytes(const char16_t *file, const void *arch, unsigned archSize, std::vector<uint8_t> &disk,
                     const void **data, unsigned *size)
{
	if (arch) {
		*data = arch;
		*size = archSize;
		return archSize > 0;
	}
	if (!ReadWhole(file, disk, 0xFFFFFFFFu - 1024u) || disk.empty())
		return false;
	*data = disk.data();
	*size = (unsigned)disk.size();
	return true;
}

int SND_CDirectSound::CreateBufferOgg(unsigned slot, DWORD count, const char16_t *file, DWORD flags,
                                      int alg3D, const void *arch, unsigned archSize)
{
	if (!g_sndFactory || slot >= SND_SLOTS)
		return 1;
	SND_sample_s &s = m_slots[slot];
	std::vector<uint8_t> disk;
	const void *data = nullptr;
	unsigned size = 0;
	if (!OggBytes(file, arch, archSize, disk, &data, &size))
		return 1;
	// Decoded whole by the guarded child: a file that kills the decoder is a failed load.
	SND_guarded_pcm_s pcm;
	const TCString name(file ? file : u"");
	const SND_guard_stats_s before = SND_GuardStats();
	if (!SND_GuardedVorbisDecode(data, size, DSBSIZE_MAX, &pcm, name.Str() ? name.Str() : "ogg")) {
		const SND_guard_stats_s after = SND_GuardStats();
		if (after.deaths == before.deaths && after.unstarted == before.unstarted)
			LogOggRefusal(file, data, size);
		return 1;
	}
	std::vector<uint8_t>().swap(disk);
	if (pcm.rate < DSBFREQUENCY_MIN || pcm.rate > DSBFREQUENCY_MAX || pcm.pcm.empty()) {
		SND_LOAD_LOG_AT(__LINE__, "SND_CDirectSound::CreateBufferOgg");
		S_ConsolePrintfE(u" load snd %s - Ogg Vorbis of %u channels at %u Hz; sound buffers take 1 or 2 "
		                 u"channels at 100 to 200000 Hz.\n",
		                 file, pcm.channels, pcm.rate);
		return 1;
	}
	WAVEFORMATEX fmt = Pcm16(pcm.channels, pcm.rate);
	const uint64_t bytes = pcm.pcm.size();
	const GUID &alg = (flags & DSBCAPS_CTRL3D) ? Get3DAlgorithm(alg3D) : DS3DALG_DEFAULT;
	TempBuffer tmp;
	HRESULT hr = tmp.Create((DWORD)bytes, flags, fmt, alg);
	if (FAILED(hr) || !tmp.locked)
		return hr ? (int)hr : 1;
	std::memcpy(tmp.p1, pcm.pcm.data(), std::min<uint64_t>(tmp.n1, bytes));
	std::vector<uint8_t>().swap(pcm.pcm);
	s.length = (float)bytes / (float)fmt.nAvgBytesPerSec;
	if (fmt.nChannels == 2 && m_reverseStereo)
		SwapStereo(tmp.p1, tmp.n1, 16);
	hr = g_sndFactory->CreateFromMemory(&s.sound, (const BYTE *)tmp.p1, tmp.n1, &fmt, flags, alg, count);
	if (hr == S_OK && (flags & DSBCAPS_CTRL3D))
		s.is3D = 1;
	return hr == S_OK ? 0 : (hr ? (int)hr : 1);
}

int SND_CDirectSound::CreateBufferOggStream(bool reloading, unsigned slot, const char16_t *file, DWORD flags,
                                            int alg3D, const void *arch, unsigned archSize)
{
	if (!g_sndFactory || slot >= SND_SLOTS)
		return 1;
	SND_sample_s &s = m_slots[slot];
	// The stream is decoded here, piece by piece while it plays, behind a guarded child that
	// decodes it from its start ahead of playback (snd_guard.h). The child sends the file's form
	// and its first second once it has opened it: the ring is filled from that, and this
	// process's reader opens its copy only to go on past it, playing what the child has decoded.
	// A file the child dies on within its first second is refused; later, the stream ends where
	// the child died.
	// The bytes are read once into a sealed memory file (a file on disk straight from there; bytes
	// in memory copied), which the child is handed and this process's reader reads: what the child
	// decoded is what this process decodes, whatever becomes of the file on disk meanwhile.
	const TCString name(file ? file : u"");
	const char *what = name.Str() ? name.Str() : "ogg";
	std::unique_ptr<SND_CGuardJob> guard;
	const void *view = nullptr;
	const void *data = nullptr;
	unsigned size = 0;
	if (arch) {
		if (archSize == 0)
			return 1;
		guard.reset(SND_CGuardJob::Start(SND_GUARD_VORBIS, arch, archSize, what, -1, &view));
		size = archSize;
	} else {
		std::string linuxPath;
		size_t bytes = 0;
		const int mem = file && WIN_PathToLinux(file, linuxPath)
		                    ? SND_GuardFileCopy(linuxPath.c_str(), 0xFFFFFFFFu - 1024u, &bytes, &view)
		                    : -1;
		if (mem < 0)
			return 1;
		size = (unsigned)bytes;
		guard.reset(SND_CGuardJob::Start(SND_GUARD_VORBIS, nullptr, 0, what, mem));
		close(mem);
	}
	// The mapping is the reader's source (kept with the slot) or, on a reload, only this load's.
	std::unique_ptr<SND_CMemoryFile> memFile(view ? SND_CMemoryFile::FromMapping(view, size) : nullptr);
	data = view;
	if (!guard || !memFile)
		return 1;
	SND_guard_head_s *head = guard->Head();
	if (!head)
		return 1; // the loader refuses a file the decoder cannot open without a line of its own
	if (head->rate < DSBFREQUENCY_MIN || head->rate > DSBFREQUENCY_MAX || head->frames == 0) {
		LogOggRefusal(file, data, size);
		return 1;
	}
	WAVEFORMATEX fmt = Pcm16(head->channels, head->rate);
	const ogg_int64_t frames = (ogg_int64_t)head->frames;
	std::unique_ptr<SND_COggFile> reader;
	if (!reloading) {
		reader.reset(new SND_COggFile());
		if (!reader->Open(memFile.get(), head->channels, head->rate, head->frames, head->seekable,
		                  std::move(head->pcm)))
			return 1;
	}
	const unsigned rate = fmt.nSamplesPerSec;
	const uint64_t total = (uint64_t)frames * fmt.nBlockAlign;
	if (total < fmt.nAvgBytesPerSec) {
		// Shorter than the ring: loaded whole, as an ordinary sample.
		guard.reset();
		s.streamed = 0;
		return CreateBufferOgg(slot, 1, file, flags, alg3D, data, size);
	}
	HRESULT hr;
	{
		TempBuffer tmp;
		hr = tmp.Create(fmt.nAvgBytesPerSec, flags, fmt, DS3DALG_DEFAULT);
		if (FAILED(hr) || !tmp.locked)
			return hr ? (int)hr : 1;
		std::memset(tmp.p1, 0, tmp.n1);
		s.length = (float)((double)total / fmt.nAvgBytesPerSec);
		hr = g_sndFactory->CreateFromMemory(&s.sound, (const BYTE *)tmp.p1, tmp.n1, &fmt, flags,
		                                    DS3DALG_DEFAULT, 1);
	}
	if (hr != S_OK)
		return hr ? (int)hr : 1;
	if (flags & DSBCAPS_CTRL3D)
		s.is3D = 1;
	if (!reloading) {
		FreeStream(s);
		if (reader) {
			s.memFile = memFile.release();
			s.ogg = reader.release();
			s.ogg->SetGuard(guard.release());
			s.stream = new SND_CStreamBuffer(s.sound->GetBufferAt(0), rate, s.ogg);
			// The ring holds what the child handed over, and what it passed after that when the
			// head was cut short: a file it died on within the first second is refused.
			const SND_CGuardJob *g = s.ogg->Guard();
			if (g && g->Died() && g->Passed() < rate) {
				FreeStream(s);
				ReleaseSampleBuffers((int)slot);
				s.is3D = 0;
				return 1;
			}
		}
	}
	return 0;
}

int SND_CDirectSound::ReleaseSample(int slot)
{
	if (slot < 0 || slot >= SND_SLOTS)
		return 0;
	SND_sample_s &s = m_slots[slot];
	FreeStream(s);
	free(s.data);
	s.data = nullptr;
	ReleaseSampleBuffers(slot);
	std::memset(&s, 0, sizeof s);
	return 0;
}

void SND_CDirectSound::ReleaseSampleBuffers(int slot)
{
	if (slot < 0 || slot >= SND_SLOTS || !m_slots[slot].sound)
		return;
	CSound *snd = m_slots[slot].sound;
	if (snd->IsAnyPlaying()) {
		snd->StopAll();
		snd->RewindAll();
	}
	delete snd;
	m_slots[slot].sound = nullptr;
	if (m_slots[slot].stream)
		m_slots[slot].stream->SetBuffer(nullptr);
}

void SND_CDirectSound::SwapStereo(void *data, unsigned bytes, unsigned bits) const
{
	if (!m_reverseStereo || !data)
		return;
	uint8_t *p = (uint8_t *)data;
	if (bits == 8) {
		for (unsigned i = 0; i + 1 < bytes; i += 2)
			std::swap(p[i], p[i + 1]);
	} else if (bits == 16) {
		for (unsigned i = 0; i + 3 < bytes; i += 4) {
			std::swap(p[i], p[i + 2]);
			std::swap(p[i + 1], p[i + 3]);
		}
	}
}

void SND_CDirectSound::SavePlayPositions()
{
	for (SND_sample_s &s : m_slots) {
		std::memset(s.savedPos, 0, sizeof s.savedPos);
		std::memset(s.restoreFlags, 0, sizeof s.restoreFlags);
		if (!s.sound)
			continue;
		for (DWORD k = 0; k < s.sound->GetBufferCount() && k < 32; k++) {
			IDirectSoundBuffer *b = s.sound->GetBufferAt(k);
			DWORD st = 0;
			if (!b || FAILED(b->GetStatus(&st)) || !(st & DSBSTATUS_PLAYING))
				continue;
			if (s.streamed && s.stream) {
				s.savedPos[k] = s.stream->GetPosition();
			} else {
				DWORD play = 0;
				b->GetCurrentPosition(&play, nullptr);
				s.savedPos[k] = play;
			}
			s.restoreFlags[k] = 1;
		}
	}
}

void SND_CDirectSound::RestorePlayPositions()
{
	for (SND_sample_s &s : m_slots) {
		if (!s.sound)
			continue;
		for (DWORD k = 0; k < s.sound->GetBufferCount() && k < 32; k++)
			if (s.savedPos[k])
				if (IDirectSoundBuffer *b = s.sound->GetBufferAt(k))
					if (!s.streamed)
						b->SetCurrentPosition(s.savedPos[k]);
		if (s.streamed && s.stream)
			s.stream->SetBuffer(s.sound->GetBufferAt(0));
	}
}
