// snd_stream.cpp: byte sources, the Ogg reader and the stream feeder (see snd_stream.h).
#include "snd/snd_stream.h"

#include "snd/snd_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

// ---- SND_CMemoryFile ------------------------------------------------------------------------

SND_CMemoryFile::SND_CMemoryFile(const void *data, uint32_t size)
{
	try {
		m_bytes.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
	} catch (const std::bad_alloc &) {
		// A failed copy leaves m_data null and m_size 0, so Read then gives 0 bytes and Seek
		// accepts only position 0.
		return;
	}
	m_data = m_bytes.data();
	m_size = size;
}

SND_CMemoryFile *SND_CMemoryFile::FromMapping(const void *view, uint32_t size)
{
	SND_CMemoryFile *f = new SND_CMemoryFile();
	f->m_data = static_cast<const uint8_t *>(view);
	f->m_size = size;
	// From here the destructor unmaps m_data for m_size bytes, so neither may change afterwards.
	f->m_mapped = true;
	return f;
}

SND_CMemoryFile::~SND_CMemoryFile()
{
	if (m_mapped)
		munmap(const_cast<uint8_t *>(m_data), m_size);
}

uint32_t SND_CMemoryFile::Read(void *buffer, uint32_t bytes)
{
	// Seek and Read keep m_pos within m_size, so the subtraction cannot wrap. With size 10 and
	// position 8, a request for 5 bytes gives 2.
	const uint32_t n = bytes < m_size - m_pos ? bytes : m_size - m_pos;
	if (n)
		std::memcpy(buffer, m_data + m_pos, n);
	m_pos += n;
	return n;
}

bool SND_CMemoryFile::Seek(int64_t offset, int whence)
{
	int64_t t;
	switch (whence) {
	case 0:
		t = offset;
		break;
	case 1:
		t = (int64_t)m_pos + offset;
		break;
	case 2:
		t = (int64_t)m_size + offset;
		break;
	default:
		return false;
	}
	// The sum is 64-bit, so a target before the start shows as negative instead of wrapping. The
	// end itself is allowed, since vorbisfile seeks there to measure the source.
	if (t < 0 || t > (int64_t)m_size) {
		m_pos = 0;
		return false;
	}
	m_pos = (uint32_t)t;
	return true;
}

// ---- callbacks over an SND_CFile ------------------------------------------------------------

namespace {

size_t FileRead(void *ptr, size_t size, size_t count, void *src)
{
	if (size == 0)
		return 0;
	// The product is taken in 64 bits and capped to what Read can take. The result counts whole
	// items as fread does: 10 bytes read with size 4 return 2.
	const uint64_t want = (uint64_t)size * count;
	return ((SND_CFile *)src)->Read(ptr, want > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)want) / size;
}
int FileSeek(void *src, ogg_int64_t offset, int whence)
{
	if (whence < 0 || whence > 2)
		return -1;
	return ((SND_CFile *)src)->Seek(offset, whence) ? 0 : -1;
}
long FileTell(void *src)
{
	return (long)((SND_CFile *)src)->Tell();
}
int FileClose(void *)
{
	return 0; // the source is the caller's
}

// The initialisers are positional, in vorbisfile's order: read, seek, close, tell.
const ov_callbacks fileCallbacks = {FileRead, FileSeek, FileClose, FileTell};

} // namespace

// ---- SND_COggFile ---------------------------------------------------------------------------

bool SND_COggFile::Open(SND_CFile *source, uint32_t channels, uint32_t rate, uint64_t totalFrames, bool seekable,
                        std::vector<uint8_t> &&head)
{
	// This also deletes a guard set earlier, which is why SetGuard has to come after Open. Refused
	// arguments leave the reader closed, and its reads give 0.
	Close();
	if (!source || channels < 1 || channels > 2)
		return false;
	m_source = source;
	m_channels = channels;
	m_rate = rate;
	m_format = 1;
	m_total = totalFrames > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)totalFrames;
	m_seekable = seekable;
	m_head = std::move(head);
	// A partial frame at the end is dropped: 4098 bytes of stereo make 1024 frames.
	m_headFrames = (uint32_t)(m_head.size() / (channels * 2));
	m_headPos = 0;
	return true;
}

// Works on a reader that was never opened or is closed already, as each release depends on a flag
// or a pointer that is reset here.
void SND_COggFile::Close()
{
	if (m_decoding)
		ov_clear(&m_vf);
	m_decoding = m_decoderFailed = false;
	m_source = nullptr;
	// Swapping with an empty vector gives the memory back, which clear() would not.
	std::vector<uint8_t>().swap(m_head);
	m_headFrames = m_headPos = m_total = 0;
	delete m_guard;
	m_guard = nullptr;
}

bool SND_COggFile::OpenDecoder(uint32_t frame)
{
	if (m_decoding)
		return true;
	if (!m_source || m_decoderFailed)
		return false;
	// Opening reads the headers and the file's end, and seeking decodes the packets before the
	// frame: only where the guard has been.
	if (m_guard && GuardedEnd(frame) <= frame)
		return false;
	// Set before the attempt and cleared only on success, so each failing return below stops later
	// attempts. A refusal by the guard returned earlier and can be tried again.
	m_decoderFailed = true;
	if (!m_source->Seek(0, 0) || ov_open_callbacks(m_source, &m_vf, nullptr, 0, fileCallbacks) != 0) {
		std::memset(&m_vf, 0, sizeof m_vf);
		return false;
	}
	m_decoding = true;
	const vorbis_info *vi = ov_info(&m_vf, 0);
	// Buffer sizes were worked out from the form given to Open, so a decoder that disagrees is
	// refused. A source that cannot seek can only be joined at frame 0.
	if (!vi || (uint32_t)vi->channels != m_channels || (uint32_t)vi->rate != m_rate ||
	    (ov_seekable(&m_vf) ? ov_pcm_seek(&m_vf, frame) != 0 : frame != 0)) {
		ov_clear(&m_vf);
		m_decoding = false;
		return false;
	}
	m_decoderFailed = false;
	// The head goes only once the decoder stands at the wanted frame; after a failure it can still
	// be replayed.
	std::vector<uint8_t>().swap(m_head);
	m_headFrames = m_headPos = 0;
	return true;
}

void SND_COggFile::SetGuard(SND_CGuardJob *guard)
{
	if (guard != m_guard)
		delete m_guard;
	m_guard = guard;
}

// UINT64_MAX means no limit for this frame, not that the data is endless. Callers test whether the
// result is greater than the frame.
uint64_t SND_COggFile::GuardedEnd(uint64_t frame)
{
	if (!m_guard)
		return UINT64_MAX;
	if (m_guard->WaitFor(frame + 1, SND_GUARD_FRAME_WAIT_MS))
		return UINT64_MAX;
	return m_guard->Limit();
}

bool SND_COggFile::Stalled() const
{
	return m_guard && m_guard->Stalled();
}

void SND_COggFile::GetFormat(uint32_t *channels, uint32_t *rate, uint32_t *format) const
{
	if (channels)
		*channels = m_channels;
	if (rate)
		*rate = m_rate;
	if (format)
		*format = m_format;
}

// Stereo in format 1 gives 4. An unknown format gives 0, which readers of this value take as
// nothing to play.
uint32_t SND_COggFile::BytesPerFrame() const
{
	return m_format == 0 ? m_channels : m_format == 1 ? m_channels * 2 : 0;
}

// The answer given to Open holds until the decoder opens; from then on vorbisfile decides.
bool SND_COggFile::IsSeekable()
{
	return m_decoding ? ov_seekable(&m_vf) != 0 : m_source && m_seekable;
}

uint32_t SND_COggFile::GetTotalFrames()
{
	if (!IsSeekable())
		return 0;
	if (!m_decoding)
		return m_total;
	const ogg_int64_t t = ov_pcm_total(&m_vf, -1);
	return t > 0 ? (uint32_t)t : 0;
}

bool SND_COggFile::Seek(uint32_t frame)
{
	if (!IsSeekable())
		return false;
	if (!m_decoding) {
		// The frame just past the head counts too: with 1000 head frames, a seek to 1000 only
		// moves m_headPos, and the next read opens the decoder there.
		if (frame <= m_headFrames) {
			m_headPos = frame;
			return true;
		}
		return OpenDecoder(frame);
	}
	// Seeking decodes the packets before the frame: only where the guard has been.
	return GuardedEnd(frame) > frame && ov_pcm_seek(&m_vf, frame) == 0;
}

uint32_t SND_COggFile::Tell()
{
	if (!IsSeekable())
		return 0;
	if (!m_decoding)
		return m_headPos;
	const ogg_int64_t t = ov_pcm_tell(&m_vf);
	return t > 0 ? (uint32_t)t : 0;
}

bool SND_COggFile::Rewind()
{
	if (!IsSeekable())
		return false;
	if (!m_decoding) {
		m_headPos = 0;
		return true;
	}
	return ov_pcm_seek(&m_vf, 0) == 0;
}

uint32_t SND_COggFile::ReadFrames(uint32_t frames, void *dest)
{
	if (!m_source || !dest)
		return 0;
	const uint32_t bpf = BytesPerFrame();
	if (bpf == 0)
		return 0;
	char *out = (char *)dest;
	uint32_t done = 0;
	if (!m_decoding) {
		// With 1000 head frames and position 900, a request for 300 copies 100, opens the decoder
		// at frame 1000 and decodes the other 200. If the decoder does not open, the 100 are
		// returned.
		done = std::min(frames, m_headFrames - m_headPos);
		if (done)
			std::memcpy(out, m_head.data() + (size_t)m_headPos * bpf, (size_t)done * bpf);
		m_headPos += done;
		if (done == frames || !OpenDecoder(m_headPos))
			return done;
	}
	return done + ReadDecoded(frames - done, out + (size_t)done * bpf);
}

uint32_t SND_COggFile::ReadDecoded(uint32_t frames, char *out)
{
	const uint32_t bpf = BytesPerFrame();
	uint32_t done = 0;
	int holes = 0;
	// Only as far as the guarded child has been, piece by piece as it gets there, so that this
	// decode follows close behind the child's instead of waiting for all of it.
	const uint64_t at = m_guard ? (uint64_t)std::max<ogg_int64_t>(0, ov_pcm_tell(&m_vf)) : 0;
	// Counted from the frame this call began at. With a guard it starts at 0, which forces a wait
	// before the first decode.
	uint32_t allowed = m_guard ? 0 : frames;
	while (done < frames) {
		if (done >= allowed) {
			// Starting at frame 0 with 20000 wanted, the first wait is for 8192. If the child has
			// passed 10000 by then, 10000 are allowed, and the next wait is for 18192.
			const uint64_t pos = at + done, step = std::min<uint64_t>(frames - done, 8192);
			uint64_t upTo;
			if (m_guard->WaitFor(pos + step, SND_GUARD_FRAME_WAIT_MS))
				upTo = m_guard->Ended() ? UINT64_MAX : std::max(m_guard->Passed(), pos + step);
			else
				upTo = m_guard->Limit();
			if (upTo <= pos)
				break; // where the child died (the end of the data), or has got to (stalled)
			allowed = (uint32_t)std::min<uint64_t>(frames, upTo - at);
		}
		int section = 0;
		const long want = (long)((allowed - done) * bpf);
		// Asks for little-endian, 16-bit, signed samples. ov_read returns bytes and often fewer
		// than asked, hence the loop.
		const long got =
		    ov_read(&m_vf, out + (size_t)done * bpf, want > 65536 ? 65536 : want, 0, 2, 1, &section);
		if (got == 0)
			break;
		if (got < 0) { // a hole in the data: skipped
			if (++holes > 64)
				break;
			continue;
		}
		vorbis_info *vi = ov_info(&m_vf, section);
		// Checked before counting: samples of a section in another form may already lie in the
		// output, but are not reported.
		if (!vi || (uint32_t)vi->rate != m_rate || (uint32_t)vi->channels != m_channels)
			break;
		done += (uint32_t)got / bpf;
	}
	return done;
}

uint32_t SND_COggFile::ReadFramesLooped(uint32_t frames, void *dest)
{
	if (!m_loop)
		return ReadFrames(frames, dest);
	const uint32_t bpf = BytesPerFrame();
	uint32_t done = 0;
	while (done < frames) {
		uint32_t n = ReadFrames(frames - done, (char *)dest + (size_t)done * bpf);
		// A short read alone is not taken as the end; only a read of nothing is.
		if (n == 0) {
			if (Stalled())
				break; // not the end: the rest comes when the child does
			Rewind();
			n = ReadFrames(frames - done, (char *)dest + (size_t)done * bpf);
			// Nothing even from the start: without this break an empty stream would loop forever.
			if (n == 0)
				break;
		}
		done += n;
	}
	return done;
}

// ---- SND_CStreamBuffer ----------------------------------------------------------------------

SND_CStreamBuffer::SND_CStreamBuffer(IDirectSoundBuffer *buffer, uint32_t length, SND_COggFile *reader)
    : m_buffer(buffer), m_length(length), m_reader(reader)
{
	DWORD f = 0;
	if (m_buffer && SUCCEEDED(m_buffer->GetFrequency(&f)))
		m_frequency = f;
	// Read once, so the reader must be open before this object is made. Prefill comes last because
	// it needs this size and m_lastFrame.
	m_bytesPerFrame = m_reader ? m_reader->BytesPerFrame() : 0;
	m_lastFrame = new uint8_t[m_bytesPerFrame ? m_bytesPerFrame : 1]();
	Prefill();
}

SND_CStreamBuffer::~SND_CStreamBuffer()
{
	delete[] m_lastFrame;
}

void SND_CStreamBuffer::Stop()
{
	if (m_buffer)
		m_buffer->Stop();
	m_active = 0;
}

// Fills all of dest once past the first check, but returns and counts only real frames, or all of
// them in a stall. If 1000 of 4410 arrive at the end of data, 3410 are padding and the result is
// 1000.
uint32_t SND_CStreamBuffer::Decode(uint32_t frames, void *dest)
{
	if (!m_reader || m_bytesPerFrame == 0)
		return 0;
	const uint32_t n = m_reader->ReadFramesLooped(frames, dest);
	uint8_t *d = (uint8_t *)dest;
	if (n > 0)
		std::memcpy(m_lastFrame, d + (size_t)(n - 1) * m_bytesPerFrame, m_bytesPerFrame);
	if (n < frames && m_reader->Stalled()) {
		// Its guarded child is stalled: silence until it catches up, then the stream goes on
		// from where it was (the silence is no end of data).
		std::memset(d + (size_t)n * m_bytesPerFrame, 0, (size_t)(frames - n) * m_bytesPerFrame);
		m_framesWritten += frames;
		return frames;
	}
	for (uint32_t i = n; i < frames; i++)
		std::memcpy(d + (size_t)i * m_bytesPerFrame, m_lastFrame, m_bytesPerFrame);
	m_framesWritten += n;
	return n;
}

// Callers zero the counters and rewind or seek the reader first, since Decode adds to
// m_framesWritten.
void SND_CStreamBuffer::Prefill()
{
	if (!m_buffer || m_bytesPerFrame == 0)
		return;
	void *p1 = nullptr, *p2 = nullptr;
	DWORD n1 = 0, n2 = 0;
	if (FAILED(m_buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER)))
		return;
	// The pad frame starts silent: a stream shorter than the buffer pads with silence.
	std::memset(m_lastFrame, 0, m_bytesPerFrame);
	const uint32_t frames = n1 / m_bytesPerFrame < m_length ? n1 / m_bytesPerFrame : m_length;
	const uint32_t n = Decode(frames, p1);
	// A full buffer wraps the write position to 0; a short one leaves it where the padding begins.
	m_writePos = n == frames ? 0 : n;
	m_buffer->Unlock(p1, n1, p2, n2);
}

void SND_CStreamBuffer::Refill()
{
	if (!m_buffer || !m_active || m_bytesPerFrame == 0 || m_length == 0)
		return;
	DWORD playB = 0, writeB = 0;
	if (FAILED(m_buffer->GetCurrentPosition(&playB, &writeB)))
		return;
	const uint32_t play = playB / m_bytesPerFrame;
	// With 44100 frames, going from 44000 to 100 is 200 frames. A whole lap between two calls
	// would go unseen, so calls must come more often than that.
	uint32_t advanced = play >= m_lastPlay ? play - m_lastPlay : play + m_length - m_lastPlay;
	m_framesPlayed += advanced;
	m_lastPlay = play;
	// Equal positions mean a full buffer, so nothing is written right after a full prefill.
	int64_t freeFrames = (int64_t)play - (int64_t)m_writePos;
	if (freeFrames < 0)
		freeFrames += m_length;
	if (freeFrames > 0) {
		void *p1 = nullptr, *p2 = nullptr;
		DWORD n1 = 0, n2 = 0;
		if (SUCCEEDED(m_buffer->Lock(m_writePos * m_bytesPerFrame, (DWORD)freeFrames * m_bytesPerFrame, &p1,
		                             &n1, &p2, &n2, 0))) {
			const uint32_t f1 = n1 / m_bytesPerFrame;
			uint32_t decoded = Decode(f1, p1);
			if (p2 && n2) {
				const uint32_t f2 = n2 / m_bytesPerFrame;
				// The lock may wrap into a second piece. After a short first piece the data has
				// ended, so the second gets only padding.
				if (decoded == f1) {
					decoded += Decode(f2, p2);
				} else {
					for (uint32_t i = 0; i < f2; i++)
						std::memcpy((uint8_t *)p2 + (size_t)i * m_bytesPerFrame, m_lastFrame,
						            m_bytesPerFrame);
				}
			}
			// Padding does not move the write position, so the next refill writes over it.
			m_writePos = (m_writePos + decoded) % m_length;
			m_buffer->Unlock(p1, n1, p2, n2);
		}
	}
	if (m_framesPlayed > m_framesWritten) {
		// The play cursor passed the last real data: the end of a stream that does not loop.
		Stop();
		m_buffer->SetCurrentPosition(0);
		m_lastPlay = 0;
		if (m_reader)
			m_reader->Rewind();
		// Zeroed before Prefill, which counts its frames afresh; the stopped buffer then holds the
		// stream's start.
		m_framesWritten = m_framesPlayed = m_writePos = 0;
		Prefill();
	}
}

uint32_t SND_CStreamBuffer::GetPosition()
{
	if (!m_reader)
		return 0;
	// The frames the cursor passed since the last refill count too: refills come only every
	// 0.2 to 0.7 s, and a position saved from the last one would jump back that far.
	int64_t played = m_framesPlayed;
	DWORD playB = 0;
	if (m_buffer && m_bytesPerFrame && m_length && SUCCEEDED(m_buffer->GetCurrentPosition(&playB, nullptr))) {
		const uint32_t play = playB / m_bytesPerFrame;
		played += play >= m_lastPlay ? play - m_lastPlay : play + m_length - m_lastPlay;
	}
	// The reader is ahead of the ear by the frames written but not yet played. With the reader at
	// 54100, 44100 written and none played, the position is 10000.
	int64_t p = (int64_t)m_reader->Tell() + played - m_framesWritten;
	const uint32_t total = m_reader->GetTotalFrames();
	// After a loop the reader has wrapped but the sound has not: at 1000 of 100000, with 101000
	// written and 90000 played, -10000 becomes 90000.
	while (p < 0 && total > 0)
		p += total;
	return p < 0 ? 0 : (uint32_t)p;
}

void SND_CStreamBuffer::SeekTo(uint32_t frame)
{
	// Kept because Stop clears the flag.
	const bool wasActive = m_active != 0;
	Stop();
	if (m_reader)
		m_reader->Seek(frame);
	m_lastPlay = m_framesWritten = m_framesPlayed = m_writePos = 0;
	Prefill();
	// Only the flag comes back; nothing here calls Play on the buffer.
	if (wasActive)
		m_active = 1;
}

void SND_CStreamBuffer::Rewind()
{
	const bool wasActive = m_active != 0;
	Stop();
	if (m_buffer)
		m_buffer->SetCurrentPosition(0);
	if (m_reader)
		m_reader->Rewind();
	// m_lastPlay must match the cursor just set to 0, or the next Refill would count frames that
	// were never played.
	m_lastPlay = m_framesWritten = m_framesPlayed = m_writePos = 0;
	Prefill();
	if (wasActive)
		m_active = 1;
}
