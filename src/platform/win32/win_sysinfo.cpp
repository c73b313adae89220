// win_sysinfo.cpp: memory, processors and video memory from Linux sources.
// Platform layer (win32). The GL query reads the current context through epoxy; SDL tells
// whether one is current (a GL call without a context is not defined).
#include "platform/win32/win_sysinfo.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/sysinfo.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#ifndef GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX
#define GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX 0x9048
#endif
#ifndef GLX_RENDERER_VIDEO_MEMORY_MESA
#define GLX_RENDERER_VIDEO_MEMORY_MESA 0x8187
#endif
#ifndef GL_TEXTURE_FREE_MEMORY_ATI
#define GL_TEXTURE_FREE_MEMORY_ATI 0x87FC
#endif

bool WIN_QueryMemory(uint64_t *totalBytes, uint64_t *availBytes)
{
	uint64_t total = 0, avail = 0;
	bool haveAvail = false;
	if (FILE *f = fopen("/proc/meminfo", "r")) {
		char line[256];
		unsigned long long kb;
		while (fgets(line, sizeof(line), f)) {
			if (sscanf(line, "MemTotal: %llu kB", &kb) == 1)
				total = kb * 1024ull;
			else if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
				avail = kb * 1024ull;
				haveAvail = true;
			}
		}
		fclose(f);
	}
	struct sysinfo si;
	if ((!total || !haveAvail) && sysinfo(&si) == 0) {
		if (!total)
			total = (uint64_t)si.totalram * si.mem_unit;
		if (!haveAvail)
			avail = (uint64_t)si.freeram * si.mem_unit;
	}
	*totalBytes = total;
	*availBytes = avail;
	return total != 0;
}

unsigned WIN_ProcessorCount()
{
	const long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n > 0 ? (unsigned)n : 1u;
}

unsigned WIN_MeasureCpuMHz(unsigned sampleMs)
{
#if defined(__x86_64__) || defined(__i386__)
	// GAP: the time-stamp counter against the monotonic clock replaces the performance counter;
	// no priority change (a real-time class needs privileges here), the wait is short instead.
	if (sampleMs > 0) {
		using clock = std::chrono::steady_clock;
		const auto t0 = clock::now();
		const unsigned long long c0 = __rdtsc();
		auto t1 = t0;
		while ((t1 = clock::now()) - t0 < std::chrono::milliseconds(sampleMs)) {
		}
		const unsigned long long c1 = __rdtsc();
		const double us =
		    (double)std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count() / 1000.0;
		if (us > 0 && c1 > c0)
			return (unsigned)((double)(c1 - c0) / us);
	}
#endif
	if (FILE *f = fopen("/proc/cpuinfo", "r")) {
		char line[256];
		double mhz = 0;
		while (fgets(line, sizeof(line), f)) {
			if (sscanf(line, "cpu MHz : %lf", &mhz) == 1 || sscanf(line, "cpu MHz\t: %lf", &mhz) == 1)
				break;
		}
		fclose(f);
		if (mhz > 0)
			return (unsigned)mhz;
	}
	if (FILE *f = fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "r")) {
		unsigned long khz = 0;
		const int got = fscanf(f, "%lu", &khz);
		fclose(f);
		if (got == 1 && khz > 0)
			return (unsigned)(khz / 1000);
	}
	return 0;
}

namespace {

// GLX_MESA_query_renderer of the current GLX context (SDL's x11 driver): the renderer's video
// memory in megabytes; 0 when the context is not GLX or the extension is missing. The functions
// come through SDL so nothing links against libGL; glXGetProcAddress answers for any name, so
// the extension string is checked before the query is called.
unsigned GlxRendererVideoMemoryMB()
{
	const char *driver = SDL_GetCurrentVideoDriver();
	if (!driver || strcmp(driver, "x11") != 0)
		return 0;
	using GetDisplay = void *(*)();
	using QueryExtensions = const char *(*)(void *, int);
	using QueryRenderer = int (*)(int, unsigned *);
	auto getDisplay = (GetDisplay)SDL_GL_GetProcAddress("glXGetCurrentDisplay");
	auto queryExtensions = (QueryExtensions)SDL_GL_GetProcAddress("glXQueryExtensionsString");
	if (!getDisplay || !queryExtensions)
		return 0;
	void *display = getDisplay();
	const char *ext = display ? queryExtensions(display, 0) : nullptr;
	const char *name = "GLX_MESA_query_renderer";
	const size_t len = strlen(name);
	bool has = false;
	for (const char *p = ext; p && (p = strstr(p, name)) != nullptr; p += len) {
		if ((p == ext || p[-1] == ' ') && (p[len] == ' ' || p[len] == 0)) {
			has = true;
			break;
		}
	}
	if (!has)
		return 0;
	auto query = (QueryRenderer)SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA");
	unsigned mb = 0;
	return query && query(GLX_RENDERER_VIDEO_MEMORY_MESA, &mb) ? mb : 0;
}

} // namespace

unsigned WIN_QueryVideoMemoryMB()
{
	if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_GL_GetCurrentContext())
		return 0;
	while (glGetError() != GL_NO_ERROR) {
	}
	GLint v[4] = {0, 0, 0, 0};
	if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
		glGetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, v);
		if (glGetError() == GL_NO_ERROR && v[0] > 0)
			return (unsigned)(v[0] / 1024);
	}
	if (const unsigned mb = GlxRendererVideoMemoryMB())
		return mb;
	if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
		// Free texture memory is the best this extension offers; [0] is the pool's free total.
		glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, v);
		if (glGetError() == GL_NO_ERROR && v[0] > 0)
			return (unsigned)(v[0] / 1024);
	}
	return 0;
}
