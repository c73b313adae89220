// find.cpp: lookups through the file search list: 10 search folders on disk plus a mounted
// archive of 10,000 entries, for a name in the archive, on disk (last place), spelt in another
// case, and missing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/win_file.h"
#include "sys/s_file.h"

namespace fs = std::filesystem;

namespace {

std::u16string Win(const std::string &p)
{
	char16_t buf[MAX_PATH];
	return WIN_PathFromLinux(p.c_str(), buf, MAX_PATH) ? std::u16string(buf) : u"";
}

void WriteFile(const std::string &path, const std::string &bytes)
{
	FILE *f = fopen(path.c_str(), "wb");
	fwrite(bytes.data(), 1, bytes.size(), f);
	fclose(f);
}

// An archive of `n` small entries named "entry<i>.dat", each with its own key.
void WriteArchive(const std::string &path, int n)
{
	std::string out(12 + 88 * (size_t)n, '\0');
	auto put = [&](size_t at, uint32_t v) {
		for (int k = 0; k < 4; k++)
			out[at + k] = (char)(v >> (8 * k));
	};
	put(0, 0xBABAFFBAu);
	put(8, (uint32_t)n);
	for (int i = 0; i < n; i++) {
		const size_t r = 12 + 88 * (size_t)i;
		uint8_t key[16];
		for (int k = 0; k < 16; k++)
			key[k] = (uint8_t)(i * 31 + k * 7);
		const std::string name = "entry" + std::to_string(i) + ".dat";
		for (int k = 0; k < 16; k++)
			out[r + k] = (char)key[k];
		for (int u = 0; u < 32; u++) {
			const char16_t c = u < (int)name.size() ? (char16_t)name[u] : 0;
			out[r + 16 + 2 * u] = (char)((c & 0xFF) ^ key[(2 * u) % 16]);
			out[r + 17 + 2 * u] = (char)((c >> 8) ^ key[(2 * u + 1) % 16]);
		}
		put(r + 80, (uint32_t)out.size());
		put(r + 84, 8);
		out += "payload!";
	}
	WriteFile(path, out);
}

struct Tree
{
	std::string root;
	Tree()
	{
		char tmpl[] = "/tmp/fire_bench_find_XXXXXX";
		root = mkdtemp(tmpl);
		fs::create_directories(root + "/main");
		if (chdir((root + "/main").c_str()) != 0)
			abort();
		SYS_DirInitMain();
		for (int p = 0; p < 10; p++) {
			const std::string dir = root + "/path" + std::to_string(p);
			fs::create_directories(dir);
			for (int f = 0; f < 20; f++)
				WriteFile(dir + "/file" + std::to_string(f) + "_" + std::to_string(p) + ".txt", "x");
			g_fileSearch.AddPath(Win(dir).c_str());
		}
		WriteFile(root + "/path9/last.txt", "last");
		WriteArchive(root + "/big.mf", 10000);
		if (!g_fileSearch.AddMultiFile(Win(root + "/big.mf").c_str()))
			abort();
		// An installed game's folders are not being written to; the folder-listing cache only
		// trusts folders unchanged for two seconds.
		sleep(3);
	}
	~Tree()
	{
		g_fileSearch.Clear();
		std::error_code ec;
		fs::remove_all(root, ec);
	}
};

Tree &GetTree()
{
	static Tree tree;
	return tree;
}

void Lookup(benchmark::State &state, const char16_t *name, int expected)
{
	GetTree();
	void *where = nullptr;
	unsigned size = 0;
	for (auto _ : state) {
		const int r = g_fileSearch.Find(name, &where, &size);
		if (r != expected)
			state.SkipWithError("unexpected lookup result");
		benchmark::DoNotOptimize(where);
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_FindInArchive(benchmark::State &s)
{
	Lookup(s, u"data\\ENTRY7777.DAT", 2);
}
void BM_FindOnDiskLastPath(benchmark::State &s)
{
	Lookup(s, u"last.txt", 1);
}
void BM_FindOnDiskOtherCase(benchmark::State &s)
{
	Lookup(s, u"LAST.TXT", 1);
}
void BM_FindMissing(benchmark::State &s)
{
	Lookup(s, u"missing.txt", 0);
}

} // namespace

BENCHMARK(BM_FindInArchive);
BENCHMARK(BM_FindOnDiskLastPath);
BENCHMARK(BM_FindOnDiskOtherCase);
BENCHMARK(BM_FindMissing);
BENCHMARK_MAIN();
