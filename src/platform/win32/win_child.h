// win_child.h: a restartable server child: a process that answers requests over a socket pair,
// started on the first request and again after one dies.
// Platform layer (win32: processes). For libraries that trust their input (the shader compiler,
// the system decoders) run on outside data: a child that dies on a request is a failed request,
// never a dead engine. A named server's child is a new run of the engine's program (the switch
// WIN_CHILD_SWITCH, the name, the socket's descriptor), which starts with one thread and nothing
// locked; a fork of a process with other threads can inherit a lock one of them held (a
// sanitizer's allocator does not guard fork) and hang on its first allocation. Where no program
// is known, and for unnamed servers, the child is a fork. A child is reaped as soon as it ends
// (a handler of SIGCHLD that waits for these children only). POSIX posix_spawn, fork, socketpair,
// sigaction and waitpid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <sys/types.h>

// Moves all `size` bytes; false when the other side is gone.
bool WIN_SendAll(int fd, const void *data, size_t size);
bool WIN_RecvAll(int fd, void *data, size_t size);
// A length-framed block: its size (u64), then its bytes. Receiving refuses more than `limit`.
bool WIN_SendBlock(int fd, const void *data, size_t size);
bool WIN_RecvBlock(int fd, std::string *out, uint64_t limit);

// Passes an open descriptor to the other side (a copy of it arrives there); -1 on failure.
bool WIN_SendFd(int sock, int fd);
int WIN_RecvFd(int sock);
// True when named servers' children are new runs of a program (not forks): they may be started
// from any thread.
bool WIN_ChildrenSpawned();

// Reads what has arrived, at most `size` bytes: the count (more than 0), 0 when nothing has
// arrived and `wait` is false, -1 when the other side is gone. With `wait` it waits while
// `child` works, and gives up (-1) once the child has spent 20 s of processor time without
// sending a byte: so a busy machine fails nothing. With `waitMs` (0 or more) it waits at most
// that long (wall time), then gives 0: a child that is stopped, or blocked in the kernel, costs
// the caller no more than that.
int WIN_RecvSome(int fd, void *data, size_t size, pid_t child, bool wait, int waitMs = -1);
// Tests: the processor time a child may spend without sending a byte (20 s).
void WIN_SetAnswerCpuBound(double seconds);

// One piece of a request: a fixed field, or a block sent with its length in front.
struct WIN_piece_s
{
	const void *data;
	size_t size;
	bool framed;
};
inline WIN_piece_s WIN_Field(const void *data, size_t size)
{
	return {data, size, false};
}
inline WIN_piece_s WIN_Block(const void *data, size_t size)
{
	return {data, size, true};
}

// The program's first argument that makes it a server child: "_CHILD_ name fd".
#define WIN_CHILD_SWITCH "_CHILD_"

// The program a named server's child runs (the engine's own program: "/proc/self/exe" in it);
// without one, the build's engine program when it exists, else children are forks.
void WIN_SetChildProgram(const char *path);
// In a child started with WIN_CHILD_SWITCH: serves the named server on `fd` until the parent's
// end closes. Returns the process's exit status (2 for a name no server has).
int WIN_ServeChild(const char *name, int fd);

class WIN_CChildServer
{
  public:
	// `serve` runs in the child on its end of the socket and answers requests until the parent's
	// end closes; the child then exits. In the child, fatal signals take their default action, so
	// a fault ends it quietly and the parent reports the failure. A named server is known to
	// WIN_ServeChild by `name` (servers are static objects, so every run of the program has them).
	explicit WIN_CChildServer(void (*serve)(int fd)) : m_serve(serve) {}
	// Several servers may share a name (children of one kind that run side by side).
	WIN_CChildServer(const char *name, void (*serve)(int fd));
	~WIN_CChildServer() { Stop(); }
	WIN_CChildServer(const WIN_CChildServer &) = delete;
	WIN_CChildServer &operator=(const WIN_CChildServer &) = delete;

	// Forks the child unless one runs (one that ended is replaced); false when none could be made
	// (Error() says why).
	bool Start();
	// The errno of the last start that failed (a process limit: EAGAIN), 0 once one started or
	// when none failed; a request that fails with 0 here found its child gone.
	int Error() const { return m_error; }
	// Closes this end, ends the child and reaps it.
	void Stop();
	bool Running() const { return m_fd >= 0; }
	// The running child's process id, -1 when none runs (benchmarks read its processor time).
	pid_t Pid() const { return m_fd >= 0 ? m_pid : -1; }

	// Sends one request, its pieces in order, starting the child first when none runs. False when
	// no child could be made or it is gone; then it is stopped, and the next request starts anew.
	bool Request(std::initializer_list<WIN_piece_s> pieces);
	// Reads an answer's fields; false (child stopped) when it died before answering or spent
	// 20 s of processor time without a byte (WIN_RecvSome).
	bool Answer(void *data, size_t size);
	bool AnswerBlock(std::string *out, uint64_t limit);
	// The socket's end in this process, -1 when no child runs (answers read piece by piece).
	int Fd() const { return m_fd; }

  private:
	int Spawn(int fd);
	bool Receive(void *data, size_t size);
	void (*m_serve)(int fd);
	const char *m_name = nullptr;
	pid_t m_pid = -1;
	int m_fd = -1;
	int m_error = 0;
	int m_reapSlot = -1; // the child's slot among those reaped as they end, -1: none
};
