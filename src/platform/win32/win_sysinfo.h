// win_sysinfo.h: what the machine has: memory, processors, processor speed, video memory.
// Platform layer (win32). GAP: stands in for GlobalMemoryStatus, GetSystemInfo, the
// performance and time-stamp counters and DirectDraw's video-memory query, over Linux sources
// (/proc/meminfo, sysconf, the time-stamp counter or /proc/cpuinfo, the current GL context).
#pragma once

#include <cstdint>

// Total and available physical memory in bytes (available: MemAvailable, else free RAM).
// False when neither /proc/meminfo nor sysinfo answers (both then 0).
bool WIN_QueryMemory(uint64_t *totalBytes, uint64_t *availBytes);
// Processors online (at least 1).
unsigned WIN_ProcessorCount();
// Processor speed in MHz, unrounded: the time-stamp counter measured against the monotonic
// clock over `sampleMs` milliseconds (x86), else the first "cpu MHz" of /proc/cpuinfo, else the
// cpufreq maximum; 0 when unknown. Busy-waits for `sampleMs` on x86.
unsigned WIN_MeasureCpuMHz(unsigned sampleMs);
// Total video memory in megabytes as the driver of the current GL context reports it
// (GL_NVX_gpu_memory_info, GLX_MESA_query_renderer, GL_ATI_meminfo); 0 when there is no current context or
// the driver does not say.
unsigned WIN_QueryVideoMemoryMB();
