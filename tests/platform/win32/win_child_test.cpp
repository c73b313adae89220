// win_child_test.cpp: the restartable server child: blocks and fields both ways, a child that dies
// on a request is a failed request and the next one starts a new child, an answer is bounded by
// the child's processor time and not by wall time, and stopping a child does not wait on a
// second server's child that holds a copy of its socket; a named server's child is the engine's
// program, and a fork where there is none.
#include "platform/win32/win_child.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Answers each block with its length (u32) and the block reversed; dies on "die", sleeps 1.5 s
// before answering "sleep", and spins without answering on "spin".
void Reverser(int fd)
{
	std::string in;
	while (WIN_RecvBlock(fd, &in, 1 << 20)) {
		if (in == "die")
			raise(SIGSEGV);
		if (in == "sleep")
			usleep(1500 * 1000);
		if (in == "spin")
			for (volatile unsigned long i = 0;; i = i + 1) {
			}
		const uint32_t n = uint32_t(in.size());
		const std::string out(in.rbegin(), in.rend());
		if (!WIN_SendAll(fd, &n, sizeof n) || !WIN_SendBlock(fd, out.data(), out.size()))
			return;
	}
}

bool Ask(WIN_CChildServer &child, const std::string &what, std::string *answer)
{
	uint32_t n = 0;
	return child.Request({WIN_Block(what.data(), what.size())}) && child.Answer(&n, sizeof n) &&
	       child.AnswerBlock(answer, 1 << 20) && n == what.size();
}

TEST(WinChildServer, AnswersDiesAndStartsAgain)
{
	WIN_CChildServer child(Reverser);
	EXPECT_FALSE(child.Running());
	std::string answer;
	ASSERT_TRUE(Ask(child, "abc", &answer));
	EXPECT_EQ("cba", answer);
	const pid_t first = child.Pid();
	EXPECT_GT(first, 0);
	ASSERT_TRUE(Ask(child, std::string(300000, 'x') + "y", &answer)); // more than a socket buffer
	EXPECT_EQ('y', answer[0]);
	EXPECT_EQ(first, child.Pid()); // one child serves many requests

	EXPECT_FALSE(Ask(child, "die", &answer));
	EXPECT_FALSE(child.Running());
	ASSERT_TRUE(Ask(child, "again", &answer));
	EXPECT_EQ("niaga", answer);
	EXPECT_NE(first, child.Pid());
}

TEST(WinChildServer, StopDoesNotWaitOnAnotherServersChild)
{
	WIN_CChildServer a(Reverser), b(Reverser);
	std::string answer;
	ASSERT_TRUE(Ask(a, "a", &answer));
	ASSERT_TRUE(Ask(b, "b", &answer)); // b's child holds a copy of a's end of the socket
	a.Stop();
	EXPECT_FALSE(a.Running());
	ASSERT_TRUE(Ask(b, "still", &answer));
	EXPECT_EQ("llits", answer);
	// A block over the receiver's limit is refused and the child stopped.
	uint32_t n = 0;
	const std::string big(100, 'z');
	ASSERT_TRUE(b.Request({WIN_Block(big.data(), big.size())}));
	ASSERT_TRUE(b.Answer(&n, sizeof n));
	EXPECT_FALSE(b.AnswerBlock(&answer, 10));
	EXPECT_FALSE(b.Running());
}

// An answer is waited for as long as the child does not spend the bound in processor time: a
// child that is slow in wall time (asleep here; on a busy machine, waiting for a processor)
// answers, a child that loops is given up and the next request starts a new one.
TEST(WinChildServer, AnswersAreBoundedByTheChildsProcessorTimeNotByWallTime)
{
	WIN_SetAnswerCpuBound(0.5);
	WIN_CChildServer child(Reverser);
	std::string answer;
	ASSERT_TRUE(Ask(child, "sleep", &answer)); // 1.5 s of wall time, almost no processor time
	EXPECT_EQ("peels", answer);
	const pid_t first = child.Pid();
	EXPECT_FALSE(Ask(child, "spin", &answer));
	EXPECT_FALSE(child.Running());
	ASSERT_TRUE(Ask(child, "next", &answer));
	EXPECT_NE(first, child.Pid());
	WIN_SetAnswerCpuBound(20);
}

TEST(WinChildServer, NamedServersRunTheProgramOrFork)
{
	// The engine's program knows its own servers only: a name it lacks ends the child with 2.
	const pid_t pid = fork();
	if (pid == 0) {
		execl(FIRE_EXE, "fire", WIN_CHILD_SWITCH, "no-such-server", "3", (char *)nullptr);
		_exit(127);
	}
	int status = 0;
	ASSERT_EQ(pid, waitpid(pid, &status, 0));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;

	// Without a program to start, a named server's child is a fork and serves as one.
	WIN_SetChildProgram("/nonexistent/fire");
	{
		WIN_CChildServer child("reverser", Reverser);
		std::string answer;
		ASSERT_TRUE(Ask(child, "named", &answer));
		EXPECT_EQ("deman", answer);
	}
	WIN_SetChildProgram(FIRE_EXE);
}

} // namespace
