// win_instance.cpp: the single-instance claim by window title (lock files with a POSIX record
// lock: a process's own, never inherited by the children it forks, such as the shader compiler,
// so the title is free as soon as the holder exits).
// Platform layer (win32). A later instance that finds the title held writes a request file
// beside the lock; the holder sees it through WIN_InstanceTakeForwardRequest.
#include "platform/win32/win_instance.h"
#include "sys/dbg_console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int s_lockFd = -1;
std::string s_forwardFile;

std::string RuntimeDir()
{
	const char *names[] = {"XDG_RUNTIME_DIR", "TMPDIR"};
	for (const char *n : names) {
		const char *v = getenv(n);
		struct stat st;
		if (v && v[0] == '/' && stat(v, &st) == 0 && S_ISDIR(st.st_mode))
			return v;
	}
	return "/tmp";
}

// Base path of the title's files: FNV-1a 64 of the UTF-16 units, per user (the same title of
// two users' games are two instances).
std::string TitleBase(const char16_t *title)
{
	uint64_t h = 1469598103934665603ull;
	for (const char16_t *p = title ? title : u""; *p; p++) {
		h ^= (uint8_t)(*p & 0xFF);
		h *= 1099511628211ull;
		h ^= (uint8_t)(*p >> 8);
		h *= 1099511628211ull;
	}
	char name[80];
	snprintf(name, sizeof(name), "/fire-instance-%u-%016llx", (unsigned)getuid(), (unsigned long long)h);
	return RuntimeDir() + name;
}

} // namespace

bool WIN_InstanceClaim(const char16_t *title)
{
	const std::string base = TitleBase(title);
	if (s_lockFd >= 0 && s_forwardFile == base + ".front")
		return true;
	const int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0) {
		S_LOG_ERR("instance lock %s not made: check skipped\n", (base + ".lock").c_str());
		return true;
	}
	struct flock lock = {};
	lock.l_type = F_WRLCK;
	lock.l_whence = SEEK_SET;
	int r;
	while ((r = fcntl(fd, F_SETLK, &lock)) != 0 && errno == EINTR) {
	}
	if (r != 0) {
		const bool held = errno == EACCES || errno == EAGAIN;
		close(fd);
		if (!held) {
			S_LOG_ERR("instance lock %s failed: check skipped\n", (base + ".lock").c_str());
			return true;
		}
		// Ask the holder to come forward: the request file's existence is the message.
		const int req = open((base + ".front").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
		if (req >= 0)
			close(req);
		return false;
	}
	WIN_InstanceRelease();
	s_lockFd = fd;
	s_forwardFile = base + ".front";
	unlink(s_forwardFile.c_str()); // a request left from an earlier holder is stale
	if (ftruncate(fd, 0) == 0) {
		const std::string pid = std::to_string(getpid()) + "\n";
		if (write(fd, pid.data(), pid.size()) < 0) {
			// The pid is informative only.
		}
	}
	return true;
}

void WIN_InstanceRelease()
{
	if (s_lockFd < 0)
		return;
	close(s_lockFd); // the record lock goes with the descriptor
	s_lockFd = -1;
	s_forwardFile.clear();
}

bool WIN_InstanceTakeForwardRequest()
{
	if (s_lockFd < 0)
		return false;
	return unlink(s_forwardFile.c_str()) == 0;
}
