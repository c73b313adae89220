// ds_wave.h: the RIFF WAVE reader behind the multimedia file functions (platform layer).
// Reads "RIFF"/"WAVE" data held in memory: chunks by their size with the pad byte of odd sizes,
// a "fmt " chunk of 16 bytes or more and a "data" chunk. Every size is checked against the
// bytes given; any failure is E_FAIL and nothing is read past `size`.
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
