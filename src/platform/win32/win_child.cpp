// win_child.cpp: the restartable server child (see win_child.h).
// Platform layer (win32). The child is started once and kept: starting a process costs more than
// a request, so it is paid once, and again only after a child died.
#include "platform/win32/win_child.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

// A child that spends this much processor time without sending a byte is looping on its input.
// Processor time, not wall time: on a busy machine a child that works slowly is still working.
double answerCpuSeconds = 20;
// The descriptor a started child finds its end of the socket on.
const int kChildFd = 3;

std::vector<std::pair<const char *, void (*)(int)>> &Servers()
{
	static std::vector<std::pair<const char *, void (*)(int)>> servers;
	return servers;
}

std::string &ChildProgram()
{
#ifdef FIRE_CHILD_PROGRAM
	static std::string program = FIRE_CHILD_PROGRAM;
#else
	static std::string program;
#endif
	return program;
}

void DefaultFatalSignals()
{
	for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
		signal(sig, SIG_DFL); // die quietly: the parent reports the failure
}

// Repeats `op` (send or recv) until all `size` bytes moved; false when the other side is gone.
template <class Byte, class Op> bool MoveAll(int fd, Byte *p, size_t size, Op op)
{
	while (size > 0) {
		const ssize_t n = op(fd, p, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		p += n;
		size -= size_t(n);
	}
	return true;
}

// The processor time the process has used, in seconds; -1 when it cannot be read.
double CpuSeconds(pid_t pid)
{
	clockid_t clock;
	timespec t;
	if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0)
		return -1;
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The children that run, reaped as they end (a child killed while it waits for work would stay a
// zombie until its server's next request otherwise). The handler of SIGCHLD reaps only these:
// other children of the program are their owners' to wait for. A slot is taken back by exactly
// one side (compare-exchange): the handler once the child has ended, or Stop() before it kills
// and waits; so Stop() never signals a process id that was reaped and given to another process.
const size_t kReapSlots = 1024;
std::atomic<pid_t> reapable[kReapSlots];
struct sigaction previousChld;

// Reaps the slot's child when it has ended (and takes the slot back); safe in a signal handler.
void ReapIfEnded(std::atomic<pid_t> &slot)
{
	pid_t pid = slot.load();
	siginfo_t si;
	si.si_pid = 0;
	if (pid <= 0 || waitid(P_PID, (id_t)pid, &si, WEXITED | WNOHANG | WNOWAIT) != 0 || si.si_pid != pid)
		return;
	if (slot.compare_exchange_strong(pid, 0))
		waitpid(pid, nullptr, WNOHANG);
}

void ReapEnded(int sig, siginfo_t *info, void *context)
{
	const int saved = errno;
	for (std::atomic<pid_t> &slot : reapable)
		ReapIfEnded(slot);
	errno = saved;
	// Whoever handled the signal before still gets it.
	if (previousChld.sa_flags & SA_SIGINFO) {
		if (previousChld.sa_sigaction)
			previousChld.sa_sigaction(sig, info, context);
	} else if (previousChld.sa_handler != SIG_DFL && previousChld.sa_handler != SIG_IGN) {
		previousChld.sa_handler(sig);
	}
}

// Hands a started child to the handler (installed with the first): its slot, or -1 when every
// slot is in use (the child is then reaped by Stop() only).
int Reapable(pid_t pid)
{
	static const bool installed = [] {
		struct sigaction sa = {};
		sa.sa_sigaction = ReapEnded;
		sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
		sigemptyset(&sa.sa_mask);
		return sigaction(SIGCHLD, &sa, &previousChld) == 0;
	}();
	if (!installed)
		return -1;
	for (size_t i = 0; i < kReapSlots; i++) {
		pid_t none = 0;
		if (reapable[i].compare_exchange_strong(none, pid)) {
			ReapIfEnded(reapable[i]); // it may have ended before it was in the table
			return (int)i;
		}
	}
	return -1;
}

} // namespace

void WIN_SetAnswerCpuBound(double seconds)
{
	answerCpuSeconds = seconds;
}

int WIN_RecvSome(int fd, void *data, size_t size, pid_t child, bool wait, int waitMs)
{
	double lastCpu = -1;
	timespec start;
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (;;) {
		const ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
		if (n > 0)
			return int(n > 0x7fffffff ? 0x7fffffff : n);
		if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
			return -1;
		if (!wait)
			return 0;
		int slice = 250;
		if (waitMs >= 0) {
			timespec now;
			clock_gettime(CLOCK_MONOTONIC, &now);
			const long long left =
			    waitMs - ((now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000);
			if (left <= 0)
				return 0;
			slice = (int)std::min<long long>(slice, left);
		}
		pollfd p = {fd, POLLIN, 0};
		if (poll(&p, 1, slice) > 0)
			continue;
		const double cpu = CpuSeconds(child);
		if (lastCpu < 0)
			lastCpu = cpu;
		else if (cpu >= 0 && cpu - lastCpu > answerCpuSeconds)
			return -1;
	}
}

bool WIN_SendAll(int fd, const void *data, size_t size)
{
	return MoveAll(fd, static_cast<const char *>(data), size,
	               [](int f, const char *p, size_t n) { return send(f, p, n, MSG_NOSIGNAL); });
}

bool WIN_RecvAll(int fd, void *data, size_t size)
{
	return MoveAll(fd, static_cast<char *>(data), size, [](int f, char *p, size_t n) { return recv(f, p, n, 0); });
}

bool WIN_SendFd(int sock, int fd)
{
	char byte = 0;
	iovec iov = {&byte, 1};
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	msghdr msg = {};
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	msg.msg_control = control;
	msg.msg_controllen = sizeof control;
	cmsghdr *c = CMSG_FIRSTHDR(&msg);
	c->cmsg_level = SOL_SOCKET;
	c->cmsg_type = SCM_RIGHTS;
	c->cmsg_len = CMSG_LEN(sizeof(int));
	memcpy(CMSG_DATA(c), &fd, sizeof fd);
	ssize_t n;
	while ((n = sendmsg(sock, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
	}
	return n == 1;
}

int WIN_RecvFd(int sock)
{
	char byte = 0;
	iovec iov = {&byte, 1};
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	msghdr msg = {};
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	msg.msg_control = control;
	msg.msg_controllen = sizeof control;
	ssize_t n;
	while ((n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
	}
	cmsghdr *c = n == 1 ? CMSG_FIRSTHDR(&msg) : nullptr;
	if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(sizeof(int)))
		return -1;
	int fd = -1;
	memcpy(&fd, CMSG_DATA(c), sizeof fd);
	return fd;
}

bool WIN_ChildrenSpawned()
{
	const std::string &program = ChildProgram();
	return !program.empty() && access(program.c_str(), X_OK) == 0;
}

bool WIN_SendBlock(int fd, const void *data, size_t size)
{
	const uint64_t n = size;
	return WIN_SendAll(fd, &n, sizeof n) && WIN_SendAll(fd, data, size);
}

bool WIN_RecvBlock(int fd, std::string *out, uint64_t limit)
{
	uint64_t n = 0;
	if (!WIN_RecvAll(fd, &n, sizeof n) || n > limit)
		return false;
	out->resize(size_t(n));
	return n == 0 || WIN_RecvAll(fd, &(*out)[0], size_t(n));
}

void WIN_SetChildProgram(const char *path)
{
	ChildProgram() = path ? path : "";
}

int WIN_ServeChild(const char *name, int fd)
{
	for (const auto &server : Servers())
		if (strcmp(server.first, name) == 0) {
			DefaultFatalSignals();
			server.second(fd);
			return 0;
		}
	fprintf(stderr, "fire: no server child named '%s'\n", name);
	return 2;
}

WIN_CChildServer::WIN_CChildServer(const char *name, void (*serve)(int fd)) : m_serve(serve), m_name(name)
{
	for (const auto &server : Servers())
		if (strcmp(server.first, name) == 0)
			return; // another child of a known server (several may run at once)
	Servers().emplace_back(name, serve);
}

// Starts the program as this server's child on `end`: 1 when it started, 0 when there is no
// program to start, -1 when it could not be started (m_error says why).
int WIN_CChildServer::Spawn(int end)
{
	const std::string &program = ChildProgram();
	if (!m_name || program.empty() || access(program.c_str(), X_OK) != 0)
		return 0;
	// An end already on the child's descriptor is moved first: dup2 onto itself would keep
	// close-on-exec.
	int from = end;
	if (from == kChildFd && (from = fcntl(end, F_DUPFD_CLOEXEC, kChildFd + 1)) < 0) {
		m_error = errno;
		return -1;
	}
	char fdText[16];
	snprintf(fdText, sizeof fdText, "%d", kChildFd);
	char *argv[] = {const_cast<char *>("fire"), const_cast<char *>(WIN_CHILD_SWITCH), const_cast<char *>(m_name),
	                fdText, nullptr};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, from, kChildFd);
	pid_t pid = -1;
	const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	if (from != end)
		close(from);
	if (failed) {
		m_error = failed;
		return -1;
	}
	m_pid = pid;
	return 1;
}

bool WIN_CChildServer::Start()
{
	if (m_fd >= 0) {
		// A child that ended while it waited for a request (killed, or reaped) is replaced.
		char byte;
		if (recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0)
			return true;
		Stop();
	}
	int fds[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
		m_error = errno;
		return false;
	}
	const int spawned = Spawn(fds[1]);
	if (spawned < 0) {
		close(fds[0]);
		close(fds[1]);
		return false;
	}
	if (spawned == 0) {
		const pid_t pid = fork();
		if (pid < 0) {
			m_error = errno;
			close(fds[0]);
			close(fds[1]);
			return false;
		}
		if (pid == 0) {
			close(fds[0]);
			DefaultFatalSignals();
			m_serve(fds[1]);
			_exit(0); // no static destructor of the engine runs in the child
		}
		m_pid = pid;
	}
	close(fds[1]);
	m_error = 0;
	m_reapSlot = Reapable(m_pid);
	// A child that stops answering (a decoder or compiler looping on its input) is a failed
	// request: answers are read by WIN_RecvSome, which gives up on a child that has spent
	// answerCpuSeconds of processor time without a byte; the child is then killed and started
	// again.
	m_fd = fds[0];
	return true;
}

void WIN_CChildServer::Stop()
{
	if (m_fd >= 0)
		close(m_fd);
	m_fd = -1;
	// Killed, not waited for: another server's child forked later holds a copy of this end, so
	// this child may never read the close. One that the handler reaped already is not signalled
	// (its process id may be another process's by now).
	bool ours = m_pid > 0;
	if (ours && m_reapSlot >= 0) {
		pid_t pid = m_pid;
		ours = reapable[m_reapSlot].compare_exchange_strong(pid, 0);
	}
	m_reapSlot = -1;
	if (ours) {
		kill(m_pid, SIGKILL);
		while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
		}
	}
	m_pid = -1;
}

bool WIN_CChildServer::Request(std::initializer_list<WIN_piece_s> pieces)
{
	if (!Start())
		return false;
	for (const WIN_piece_s &p : pieces)
		if (!(p.framed ? WIN_SendBlock(m_fd, p.data, p.size) : WIN_SendAll(m_fd, p.data, p.size))) {
			Stop();
			return false;
		}
	return true;
}

// Reads all `size` bytes of an answer, waiting while the child works (WIN_RecvSome's bound).
bool WIN_CChildServer::Receive(void *data, size_t size)
{
	char *p = static_cast<char *>(data);
	while (size > 0) {
		const int n = m_fd >= 0 ? WIN_RecvSome(m_fd, p, size, m_pid, true) : -1;
		if (n <= 0)
			return false;
		p += n;
		size -= size_t(n);
	}
	return true;
}

bool WIN_CChildServer::Answer(void *data, size_t size)
{
	if (Receive(data, size))
		return true;
	Stop();
	return false;
}

bool WIN_CChildServer::AnswerBlock(std::string *out, uint64_t limit)
{
	uint64_t n = 0;
	if (Receive(&n, sizeof n) && n <= limit) {
		out->resize(size_t(n));
		if (n == 0 || Receive(&(*out)[0], size_t(n)))
			return true;
	}
	Stop();
	return false;
}
