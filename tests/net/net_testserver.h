// net_testserver.h: helpers of the network tests: the Python HTTP server of
// tests/data/net/http_server.py on 127.0.0.1 (started on a free port, killed at the end), fast
// clocks, waiting for requests, and reading what was logged.
#pragma once

#include "common/testcommon.h"
#include "net/net_main.h"
#include "sys/dbg_console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace net_test {

class HttpServer
{
  public:
	// Starts the server; Port() is 0 when it could not start. With `pem` (a file of
	// tests/data/net holding a key and its certificate) it serves HTTPS.
	explicit HttpServer(const char *pem = nullptr)
	{
		int fds[2];
		if (pipe(fds) != 0)
			return;
		m_pid = fork();
		if (m_pid == 0) {
			// Dies with the test, also when the test crashes before it could kill the server.
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			dup2(fds[1], 1);
			close(fds[0]);
			close(fds[1]);
			const std::string data = std::string(FIRE_TEST_DATA) + "/net/";
			const std::string script = data + "http_server.py";
			const std::string cert = pem ? data + pem : std::string();
			execlp("python3", "python3", script.c_str(), "0", pem ? cert.c_str() : (char *)nullptr,
			       (char *)nullptr);
			_exit(127);
		}
		close(fds[1]);
		m_tls = pem != nullptr;
		FILE *f = fdopen(fds[0], "r");
		char line[32] = {};
		if (f && fgets(line, sizeof line, f))
			m_port = atoi(line);
		if (f)
			fclose(f);
	}
	~HttpServer()
	{
		if (m_pid > 0) {
			kill(m_pid, SIGKILL);
			waitpid(m_pid, nullptr, 0);
		}
	}
	int Port() const { return m_port; }
	std::string Url(const std::string &path) const
	{
		return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
	}

  private:
	pid_t m_pid = -1;
	int m_port = 0;
	bool m_tls = false;
};

// Engine time running 60 times faster than real time: 15 engine seconds pass in a quarter
// of a real second, so stall tests take about a second.
inline double FastClock()
{
	static const auto start = std::chrono::steady_clock::now();
	return 60.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits up to `seconds` for the request to be done; returns its status (0 on time-out).
inline int WaitDone(uint32_t id, double seconds = 10)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	int status = 0;
	while (std::chrono::steady_clock::now() < end) {
		if (!NET_GetStatus(id, &status) || status != 0)
			return status;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return status;
}

// Waits until the worker transfers request `id`.
inline bool WaitBusy(uint32_t id, double seconds = 10)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (std::chrono::steady_clock::now() < end) {
		uint32_t cur = 0;
		double t = 0;
		NET_CurrentTransfer(&cur, &t);
		if (cur == id)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return false;
}

inline std::string Reply(uint32_t id, int *result = nullptr)
{
	std::vector<char> bytes;
	int r = -1;
	NET_CopyReply(id, &r, &bytes);
	if (result)
		*result = r;
	return std::string(bytes.begin(), bytes.end());
}

// Runs `op` with a plain log file open and returns what was written.
template <class Op> std::string Logged(Op op)
{
	fire_test::TempDir dir;
	const std::string path = dir.Path() + "/log.txt";
	std::u16string wpath(path.begin(), path.end());
	S_ConsoleCreate(S_CONSOLE_LOGFILE, nullptr, nullptr, wpath.c_str(), 0, 0, 0, 0);
	op();
	S_ConsoleClose();
	return fire_test::ReadFile(path);
}

// The client started afresh for each test and shut down after it; one server per suite.
class NetTest : public ::testing::Test
{
  protected:
	static void SetUpTestSuite() { s_server = new HttpServer; }
	static void TearDownTestSuite()
	{
		delete s_server;
		s_server = nullptr;
	}
	void SetUp() override
	{
		ASSERT_NE(s_server->Port(), 0) << "python3 http_server.py did not start";
		NET_SetClock(nullptr);
		NET_SetWallClock(nullptr);
		NET_Init();
	}
	void TearDown() override
	{
		NET_Shutdown();
		NET_SetClock(nullptr);
		NET_SetWallClock(nullptr);
	}
	static std::string Url(const std::string &path) { return s_server->Url(path); }

	static inline HttpServer *s_server = nullptr;
};

} // namespace net_test
