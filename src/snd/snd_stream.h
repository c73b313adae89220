// snd_stream.h: byte sources, the Ogg Vorbis reader over vorbisfile and the stream feeder that
// keeps a looping one-second DirectSound buffer filled from it. Subsystem: sound. Main thread.
#pragma once

#include <cstdint>
#include <vector>
#include <vorbis/vorbisfile.h>

#include "platform/dsound/dsound.h"

// An abstract source of bytes.
class SND_CFile
{
  public:
	virtual uint32_t Read(void *buffer, uint32_t bytes) = 0;
	// whence 0 start, 1 current, 2 end. False (position 0) outside 0..size.
	virtual bool Seek(int64_t offset, int whence) = 0;
	virtual uint32_t Tell() = 0;

  protected:
	~SND_CFile() = default;
};

// A private copy of a whole file.
class SND_CMemoryFile final : public SND_CFile
{
  public:
	// Copies `size` bytes; Data() is null when the copy could not be allocated.
	SND_CMemoryFile(const void *data, uint32_t size);
	// Takes over a read-only mapping of `size` bytes (unmapped with the file), without a copy.
	static SND_CMemoryFile *FromMapping(const void *view, uint32_t size);
	~SND_CMemoryFile();
	SND_CMemoryFile(const SND_CMemoryFile &) = delete;
	SND_CMemoryFile &operator=(const SND_CMemoryFile &) = delete;
	uint32_t Read(void *buffer, uint32_t bytes) override;
	bool Seek(int64_t offset, int whence) override;
	uint32_t Tell() override { return m_pos; }
	// Null until a file taken from a descriptor is read.
	const uint8_t *Data() const { return m_data; }
	uint32_t Size() const { return m_size; }

  private:
	SND_CMemoryFile() = default;
	const uint8_t *m_data = nullptr;
	std::vector<uint8_t> m_bytes; // the bytes when they are held here
	bool m_mapped = false;
	uint32_t m_pos = 0, m_size = 0;
};

class SND_CGuardJob;

class SND_COggFile
{
  public:
	SND_COggFile() = default;
	~SND_COggFile() { Close(); }
	SND_COggFile(const SND_COggFile &) = delete;
	SND_COggFile &operator=(const SND_COggFile &) = delete;

	// Opens over `source` with its first frames already decoded (`head`, taken over: 16-bit
	// frames from the start, as ReadFrames gives them) and its form known: they are played from
	// there, and vorbisfile opens on the source only to go on past them.
	bool Open(SND_CFile *source, uint32_t channels, uint32_t rate, uint64_t totalFrames, bool seekable,
	          std::vector<uint8_t> &&head);
	// Closes the decoder and deletes the guard.
	void Close();
	// The child decoding the same bytes ahead (owned; after Open): frames are decoded here only
	// once it has passed them, and where it died the data ends.
	void SetGuard(SND_CGuardJob *guard);
	SND_CGuardJob *Guard() const { return m_guard; }
	void GetFormat(uint32_t *channels, uint32_t *rate, uint32_t *format) const;
	uint32_t BytesPerFrame() const;
	bool IsSeekable();
	uint32_t GetTotalFrames();
	bool Seek(uint32_t frame);
	uint32_t Tell();
	bool Rewind();
	// Decodes up to `frames` 16-bit frames; fewer at the end of data or at a logical stream
	// whose rate or channel count differs. Holes in the data are skipped.
	uint32_t ReadFrames(uint32_t frames, void *dest);
	// As ReadFrames; with the loop flag the reader rewinds at the end and goes on.
	uint32_t ReadFramesLooped(uint32_t frames, void *dest);
	// The last read stopped short where the guarded child has got to, not at the end of data:
	// the child is stalled (it sent nothing within a frame's wait), and the rest comes later.
	bool Stalled() const;

	uint8_t m_loop = 0;

  private:
	// The frame the data ends at for this reader now (the guard's limit), waiting (at most a
	// frame's wait) until the guard has passed `frame` or stopped short of it.
	uint64_t GuardedEnd(uint64_t frame);
	// Past the head: vorbisfile opened on the source at `frame`. False when it did not open
	// (not tried again) or the guard does not reach there.
	bool OpenDecoder(uint32_t frame);
	uint32_t ReadDecoded(uint32_t frames, char *out);

	SND_CFile *m_source = nullptr;
	SND_CGuardJob *m_guard = nullptr;
	OggVorbis_File m_vf{};
	bool m_decoding = false; // m_vf is open
	uint32_t m_channels = 0, m_rate = 0, m_format = 1;
	// Before vorbisfile opens: the first frames, the position in them, the form.
	std::vector<uint8_t> m_head;
	uint32_t m_headFrames = 0, m_headPos = 0, m_total = 0;
	bool m_seekable = false, m_decoderFailed = false;
};

class SND_CStreamBuffer
{
  public:
	// `buffer` is borrowed (owned by the slot's sound); `length` frames (one second).
	SND_CStreamBuffer(IDirectSoundBuffer *buffer, uint32_t length, SND_COggFile *reader);
	~SND_CStreamBuffer();
	SND_CStreamBuffer(const SND_CStreamBuffer &) = delete;
	SND_CStreamBuffer &operator=(const SND_CStreamBuffer &) = delete;

	void Start() { m_active = 1; }
	void Stop();
	bool IsActive() const { return m_active != 0; }
	void Prefill();
	uint32_t Decode(uint32_t frames, void *dest);
	// Decodes over the frames the play cursor freed; stops and rewinds at the end of data.
	void Refill();
	// Play position in frames within the stream.
	uint32_t GetPosition();
	void SeekTo(uint32_t frame);
	void Rewind();
	void Restart() { Rewind(); }
	void SetBuffer(IDirectSoundBuffer *b) { m_buffer = b; }
	uint32_t FramesWritten() const { return m_framesWritten; }
	uint32_t FramesPlayed() const { return m_framesPlayed; }

  private:
	uint8_t m_active = 0;
	IDirectSoundBuffer *m_buffer;
	uint32_t m_length;
	uint32_t m_writePos = 0;
	uint32_t m_lastPlay = 0;
	uint32_t m_frequency = 0;
	SND_COggFile *m_reader;
	uint32_t m_bytesPerFrame;
	uint32_t m_framesWritten = 0, m_framesPlayed = 0;
	uint8_t *m_lastFrame = nullptr;
};
