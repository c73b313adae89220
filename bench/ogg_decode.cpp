// ogg_decode.cpp: decoding a 30 s stereo 44100 Hz Ogg Vorbis file (oggenc, quality 4, written at
// set-up) to 16-bit PCM. Ours: the sound loader's whole decode in the guarded child, PCM back over
// its socket (SND_GuardedVorbisDecode), and the child's check of a whole file without keeping its
// PCM (SND_GuardedCheck with its verdicts forgotten each time). Anchor: vorbisfile in this process,
// ov_read from memory to the end into one buffer. One iteration is the whole file.
// The work of ours is mostly in the child, which the benchmark's own processor time does not see:
// the counter cpu_ms is this process's processor time plus the child's (from /proc), per
// iteration, for ours and the anchor alike; on a busy machine it is the figure to compare.
#include "bench_common.h"
#include "snd/snd_guard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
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
	if (std::system(cmd.c_str()) == 0)
		clip = BENCH_ReadFile(base + ".ogg");
	remove((base + ".wav").c_str());
	remove((base + ".ogg").c_str());
	return clip;
}

const std::string &Clip()
{
	static const std::string clip = MakeClip();
	return clip;
}

// Processor seconds of this process and of the guard's child so far.
double CpuSeconds()
{
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	double s = ts.tv_sec + ts.tv_nsec * 1e-9;
	const int pid = SND_GuardStats().pid;
	if (pid > 0) {
		FILE *f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
		if (f) {
			char buf[1024] = {};
			const size_t n = fread(buf, 1, sizeof buf - 1, f);
			fclose(f);
			buf[n] = 0;
			// Fields after the name's closing parenthesis: state is 3rd, utime 14th, stime 15th.
			const char *p = strrchr(buf, ')');
			unsigned long utime = 0, stime = 0;
			if (p && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
				s += double(utime + stime) / double(sysconf(_SC_CLK_TCK));
		}
	}
	return s;
}

// Runs `body` as the timed loop and sets cpu_ms.
template <class Body> void Timed(benchmark::State &state, Body body)
{
	const double start = CpuSeconds();
	for (auto _ : state)
		body();
	state.counters["cpu_ms"] = (CpuSeconds() - start) * 1000.0 / double(state.iterations());
}

void BM_Anchor_Vorbisfile(benchmark::State &state)
{
	const std::string &clip = Clip();
	if (clip.empty()) {
		state.SkipWithError("oggenc failed");
		return;
	}
	Timed(state, [&] {
		BENCH_cursor_s cur = {&clip, 0};
		OggVorbis_File vf;
		if (ov_open_callbacks(&cur, &vf, nullptr, 0, BENCH_CursorCallbacks()) != 0)
			return;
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
	});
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
	Timed(state, [&] {
		SND_GuardedVorbisDecode(clip.data(), clip.size(), 1u << 30, &pcm, "bench");
		benchmark::DoNotOptimize(pcm.pcm.data());
	});
}
BENCHMARK(BM_Ours_GuardedDecode)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Ours_StreamCheck(benchmark::State &state)
{
	const std::string &clip = Clip();
	if (clip.empty() || !SND_GuardedCheck(SND_GUARD_VORBIS, clip.data(), clip.size(), "bench")) {
		state.SkipWithError("no check");
		return;
	}
	Timed(state, [&] {
		SND_GuardForgetVerdicts(); // a file not seen before
		benchmark::DoNotOptimize(SND_GuardedCheck(SND_GUARD_VORBIS, clip.data(), clip.size(), "bench"));
	});
}
BENCHMARK(BM_Ours_StreamCheck)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
