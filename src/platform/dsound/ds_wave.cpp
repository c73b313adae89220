// ds_wave.cpp: the RIFF WAVE reader (see ds_wave.h).
#include "platform/dsound/ds_wave.h"

#include <cstring>

namespace {

uint32_t U32(const uint8_t *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t U16(const uint8_t *p)
{
	return (uint16_t)(p[0] | p[1] << 8);
}

} // namespace

HRESULT DS_WaveParse(const void *data, size_t size, DS_wave_info_s *out)
{
	if (!data || !out || size < 12)
		return E_FAIL;
	const uint8_t *b = (const uint8_t *)data;
	if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
		return E_FAIL;
	// The chunks are looked for up to the end of the bytes, not of the RIFF size: writers that
	// stream (to a pipe) leave it at 0x7FFFF000 or 0xFFFFFFFF, and a file cut short keeps the size
	// it was written with. The same holds for the "data" size, which is cut to the bytes there.
	bool haveFmt = false, haveData = false;
	uint64_t off = 12;
	while (off + 8 <= size && !(haveFmt && haveData)) {
		const uint8_t *c = b + off;
		const uint32_t len = U32(c + 4);
		const uint64_t body = off + 8, end = body + len;
		if (!haveData && std::memcmp(c, "data", 4) == 0) {
			out->dataOffset = (uint32_t)body;
			out->dataSize = (uint32_t)(end > size ? size - body : len);
			haveData = true;
		} else if (end > size) {
			break; // another chunk cut short: nothing can follow it
		} else if (!haveFmt && std::memcmp(c, "fmt ", 4) == 0) {
			if (len < 16)
				return E_FAIL;
			const uint8_t *f = b + body;
			WAVEFORMATEX &w = out->format;
			w.wFormatTag = U16(f);
			w.nChannels = U16(f + 2);
			w.nSamplesPerSec = U32(f + 4);
			w.nAvgBytesPerSec = U32(f + 8);
			w.nBlockAlign = U16(f + 12);
			w.wBitsPerSample = U16(f + 14);
			w.cbSize = 0;
			out->extraOffset = 0;
			if (w.wFormatTag != WAVE_FORMAT_PCM) {
				if (len < 18)
					return E_FAIL;
				w.cbSize = U16(f + 16);
				if (18ull + w.cbSize > len)
					return E_FAIL;
				out->extraOffset = (uint32_t)(body + 18);
			}
			haveFmt = true;
		}
		off = end + (len & 1); // chunks are padded to an even size
	}
	return haveFmt && haveData ? S_OK : E_FAIL;
}
