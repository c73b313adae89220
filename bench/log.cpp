// log.cpp: the cost of one log line (formatting plus a plain or HTML log-file write), of the
// Windows-rule formatter alone, and of a UTF-8 -> UTF-16 conversion through iconv.
#include "platform/win32/win_codepage.h"
#include "platform/win32/win_wformat.h"
#include "sys/dbg_console.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

static void BM_FormatWide(benchmark::State &state)
{
	char16_t buf[256];
	for (auto _ : state)
		benchmark::DoNotOptimize(WIN_snwprintf(buf, 256, u"l:%d f:%s file:%S %5.2f\n", 123,
		                                       u"T_CMemAlloc::Free", "dbg_console", 3.25));
}
BENCHMARK(BM_FormatWide);

static void BM_Utf8ToUtf16(benchmark::State &state)
{
	const char *text = "Zażółć gęślą jaźń: a log line of ordinary length\n";
	char16_t buf[128];
	for (auto _ : state)
		benchmark::DoNotOptimize(MultiByteToWideChar(CP_UTF8, 0, text, -1, buf, 128));
}
BENCHMARK(BM_Utf8ToUtf16);

// Arg 0: plain file only; 1: HTML file with the console model (standard output to /dev/null).
static void BM_LogLine(benchmark::State &state)
{
	const bool html = state.range(0) != 0;
	fflush(stdout);
	const int saved = dup(1);
	const int null = open("/dev/null", O_WRONLY);
	if (html)
		dup2(null, 1); // the console's terminal copy goes nowhere; the report still prints
	S_ConsoleCreate(html ? 3 : 2, nullptr, u"bench",
	                html ? u"/tmp/fire_bench_log.html" : u"/tmp/fire_bench_log.log", 0, 0, 0, 0);
	int i = 0;
	for (auto _ : state)
		S_ConsolePrintfE("l:%d f:%s file:%s \n", ++i, "T_CMemAlloc::Free", "T_memalloc");
	S_ConsoleClose();
	fflush(stdout);
	dup2(saved, 1);
	close(saved);
	close(null);
	remove(html ? "/tmp/fire_bench_log.html" : "/tmp/fire_bench_log.log");
}
BENCHMARK(BM_LogLine)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
