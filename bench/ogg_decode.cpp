// ogg_decode.cpp: decoding a 30 s stereo 44100 Hz Ogg Vorbis file (oggenc, quality 4, written at
// set-up) to 16-bit PCM. Ours: the sound loader's whole decode in the guarded child, PCM back over
// its socket (SND_GuardedVorbisDecode), and the check a streamed sound gets before it plays
// (SND_GuardedCheck with its verdicts forgotten each time). Anchor: vorbisfile in this process,
// ov_read from memory to the end into one buffer. One iteration is the whole file.
#include "snd/snd_guard.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string MakeClip()
{
	const std::string base = "/tmp/fire_bench_ogg_" + std::to_string(getpid());
	const std::string cmd = "python3 -c \"import math,struct,wave\n"
	                        "w=wave.open('" +
	                        base +
	                        ".wav','wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)\n"
	                        "w.writeframes(b''.join(struct.pack('<hh', int(9000*math.sin(i*0.0627)), "
	                        "int(7000*math.sin(i*0.0311+1))) for i in range(44100*30)))\n"
	                        "w.close()\" && oggenc -Q -q 4 '" +
	                        base + ".wav' -o '" + base + ".ogg'";
	std::string clip;
	if (std::system(cmd.c_str()) == 0) {
		FILE *f = fopen((base + ".ogg").c_str(), "rb");
		if (f) {
			char buf[65536];
			size_t n;
			while ((n = fread(buf, 1, sizeof buf, f)) > 0)
				clip.append(buf, n);
			fclose(f);
		}
	}
	remove((base + ".wav").c_str());
	remove((base + ".ogg").c_str());
	return clip;
}

const std::string &Clip()
{
	static const std::string clip = MakeClip();
	return clip;
}

struct Cursor
{
	const std::string *data;
	size_t pos;
};

size_t Read(void *p, size_t size, size_t count, void *src)
{
	Cursor *c = static_cast<Cursor *>(src);
	const size_t n = std::min(size * count, c->data->size() - c->pos);
	memcpy(p, c->data->data() + c->pos, n);
	c->pos += n;
	return size ? n / size : 0;
}
int Seek(void *src, ogg_int64_t off, int whence)
{
	Cursor *c = static_cast<Cursor *>(src);
	const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)c->pos : (int64_t)c->data->size();
	if (base + off < 0 || base + off > (int64_t)c->data->size())
		return -1;
	c->pos = (size_t)(base + off);
	return 0;
}
long Tell(void *src)
{
	return (long)static_cast<Cursor *>(src)->pos;
}

void BM_Anchor_Vorbisfile(benchmark::State &state)
{
	const std::string &clip = Clip();
	if (clip.empty()) {
		state.SkipWithError("oggenc failed");
		return;
	}
	const ov_callbacks cb = {Read, Seek, nullptr, Tell};
	for (auto _ : state) {
		Cursor cur = {&clip, 0};
		OggVorbis_File vf;
		if (ov_open_callbacks(&cur, &vf, nullptr, 0, cb) != 0) {
			state.SkipWithError("ov_open");
			return;
		}
		const vorbis_info *vi = ov_info(&vf, -1);
		std::vector<char> pcm((size_t)ov_pcm_total(&vf, -1) * vi->channels * 2);
		size_t done = 0;
		int section = 0;
		long got;
		while (done < pcm.size() &&
		       (got = ov_read(&vf, pcm.data() + done, (int)std::min<size_t>(65536, pcm.size() - done), 0, 2, 1,
		                      &section)) != 0)
			if (got > 0)
				done += (size_t)got;
		benchmark::DoNotOptimize(pcm.data());
		ov_clear(&vf);
	}
}
BENCHMARK(BM_Anchor_Vorbisfile)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Ours_GuardedDecode(benchmark::State &state)
{
	const std::string &clip = Clip();
	SND_guarded_pcm_s pcm;
	if (clip.empty() || !SND_GuardedVorbisDecode(clip.data(), clip.size(), 1u << 30, &pcm, "bench")) {
		state.SkipWithError("no decode");
		return;
	}
	for (auto _ : state) {
		SND_GuardedVorbisDecode(clip.data(), clip.size(), 1u << 30, &pcm, "bench");
		benchmark::DoNotOptimize(pcm.pcm.data());
	}
}
BENCHMARK(BM_Ours_GuardedDecode)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Ours_StreamCheck(benchmark::State &state)
{
	const std::string &clip = Clip();
	if (clip.empty() || !SND_GuardedCheck(SND_GUARD_VORBIS, clip.data(), clip.size(), "bench")) {
		state.SkipWithError("no check");
		return;
	}
	for (auto _ : state) {
		SND_GuardForgetVerdicts(); // a file not seen before
		benchmark::DoNotOptimize(SND_GuardedCheck(SND_GUARD_VORBIS, clip.data(), clip.size(), "bench"));
	}
}
BENCHMARK(BM_Ours_StreamCheck)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
