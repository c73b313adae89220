// testcommon.cpp: temporary trees and child processes for the tests.
#include "common/testcommon.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fire_test {

TempDir::TempDir()
{
	std::string tmpl = (fs::temp_directory_path() / "fire_test_XXXXXX").string();
	// mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
	std::vector<char> buf(tmpl.begin(), tmpl.end());
	buf.push_back('\0');
	const char *made = mkdtemp(buf.data());
	m_path = made ? made : "";
}

TempDir::~TempDir()
{
	// The error_code overload keeps a failed removal from throwing out of the destructor.
	std::error_code ec;
	if (!m_path.empty())
		fs::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string &rel, const std::string &bytes) const
{
	fs::path p = fs::path(m_path) / rel;
	fs::create_directories(p.parent_path());
	std::ofstream out(p, std::ios::binary);
	out.write(bytes.data(), (std::streamsize)bytes.size());
	return p.string();
}

std::string ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return "";
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// Forks a child whose output goes into a pipe, then loops about every 5 ms: drain the pipe, check
// for exit, check the deadline. An empty argv or a failed pipe or fork returns the default result,
// exitCode -1.
RunResult Run(const std::vector<std::string> &argv, const std::string &workDir,
              const std::vector<std::string> &env, int timeoutSec)
{
	RunResult result;
	int pipeFd[2];
	if (argv.empty() || pipe(pipeFd) != 0)
		return result;
	pid_t pid = fork();
	if (pid < 0)
		return result;
	if (pid == 0) {
		// Both streams share one pipe end, which keeps their output in the order it was written.
		dup2(pipeFd[1], 1);
		dup2(pipeFd[1], 2);
		close(pipeFd[0]);
		close(pipeFd[1]);
		// _exit skips the exit handlers and stdio buffers copied from the parent. A failed chdir
		// or execv therefore shows up as exit code 127.
		if (!workDir.empty() && chdir(workDir.c_str()) != 0)
			_exit(127);
		// putenv keeps the pointer it is given, hence the strdup copy.
		for (const std::string &e : env) {
			if (e.find('=') == std::string::npos)
				unsetenv(e.c_str());
			else
				putenv(strdup(e.c_str()));
		}
		std::vector<char *> args;
		for (const std::string &a : argv)
			args.push_back(const_cast<char *>(a.c_str()));
		args.push_back(nullptr);
		// execv does not search PATH, so argv[0] must be a path; a relative one is resolved after
		// the chdir to workDir.
		execv(args[0], args.data());
		_exit(127);
	}
	close(pipeFd[1]);
	// With a blocking read, a silent child would keep the loop from reaching waitpid and the
	// deadline.
	fcntl(pipeFd[0], F_SETFL, O_NONBLOCK);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
	int status = 0;
	bool done = false;
	char buf[4096];
	while (!done) {
		ssize_t n;
		while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
			result.output.append(buf, (size_t)n);
		pid_t w = waitpid(pid, &status, WNOHANG);
		if (w == pid) {
			done = true;
			break;
		}
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			// SIGKILL cannot be caught, so this blocking wait reaps the child; exitCode stays -1.
			waitpid(pid, &status, 0);
			result.output += "\n[killed after timeout]\n";
			close(pipeFd[0]);
			return result;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ssize_t n;
	// Picks up what the child wrote between the last drain and its exit.
	while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
		result.output.append(buf, (size_t)n);
	close(pipeFd[0]);
	result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return result;
}

bool PathExists(const std::string &path)
{
	struct stat s;
	return stat(path.c_str(), &s) == 0;
}

std::string Which(const char *tool)
{
	for (const char *dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
		const std::string p = std::string(dir) + tool;
		if (access(p.c_str(), X_OK) == 0)
			return p;
	}
	return "";
}

XvfbServer::XvfbServer(int first, int last)
{
	const std::string xvfb = Which("Xvfb");
	int display = -1;
	// Either a socket or a lock file marks a number as taken. With first 371 and only X371 in use,
	// display becomes 372 and the loop ends.
	for (int n = first; n <= last && display < 0; n++)
		if (!PathExists("/tmp/.X11-unix/X" + std::to_string(n)) &&
		    !PathExists("/tmp/.X" + std::to_string(n) + "-lock"))
			display = n;
	if (xvfb.empty() || display < 0)
		return;
	m_display = ":" + std::to_string(display);
	const pid_t pid = fork();
	if (pid < 0)
		return;
	if (pid == 0) {
		freopen("/dev/null", "w", stderr);
		execl(xvfb.c_str(), "Xvfb", m_display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
		      (char *)nullptr);
		_exit(127);
	}
	m_pid = pid;
	const std::string sock = "/tmp/.X11-unix/X" + std::to_string(display);
	// Polls for the server's socket up to 100 times, 50 ms apart, so about 5 seconds at most.
	for (int i = 0; i < 100 && !PathExists(sock); i++)
		usleep(50000);
	m_up = PathExists(sock);
}

XvfbServer::~XvfbServer()
{
	// m_pid stays -1 when nothing was forked, and kill(-1) would signal every process this user
	// may signal.
	if (m_pid > 0) {
		kill(m_pid, SIGTERM);
		waitpid(m_pid, nullptr, 0);
	}
}

} // namespace fire_test
