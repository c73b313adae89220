// win_child.h: a restartable server child: a fork of this process that answers requests over a
// socket pair, started on the first request and again after one dies.
// Platform layer (win32: processes). For libraries that trust their input (the shader compiler,
// the system decoders) run on outside data: a child that dies on a request is a failed request,
// never a dead engine. POSIX fork, socketpair and waitpid; the child takes no lock and opens no
// window, so it may be forked from a process with other threads.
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

class WIN_CChildServer
{
  public:
	// `serve` runs in the child on its end of the socket and answers requests until the parent's
	// end closes; the child then exits. In the child, fatal signals take their default action, so
	// a fault ends it quietly and the parent reports the failure.
	explicit WIN_CChildServer(void (*serve)(int fd)) : m_serve(serve) {}
	~WIN_CChildServer() { Stop(); }
	WIN_CChildServer(const WIN_CChildServer &) = delete;
	WIN_CChildServer &operator=(const WIN_CChildServer &) = delete;

	// Forks the child unless one runs; false when none could be made.
	bool Start();
	// Closes this end, ends the child and reaps it.
	void Stop();
	bool Running() const { return m_fd >= 0; }
	// The running child's process id, -1 when none runs (benchmarks read its processor time).
	pid_t Pid() const { return m_fd >= 0 ? m_pid : -1; }

	// Sends one request, its pieces in order, starting the child first when none runs. False when
	// no child could be made or it is gone; then it is stopped, and the next request starts anew.
	bool Request(std::initializer_list<WIN_piece_s> pieces);
	// Reads an answer's fields; false (child stopped) when it died before answering.
	bool Answer(void *data, size_t size);
	bool AnswerBlock(std::string *out, uint64_t limit);

  private:
	void (*m_serve)(int fd);
	pid_t m_pid = -1;
	int m_fd = -1;
};
