// ds_wave.h: the RIFF WAVE reader behind the multimedia file functions (platform layer).
// Reads "RIFF"/"WAVE" data held in memory: chunks by their size with the pad byte of odd sizes,
// a "fmt " chunk of 16 bytes or more and a "data" chunk, wherever they stand. Sizes past the end
// of the bytes (a RIFF or "data" size left by a writer that streamed, a file cut short) end at
// the end of the bytes: the data is what is there. Any failure is E_FAIL and nothing is read
// past `size`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dsound/dsound.h"

struct DS_wave_info_s
{
	WAVEFORMATEX format;      // PCM: the 16 bytes with cbSize 0; other tags: with their cbSize
	uint32_t extraOffset = 0; // offset of the cbSize extra bytes in the data (other tags)
	uint32_t dataOffset = 0;  // offset of the "data" chunk's bytes
	uint32_t dataSize = 0;    // their count
};

HRESULT DS_WaveParse(const void *data, size_t size, DS_wave_info_s *out);
