// The video player on in-memory streams: headers, decode steps on a stepped clock with the sound
// pumped into the mixer, loops, and the picture conversion of every due picture. A guarded child
// decodes the stream ahead of the player, which reads only what it has decoded (libtheora and
// libvorbis trust their input).
#include "fuzz_common.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dsound/ds_output.h"
#include "snd/snd_main.h"
#include "snd/vid_decoder.h"

#include <vector>

static int64_t s_now;
static int64_t Clock()
{
	return s_now;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool ready = [] {
		DS_UseManualOutput(true);
		g_snd.CreateDevice(nullptr, 0);
		VID_SetWallClock(Clock);
		return true;
	}();
	(void)ready;
	if (size == 0)
		return 0;
	static TStream stream;
	static VID_CDecoder decoder; // reused, as a script reuses its slot
	stream.OpenMemory(data, (uint32_t)size);
	s_now = 0;
	decoder.Reset();
	if (decoder.SetStreamRecord(&stream, (size & 1) != 0) == 0) {
		std::vector<uint8_t> pixels;
		int16_t mix[2 * 256];
		for (int step = 0; step < 64; step++, s_now += 40) {
			const int r = decoder.DecodeFrame();
			if (r == 2)
				break;
			DS_ManualPull(mix, 256);
			VID_planes_s p;
			if (r == -1 && decoder.Planes(&p) && p.yWidth > 0 && p.yHeight > 0 && p.yWidth <= 4096 &&
			    p.yHeight <= 4096) {
				pixels.resize((size_t)p.yWidth * p.yHeight * 4);
				VID_PlanesToPixels(p, decoder.Width(), decoder.Height(), D3DFMT_X8R8G8B8, pixels.data(),
				                   p.yWidth * 4);
			}
		}
	}
	decoder.Close(false);
	stream.Close();
	return 0;
}
