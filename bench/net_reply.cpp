// net_reply.cpp: a 100 MB HTTP reply, whole processes side by side: `fire` running a script that
// queues the request with `_Net.Perform` and polls it until done, and curl's own command-line
// client (`curl -s -o /dev/null`), both fetching the same bytes from one server on 127.0.0.1 (a
// child process of this benchmark sending a prepared buffer, so that the server is not what is
// measured and its memory is no part of the clients' peaks).
// Two scripts: "pointer" reads the reply's size through Option 21 (no copy; curl keeps none),
// "string" takes the reply as a Lua string through Option 22 (what most scripts do). Each then
// deletes the request, collects garbage and prints its resident size, so memory that stays after
// the reply is dropped shows. A run of `fire` whose script returns at once gives its start-up.
// Each run is timed on the wall clock from start to exit and its peak resident size read from
// wait4; the programs run in turn, FIRE_BENCH_RUNS rounds (3 by default), and the medians are
// reported: seconds and peak MB of each, their ratios to curl, and fire's resident MB at start and
// after the drop. Holding the reply is what the engine's API asks for and curl does not do: on a
// machine where first touching a page is slow, that is most of the difference in time. Without
// curl on the PATH its counters are 0.
#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int kBytes = 100000000;

// A child process answering every GET on 127.0.0.1 with the same body, one connection at a time,
// until destroyed. A child, not a thread: a process forked from one holding the body would count
// it in its peak.
class Server
{
  public:
	Server()
	{
		const int fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in a = {};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof a;
		if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 8) != 0 ||
		    getsockname(fd, (sockaddr *)&a, &len) != 0) {
			if (fd >= 0)
				close(fd);
			return;
		}
		m_pid = fork();
		if (m_pid == 0) {
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			Serve(fd);
			_exit(0);
		}
		close(fd);
		if (m_pid > 0)
			m_port = ntohs(a.sin_port);
	}
	~Server()
	{
		if (m_pid > 0) {
			kill(m_pid, SIGKILL);
			waitpid(m_pid, nullptr, 0);
		}
	}
	std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/reply"; }
	bool Up() const { return m_port != 0; }

  private:
	static void Serve(int fd)
	{
		std::vector<char> body(kBytes);
		for (int i = 0; i < kBytes; i++)
			body[i] = (char)(i % 251);
		for (;;) {
			const int c = accept(fd, nullptr, nullptr);
			if (c < 0)
				continue;
			std::string request;
			char buf[4096];
			while (request.find("\r\n\r\n") == std::string::npos) {
				const ssize_t n = recv(c, buf, sizeof buf, 0);
				if (n <= 0)
					break;
				request.append(buf, (size_t)n);
			}
			const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBytes) +
			                         "\r\nConnection: close\r\n\r\n";
			if (SendAll(c, head.data(), head.size()))
				SendAll(c, body.data(), body.size());
			close(c);
		}
	}
	static bool SendAll(int fd, const char *p, size_t n)
	{
		while (n > 0) {
			const ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
			if (k <= 0)
				return false;
			p += k;
			n -= (size_t)k;
		}
		return true;
	}

	pid_t m_pid = -1;
	int m_port = 0;
};

// URL and MODE ("idle", "pointer" or "string") are set before it.
const char *const kFireScript = R"lua(
_LibraryRegister("string_lua, io_lua, Net")
local function Rss()
	local f = io.open("/proc/self/status") local t = f:read("*a") f:close()
	return tonumber(t:match("VmRSS:%s*(%d+)"))
end
function main()
	local start = Rss()
	if MODE == "idle" then
		io.stdout:write(string.format("fire idle %d\n", start))
		return 0
	end
	local id, status = _Net.Perform(1, URL, ""), 0
	repeat status = _Net.Option(25, id) until status ~= 0
	local result, size
	if MODE == "string" then
		local r, s = _Net.Option(22, id)
		result, size = r, #s
	else
		local r, p, n = _Net.Option(21, id)
		result, size = r, n
	end
	_Net.Option(23, id)
	collectgarbage("collect")
	io.stdout:write(string.format("fire %d %d %d %d %d\n", status, result, size, start, Rss()))
	return 0
end
)lua";

struct Run
{
	double seconds = 0, peakMb = 0;
	std::string out; // what the process printed
	bool ok = false;
};

// Runs `argv` in `dir`, its standard output read whole; wall time from fork to exit, peak
// resident size from wait4.
Run RunProcess(const std::string &dir, const std::vector<std::string> &argv)
{
	Run r;
	const auto t0 = std::chrono::steady_clock::now();
	int fd = -1;
	const pid_t pid = BENCH_Start(dir, argv, &fd);
	if (pid < 0)
		return r;
	char buf[256];
	ssize_t n;
	while ((n = read(fd, buf, sizeof buf)) > 0)
		r.out.append(buf, (size_t)n);
	close(fd);
	int status = 0;
	rusage use = {};
	wait4(pid, &status, 0, &use);
	r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
	r.peakMb = use.ru_maxrss / 1024.0;
	r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
	return r;
}

// A folder under `root` named `mode` with the script for that mode.
std::string ScriptFolder(const std::string &root, const std::string &url, const char *mode)
{
	const std::string dir = root + "/" + mode;
	std::filesystem::create_directories(dir);
	std::ofstream(dir + "/_fire.lua") << "URL = \"" << url << "\"\nMODE = \"" << mode << "\"\n"
	                                  << kFireScript;
	return dir;
}

void BM_Reply(benchmark::State &state, const char *mode)
{
	Server server;
	if (!server.Up()) {
		state.SkipWithError("no server socket");
		return;
	}
	const std::string root = BENCH_TempFolder();
	const std::string dir = ScriptFolder(root, server.Url(), mode);
	const std::string idleDir = ScriptFolder(root, server.Url(), "idle");
	const bool curl = system("command -v curl >/dev/null 2>&1") == 0;
	const char *runsEnv = getenv("FIRE_BENCH_RUNS");
	const int runs = std::max(1, runsEnv ? atoi(runsEnv) : 3);
	std::vector<double> secFire, secCurl, secIdle, peakFire, peakCurl, peakIdle, startFire, afterFire;
	const std::string want = "fire 1 0 " + std::to_string(kBytes) + " ";
	for (auto _ : state) {
		// Taken in turn, so a busy stretch of the machine falls on all; the medians decide.
		for (int run = 0; run < runs; run++) {
			const Run idle = RunProcess(idleDir, {BENCH_FireExe()});
			if (!idle.ok || idle.out.compare(0, 10, "fire idle ") != 0) {
				state.SkipWithError(("fire idle: " + idle.out).c_str());
				break;
			}
			secIdle.push_back(idle.seconds);
			peakIdle.push_back(idle.peakMb);
			const Run a = RunProcess(dir, {BENCH_FireExe()});
			int start = 0, after = 0;
			if (!a.ok || a.out.compare(0, want.size(), want) != 0 ||
			    sscanf(a.out.c_str() + want.size(), "%d %d", &start, &after) != 2) {
				state.SkipWithError(("fire: " + a.out).c_str());
				break;
			}
			secFire.push_back(a.seconds);
			peakFire.push_back(a.peakMb);
			startFire.push_back(start / 1024.0);
			afterFire.push_back(after / 1024.0);
			fprintf(stderr,
			        "fire %-7s %.3f s, peak %.1f MB, resident %.1f MB at start, %.1f MB after the drop"
			        " (idle run %.3f s, peak %.1f MB)\n",
			        mode, a.seconds, a.peakMb, start / 1024.0, after / 1024.0, idle.seconds, idle.peakMb);
			if (!curl)
				continue;
			const Run b = RunProcess(dir, {"curl", "-s", "-o", "/dev/null", server.Url()});
			if (!b.ok) {
				state.SkipWithError("curl failed");
				break;
			}
			secCurl.push_back(b.seconds);
			peakCurl.push_back(b.peakMb);
			fprintf(stderr, "curl         %.3f s, peak %.1f MB\n", b.seconds, b.peakMb);
		}
	}
	const double sf = BENCH_Median(secFire), sc = BENCH_Median(secCurl), pf = BENCH_Median(peakFire),
	             pc = BENCH_Median(peakCurl);
	state.counters["s_fire"] = sf;
	state.counters["s_curl"] = sc;
	state.counters["time_ratio"] = sc > 0 ? sf / sc : 0;
	state.counters["peak_MB_fire"] = pf;
	state.counters["peak_MB_curl"] = pc;
	state.counters["peak_ratio"] = pc > 0 ? pf / pc : 0;
	state.counters["s_fire_idle"] = BENCH_Median(secIdle);
	state.counters["peak_MB_fire_idle"] = BENCH_Median(peakIdle);
	state.counters["MB_fire_start"] = BENCH_Median(startFire);
	state.counters["MB_fire_after_drop"] = BENCH_Median(afterFire);
	std::filesystem::remove_all(root);
}
BENCHMARK_CAPTURE(BM_Reply, pointer, "pointer")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Reply, string, "string")->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
