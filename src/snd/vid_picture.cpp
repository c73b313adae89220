// vid_picture.cpp: a decoded picture's planes into the pixels of a texture.
#include "snd/vid_decoder.h"

#include "platform/d3d9/d3d9.h"
#include "sys/dbg_console.h"

#include <algorithm>

// Copies the decoder's current Theora picture into level 0 of a Direct3D 9 texture. FrameToTexture
// checks the texture and its format, gets the planes through Planes, locks the level and passes
// both to VID_PlanesToPixels, which converts pixel by pixel with VID_YCbCrToRGB and packs the
// result for the format. Channel drops the 20 fraction bits of each colour sum and clamps it to
// 0..255.
static inline int Channel(int64_t v)
{
	if (v < 0)
		return 0;
	if (v >= (int64_t)256 << 20)
		return 255;
	return (int)(v >> 20);
}

uint32_t VID_YCbCrToRGB(int y, int cb, int cr)
{
	// Only y is scaled here, as the factors below already carry the 20 fraction bits (1470103 is
	// about 1.402 * 2^20). With y 100, cb 127, cr 227: r = 240, g = 28, b = 100.
	const int64_t Y = (int64_t)y << 20, U = cb - 127, V = cr - 127;
	const int r = Channel(Y + 1470103 * V);
	const int g = Channel(Y - 360710 * U - 748683 * V);
	const int b = Channel(Y + 1805647 * U);
	return (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
}

bool VID_CanFill(uint32_t format)
{
	return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
	       format == D3DFMT_X1R5G5B5;
}

bool VID_PlanesToPixels(const VID_planes_s &p, int width, int height, uint32_t format, uint8_t *bits,
                        int pitch)
{
	// Shifts from a luma position to its chroma sample: in 4:2:0, pixel (5, 3) uses chroma (2, 1).
	int hs, vs;
	if (p.uvWidth == p.yWidth && p.uvHeight == p.yHeight)
		hs = 0, vs = 0; // 4:4:4
	else if (p.yWidth / 2 == p.uvWidth && p.yHeight / 2 == p.uvHeight)
		hs = 1, vs = 1; // 4:2:0
	else if (p.yWidth / 2 == p.uvWidth && p.yHeight == p.uvHeight)
		hs = 1, vs = 0; // 4:2:2
	else
		return false;
	if (!VID_CanFill(format))
		return false;
	width = std::min(width, p.yWidth);
	height = std::min(height, p.yHeight);
	for (int y = 0; y < height; y++) {
		const uint8_t *ly = p.y + (ptrdiff_t)y * p.yStride;
		const uint8_t *lu = p.u + (ptrdiff_t)(y >> vs) * p.uvStride;
		const uint8_t *lv = p.v + (ptrdiff_t)(y >> vs) * p.uvStride;
		uint8_t *row = bits + (ptrdiff_t)y * pitch;
		for (int x = 0; x < width; x++) {
			const uint32_t rgb = VID_YCbCrToRGB(ly[x], lu[x >> hs], lv[x >> hs]);
			// The 16-bit formats keep the top bits of each channel: 200, 100, 50 becomes 25, 25, 6
			// in R5G6B5, or 0xCB26.
			const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
			if (format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8) // alpha opaque
				reinterpret_cast<uint32_t *>(row)[x] = 0xFF000000u | rgb;
			else if (format == D3DFMT_R5G6B5)
				reinterpret_cast<uint16_t *>(row)[x] = (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
			else
				reinterpret_cast<uint16_t *>(row)[x] = (uint16_t)((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
		}
	}
	return true;
}

bool VID_CDecoder::Planes(VID_planes_s *out)
{
	yuv_buffer yuv;
	// The init flag is tested first because theora_decode_YUVout needs a state that is set up. The
	// planes are not copied: they belong to that state and hold until the next decode.
	if (!m_open || !m_theoraDecInit || theora_decode_YUVout(&m_theoraState, &yuv) != 0)
		return false;
	*out = {yuv.y_width,   yuv.y_height, yuv.y_stride, yuv.uv_width, yuv.uv_height,
	        yuv.uv_stride, yuv.y,        yuv.u,        yuv.v};
	return true;
}

int VID_CDecoder::FrameToTexture(IDirect3DTexture9 **place)
{
	if (!place) {
		S_ConsolePrintfE("nie ma textury wogole\n");
		return 1;
	}
	IDirect3DTexture9 *tex = *place;
	if (!tex) {
		S_ConsolePrintfE("nie ma textury\n");
		return 2;
	}
	D3DSURFACE_DESC desc;
	if (FAILED(tex->GetLevelDesc(0, &desc)))
		return 3;
	if (!VID_CanFill((uint32_t)desc.Format))
		return 5;
	VID_planes_s planes;
	// Fetched before the lock, so the return without a picture leaves no level locked.
	if (!Planes(&planes))
		return 0; // no picture (also a closed decoder): nothing drawn
	D3DLOCKED_RECT lr;
	if (FAILED(tex->LockRect(0, &lr, nullptr, 0)))
		return 4;
	// The picture is clipped to the texture's level.
	VID_PlanesToPixels(planes, std::min(m_width, (int)desc.Width), std::min(m_height, (int)desc.Height),
	                   (uint32_t)desc.Format, static_cast<uint8_t *>(lr.pBits), lr.Pitch);
	tex->UnlockRect(0);
	return 0;
}
