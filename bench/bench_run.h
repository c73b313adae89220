// bench_run.h: what the whole-process benchmarks share: a temporary folder, the build's `fire`,
// a child started headless in a folder with its standard output on a pipe, and the median of a
// set of runs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// A new folder under /tmp ("/tmp" itself when none can be made).
inline std::string BENCH_TempFolder()
{
	char tmpl[] = "/tmp/fire_bench_XXXXXX";
	const char *d = mkdtemp(tmpl);
	return d ? d : "/tmp";
}

// The `fire` of the build this benchmark belongs to ("" when the benchmark's own path is unknown).
inline std::string BENCH_FireExe()
{
	char self[4096];
	const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
	if (n <= 0)
		return "";
	self[n] = 0;
	return (std::filesystem::path(self).parent_path().parent_path() / "fire").string();
}

// Starts `argv` in `dir` headless (SDL's offscreen video and dummy audio, user data and settings
// in `dir`), its standard output on a pipe whose reading end goes to *out, its standard error
// discarded. The child's pid; -1 (nothing to close) when it could not be started.
inline pid_t BENCH_Start(const std::string &dir, const std::vector<std::string> &argv, int *out)
{
	int fds[2];
	if (pipe(fds) != 0)
		return -1;
	const pid_t pid = fork();
	if (pid == 0) {
		dup2(fds[1], 1);
		close(fds[0]);
		close(fds[1]);
		if (freopen("/dev/null", "w", stderr)) {
		}
		if (chdir(dir.c_str()) != 0)
			_exit(127);
		setenv("SDL_VIDEODRIVER", "offscreen", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		setenv("XDG_DATA_HOME", dir.c_str(), 1);
		setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
		std::vector<char *> args;
		for (const std::string &a : argv)
			args.push_back(const_cast<char *>(a.c_str()));
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	close(fds[1]);
	if (pid < 0) {
		close(fds[0]);
		return -1;
	}
	*out = fds[0];
	return pid;
}

inline double BENCH_Median(std::vector<double> v)
{
	if (v.empty())
		return 0;
	std::sort(v.begin(), v.end());
	return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
