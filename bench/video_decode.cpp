// video_decode.cpp: pictures per second of a 640 x 480, 25 fps, 10 s Theora clip with a stereo
// 44100 Hz Vorbis track (written by ffmpeg at set-up). Ours: VID_CDecoder on the clip in memory,
// the clock stepped one frame per step so every picture comes due, each copied into an X8R8G8B8
// texture of the offscreen device, the sound pumped into the mixer's manual output. Anchor: a
// minimal loop over libogg, libtheora's th_decode_* and libvorbis's synthesis on the same bytes,
// each picture converted to BGRA in plain memory, with the library's default post-processing and
// with its highest level (where the player starts). One iteration is the whole clip.
#include "bench_common.h"
#include "platform/dsound/ds_output.h"
#include "snd/snd_main.h"
#include "snd/vid_decoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int64_t s_now = 0;
int64_t Clock()
{
	return s_now;
}

struct Setup
{
	BENCH_CDevice device;
	IDirect3DTexture9 *tex = nullptr;
	std::string clip;
	bool ok = false;

	Setup()
	{
		const std::string path = "/tmp/fire_bench_video_" + std::to_string(getpid()) + ".ogv";
		const std::string cmd =
		    "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
		    "testsrc=s=640x480:r=25:d=10 -f lavfi -i sine=frequency=440:sample_rate=44100:d=10 "
		    "-ac 2 -c:v libtheora -q:v 6 -c:a libvorbis -q:a 3 '" +
		    path + "'";
		if (std::system(cmd.c_str()) != 0)
			return;
		clip = BENCH_ReadFile(path);
		remove(path.c_str());

		if (!device.Open("video", 64, 64, false))
			return;
		if (device.dev->CreateTexture(640, 480, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr) !=
		    D3D_OK)
			return;
		DS_UseManualOutput(true);
		g_snd.CreateDevice(nullptr, 0);
		VID_SetWallClock(Clock);
		ok = !clip.empty();
	}
};

Setup &Get()
{
	static Setup s;
	return s;
}

void BM_Fire(benchmark::State &state)
{
	Setup &s = Get();
	if (!s.ok) {
		state.SkipWithError("no clip or no device");
		return;
	}
	TStream stream;
	VID_CDecoder d;
	std::vector<int16_t> mix(2 * 1764);
	int64_t pictures = 0;
	for (auto _ : state) {
		stream.OpenMemory(s.clip.data(), (uint32_t)s.clip.size());
		d.Reset();
		s_now = 0;
		if (d.SetStreamRecord(&stream, false) != 0) {
			state.SkipWithError("open failed");
			return;
		}
		for (int r = 0; r != 2;) {
			r = d.DecodeFrame();
			if (r == -1) {
				d.FrameToTexture(&s.tex);
				pictures++;
			}
			DS_ManualPull(mix.data(), 1764);
			s_now += 40;
		}
		d.Close(false);
		stream.Close();
	}
	state.counters["pictures/s"] = benchmark::Counter((double)pictures, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Fire)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: every page through libogg, pictures through th_decode_*, sound through libvorbis.
void BM_Anchor(benchmark::State &state)
{
	Setup &s = Get();
	if (!s.ok) {
		state.SkipWithError("no clip");
		return;
	}
	std::vector<uint8_t> bgra((size_t)640 * 480 * 4);
	std::vector<int16_t> pcm;
	int64_t pictures = 0;
	for (auto _ : state) {
		BENCH_COggAV av(state.range(0) != 0);
		av.Feed(
		    s.clip.data(), s.clip.size(),
		    [&](const th_ycbcr_buffer &yuv) {
			    for (int y = 0; y < 480; y++) {
				    const uint8_t *ly = yuv[0].data + y * yuv[0].stride;
				    const uint8_t *lu = yuv[1].data + (y >> 1) * yuv[1].stride;
				    const uint8_t *lv = yuv[2].data + (y >> 1) * yuv[2].stride;
				    uint8_t *o = &bgra[(size_t)y * 640 * 4];
				    for (int x = 0; x < 640; x++, o += 4) {
					    const int Y = ly[x] << 16, U = lu[x >> 1] - 128, V = lv[x >> 1] - 128;
					    const int r = (Y + 91881 * V) >> 16, g = (Y - 22554 * U - 46802 * V) >> 16,
					              b = (Y + 116130 * U) >> 16;
					    o[0] = (uint8_t)(b < 0 ? 0 : b > 255 ? 255 : b);
					    o[1] = (uint8_t)(g < 0 ? 0 : g > 255 ? 255 : g);
					    o[2] = (uint8_t)(r < 0 ? 0 : r > 255 ? 255 : r);
					    o[3] = 255;
				    }
			    }
		    },
		    [&](float **p, int n, int channels) {
			    pcm.clear();
			    for (int i = 0; i < n; i++)
				    for (int c = 0; c < channels; c++) {
					    const float v = p[c][i] * 32767.0f;
					    pcm.push_back((int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v));
				    }
		    });
		pictures += av.pictures;
		benchmark::DoNotOptimize(bgra.data());
	}
	state.counters["pictures/s"] = benchmark::Counter((double)pictures, benchmark::Counter::kIsRate);
}
// Arg 0: the library's default post-processing (none); 1: its highest level, as the player starts.
BENCHMARK(BM_Anchor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
