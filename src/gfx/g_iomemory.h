// g_iomemory.h: CIOBase, the byte-stream interface of the scene and interpolation readers, and
// CIOMemory, the stream over a growable memory buffer.
// Resources and scene assets. No lock; one owner at a time.
#pragma once

#include <cstdint>

class CIOBase
{
  public:
	virtual ~CIOBase() = default;
	virtual int IsOpen(uint32_t) = 0;
	// Copies n bytes from the read position; 0 on success, non-zero (nothing copied) when fewer
	// than n bytes are left.
	virtual int Read(uint32_t n, void *dst) = 0;
	virtual int Write(uint32_t n, const void *src) = 0;
	virtual int Flush(uint32_t) = 0;
	virtual int Seek(uint32_t pos) = 0;
	virtual int Rewind() = 0;
	virtual int IsSeekable() = 0;
	virtual int SeekEnd() = 0;
	// Bytes left after the read position (readers check lengths against it before allocating).
	virtual uint32_t Left() const = 0;
};

class CIOMemory : public CIOBase
{
  public:
	CIOMemory() = default;
	~CIOMemory() override;
	CIOMemory(const CIOMemory &) = delete;
	CIOMemory &operator=(const CIOMemory &) = delete;

	int IsOpen(uint32_t) override { return 1; }
	int Read(uint32_t n, void *dst) override;
	// Appends n bytes at the end (growing the buffer to exactly what is needed), advances the
	// read position by n. 0; 1 when the memory cannot be had.
	int Write(uint32_t n, const void *src) override;
	int Flush(uint32_t) override { return 0; }
	int Seek(uint32_t pos) override;
	int Rewind() override
	{
		m_pos = 0;
		return 0;
	}
	int IsSeekable() override { return 1; }
	int SeekEnd() override
	{
		m_pos = m_mark;
		return 0;
	}
	uint32_t Left() const override { return m_pos < m_count ? m_count - m_pos : 0; }

	// Grows the buffer by n bytes and returns where they begin (null when the memory cannot be
	// had; nothing changes then). Used to load a file straight into the stream.
	uint8_t *Reserve(uint32_t n);
	// Gives the buffer away (to be freed with free; null when empty); the stream is then empty.
	uint8_t *Detach()
	{
		uint8_t *p = m_data;
		m_data = nullptr;
		m_max = m_count = m_pos = m_mark = 0;
		return p;
	}
	// Read position and mark to 0 (the data stays).
	void ResetPosition() { m_pos = m_mark = 0; }

	uint32_t Count() const { return m_count; }
	uint32_t Position() const { return m_pos; }
	const uint8_t *Data() const { return m_data; }

  private:
	void LowerMark()
	{
		if (m_pos < m_mark)
			m_mark = m_pos;
	}

	uint32_t m_max = 0, m_count = 0;
	uint8_t *m_data = nullptr;
	uint32_t m_pos = 0, m_mark = 0;
};
