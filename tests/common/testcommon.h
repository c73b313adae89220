// testcommon.h: helpers shared by the test folders: temporary trees, files, child processes.
#pragma once

#include <string>
#include <vector>

namespace fire_test {

// A fresh folder under the system's temporary folder, removed with everything in it on
// destruction. Path() has no trailing slash.
class TempDir
{
  public:
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
	const std::string &Path() const { return m_path; }
	// Writes `bytes` to Path()/rel, creating folders on the way; returns the full path.
	std::string Write(const std::string &rel, const std::string &bytes) const;

  private:
	std::string m_path;
};

std::string ReadFile(const std::string &path); // "" when missing
bool PathExists(const std::string &path);
// The full path of an installed tool in /usr/bin, /bin or /usr/local/bin ("" when missing).
std::string Which(const char *tool);

struct RunResult
{
	int exitCode = -1;  // -1: did not start or was killed
	std::string output; // standard output and error, interleaved
};

// An Xvfb server (1024x768x24) on the first free display number in [first, last], stopped on
// destruction. Up() is false when Xvfb is missing, no number was free or it did not start.
class XvfbServer
{
  public:
	XvfbServer(int first, int last);
	~XvfbServer();
	XvfbServer(const XvfbServer &) = delete;
	XvfbServer &operator=(const XvfbServer &) = delete;
	bool Up() const { return m_up; }
	const std::string &Display() const { return m_display; } // ":N"

  private:
	int m_pid = -1;
	bool m_up = false;
	std::string m_display;
};

// Runs `argv` in `workDir` with extra environment entries ("NAME=value"; a bare "NAME" removes
// the variable), waits up to
// `timeoutSec` seconds (then kills it). Output is captured.
RunResult Run(const std::vector<std::string> &argv, const std::string &workDir,
              const std::vector<std::string> &env = {}, int timeoutSec = 60);

} // namespace fire_test
