// g_keytrack.cpp: key-track readers from raw blocks.
#include "gfx/g_keytrack.h"

namespace {

// Keys of `stored` bytes each, copied into the first bytes of T (the rest from `fill`).
template <class T>
void ReadKeys(G_CKeyTrack<T> &track, uint32_t id, const CBmfScene &data, uint32_t stored, const T &fill)
{
	uint32_t size = 0;
	const uint8_t *p = data.FindRaw(id, &size);
	if (!p || size < stored)
		return;
	// Integer division drops a partial key at the end: 30 bytes at 12 per key give 2 keys.
	const uint32_t n = size / stored;
	for (uint32_t i = 0; i < n; i++) {
		T v = fill;
		// Only the first `stored` bytes are overwritten, so a 12-byte colour key keeps the alpha
		// of 1 from `fill`.
		memcpy((void *)&v, p + (size_t)i * stored, stored);
		// With a frameTime of 0.5 the keys fall at 0, 0.5, 1.0 and so on. The hint of n + 1 lets
		// the first append to an empty track make room for the whole block.
		track.Append((float)i * data.frameTime, v, (int)n + 1);
	}
}

} // namespace

void G_ReadTrack(G_CKeyTrack<float> &track, uint32_t id, const CBmfScene &data)
{
	ReadKeys(track, id, data, 4, 0.0f);
}

void G_ReadTrack(G_CKeyTrack<D3DXVECTOR3> &track, uint32_t id, const CBmfScene &data)
{
	ReadKeys(track, id, data, 12, D3DXVECTOR3(0, 0, 0));
}

void G_ReadTrack(G_CKeyTrack<D3DXVECTOR4> &track, uint32_t id, const CBmfScene &data)
{
	ReadKeys(track, id, data, 16, D3DXVECTOR4(0, 0, 0, 0));
}

void G_ReadTrack(G_CKeyTrack<D3DXQUATERNION> &track, uint32_t id, const CBmfScene &data)
{
	ReadKeys(track, id, data, 16, D3DXQUATERNION(0, 0, 0, 1));
}

void G_ReadTrack(G_CKeyTrack<D3DXCOLOR> &track, uint32_t id, const CBmfScene &data)
{
	ReadKeys(track, id, data, 12, D3DXCOLOR(0, 0, 0, 1));
}
