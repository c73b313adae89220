// long_open.cpp: opening long files. A 10-minute 640 x 480, 25 fps Theora video with a stereo
// 44100 Hz Vorbis track, and a 10-minute stereo 44100 Hz Ogg Vorbis stream (both written by
// ffmpeg at set-up: 10 s encoded, then repeated without re-encoding).
// Ours, the time to the first picture: the stream record (on disk, or the file in memory) bound
// to a decoder (its guarded child started, the headers read), then decode steps on a stepped
// clock until a picture is due. Ours, the time to the first sample: a streamed sample made from
// the file on disk or in memory (as from an archive) until its ring holds its first second. Both include
// the guarded child's work ahead of this process's, which the opening waits for.
// Anchors: the same file's first second decoded in this process by the libraries alone: for the
// video, libogg, libtheora's th_decode_* and libvorbis over the pages until a second of pictures
// and of sound is out; for the stream, vorbisfile from disk or memory, ov_read of one second.
// Each opening follows the last one by 150 ms (outside the timing): the guarded child kept
// started ahead has come up by then, as it has when a game opens its next file. The stream's
// anchor is timed both ways: back to back, and after the same pause.
#include "bench_common.h"
#include "platform/dsound/ds_output.h"
#include "snd/snd_guard.h"
#include "snd/snd_main.h"
#include "snd/vid_decoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

int64_t s_now = 0;
int64_t Clock()
{
	return s_now;
}

// Encodes 10 s with `args`, then repeats it 60 times into `path` without re-encoding.
bool TenMinutes(const std::string &path, const std::string &args)
{
	const std::string part = path + ".part.ogg";
	const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
	return std::system((ff + args + " '" + part + "'").c_str()) == 0 &&
	       std::system((ff + "-stream_loop 59 -i '" + part + "' -c copy -f ogg '" + path + "'").c_str()) == 0 &&
	       remove(part.c_str()) == 0;
}

struct Setup
{
	BENCH_CDevice device;
	std::string videoPath, musicPath, video, music;
	bool ok = false;

	Setup()
	{
		const std::string base = "/tmp/fire_bench_long_" + std::to_string(getpid());
		videoPath = base + ".ogv";
		if (!TenMinutes(videoPath, "-f lavfi -i testsrc=s=640x480:r=25:d=10 -f lavfi -i "
		                           "sine=frequency=440:sample_rate=44100:d=10 -ac 2 -c:v libtheora -q:v 6 "
		                           "-c:a libvorbis -q:a 3") ||
		    !TenMinutes(base + ".ogg", "-f lavfi -i sine=frequency=440:sample_rate=44100:d=10 -ac 2 -c:a "
		                               "libvorbis -q:a 4"))
			return;
		musicPath = base + ".ogg";
		video = BENCH_ReadFile(videoPath);
		music = BENCH_ReadFile(musicPath);
		if (!device.Open("long files", 64, 64, false))
			return;
		DS_UseManualOutput(true);
		g_snd.CreateDevice(nullptr, 0);
		VID_SetWallClock(Clock);
		ok = !video.empty() && !music.empty();
		fprintf(stderr, "video %.1f MB, stream %.1f MB\n", video.size() / 1048576.0, music.size() / 1048576.0);
	}
	~Setup()
	{
		remove(videoPath.c_str());
		remove(musicPath.c_str());
	}
};

// Between two openings: the next guarded child, started as the last one was taken, comes up
// (as it has long before a game opens its next file); opening straight after would also time
// the start of a process.
void Settle()
{
	usleep(150 * 1000);
}

Setup &Get()
{
	static Setup s;
	return s;
}

// Arg 0: the stream record names the file on disk (read whole when first opened: that read is
// BM_ReadWholeAtLoad's, done before the timing here); 1: the file is held in memory.
void BM_VideoFirstPicture(benchmark::State &state)
{
	Setup &s = Get();
	if (!s.ok) {
		state.SkipWithError("no files or no device");
		return;
	}
	std::vector<int16_t> mix(2 * 1764);
	TStream stream;
	std::u16string path(s.videoPath.begin(), s.videoPath.end());
	if (state.range(0))
		stream.OpenMemory(s.video.data(), (uint32_t)s.video.size());
	else
		stream.name.Set(path.c_str());
	if (stream.OpenFile() != 0) {
		state.SkipWithError("no file");
		return;
	}
	VID_CDecoder d;
	for (auto _ : state) {
		if (stream.OpenFile() != 0) {
			state.SkipWithError("no file");
			return;
		}
		s_now = 0;
		d.Reset();
		if (d.SetStreamRecord(&stream, false) != 0) {
			state.SkipWithError("open failed");
			return;
		}
		int r = 0;
		for (int steps = 0; r != -1 && r != 2 && steps < 1000; steps++, s_now += 40) {
			r = d.DecodeFrame();
			DS_ManualPull(mix.data(), 1764);
		}
		if (r != -1) {
			state.SkipWithError("no picture");
			return;
		}
		state.PauseTiming();
		d.Close(false);
		Settle();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_VideoFirstPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the first second of pictures and sound out of the libraries.
void BM_VideoFirstSecondAnchor(benchmark::State &state)
{
	Setup &s = Get();
	if (!s.ok) {
		state.SkipWithError("no files");
		return;
	}
	for (auto _ : state) {
		BENCH_COggAV av;
		for (size_t pos = 0; (av.pictures < 25 || av.samples < 44100) && pos < s.video.size();) {
			const size_t n = std::min<size_t>(16384, s.video.size() - pos);
			av.Feed(
			    s.video.data() + pos, n,
			    [](const th_ycbcr_buffer &yuv) { benchmark::DoNotOptimize(yuv[0].data); },
			    [](float **, int, int) {});
			pos += n;
		}
		if (av.pictures < 25) {
			state.SkipWithError("short video");
			return;
		}
	}
}
BENCHMARK(BM_VideoFirstSecondAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamFirstSample(benchmark::State &state)
{
	Setup &s = Get();
	if (!s.ok) {
		state.SkipWithError("no files");
		return;
	}
	const std::u16string path(s.musicPath.begin(), s.musicPath.end());
	for (auto _ : state) {
		const bool memory = state.range(0) != 0;
		if (g_snd.CreateBufferOggStream(false, 0, memory ? u"bench" : path.c_str(), DSBCAPS_CTRLVOLUME, 0,
		                                memory ? s.music.data() : nullptr, memory ? (unsigned)s.music.size() : 0) !=
		        0 ||
		    !g_snd.Slot(0)->stream) {
			state.SkipWithError("no stream");
			return;
		}
		state.PauseTiming();
		g_snd.ReleaseSample(0);
		Settle();
		state.ResumeTiming();
	}
}
// Arg 0: the file on disk (read whole by the loader); 1: held in memory (as from an archive).
BENCHMARK(BM_StreamFirstSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What reading a file on disk whole at load costs (a stream's when it is loaded, a video's when
// it is first opened): into the sealed memory file that the guarded child and this process
// share. Arg 0: the video; 1: the stream.
void BM_ReadWholeAtLoad(benchmark::State &state)
{
	Setup &s = Get();
	if (!s.ok) {
		state.SkipWithError("no files");
		return;
	}
	const std::string &path = state.range(0) ? s.musicPath : s.videoPath;
	size_t size = 0;
	for (auto _ : state) {
		const void *view = nullptr;
		const int mem = SND_GuardFileCopy(path.c_str(), 0xFFFFFFFFu, &size, &view);
		if (mem < 0) {
			state.SkipWithError("not read");
			return;
		}
		state.PauseTiming();
		munmap(const_cast<void *>(view), size);
		close(mem);
		state.ResumeTiming();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_ReadWholeAtLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: vorbisfile opens the file in memory and decodes its first second.
void BM_StreamFirstSecondAnchor(benchmark::State &state)
{
	Setup &s = Get();
	if (!s.ok) {
		state.SkipWithError("no files");
		return;
	}
	std::vector<char> pcm(44100 * 4);
	for (auto _ : state) {
		BENCH_cursor_s c = {&s.music, 0};
		OggVorbis_File vf;
		if ((state.range(0) ? ov_open_callbacks(&c, &vf, nullptr, 0, BENCH_CursorCallbacks())
		                    : ov_fopen(s.musicPath.c_str(), &vf)) != 0) {
			state.SkipWithError("no stream");
			return;
		}
		size_t done = 0;
		int section = 0;
		while (done < pcm.size()) {
			const long n = ov_read(&vf, pcm.data() + done, (int)std::min<size_t>(65536, pcm.size() - done), 0, 2, 1,
			                       &section);
			if (n <= 0)
				break;
			done += (size_t)n;
		}
		benchmark::DoNotOptimize(pcm.data());
		ov_clear(&vf);
		if (state.range(1)) {
			state.PauseTiming();
			Settle();
			state.ResumeTiming();
		}
	}
}
// First arg 0: vorbisfile reads the file on disk; 1: from memory. Second arg 0: one opening
// straight after another (the library's code and tables stay in the caches); 1: each after the
// same pause as ours (as a game opens a file: after other work).
BENCHMARK(BM_StreamFirstSecondAnchor)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
