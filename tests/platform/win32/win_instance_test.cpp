// win_instance_test.cpp: one instance per window title across processes (child processes of
// this test binary claim titles the parent holds).
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "common/testcommon.h"
#include "platform/win32/win_instance.h"

using namespace fire_test;

namespace {

std::u16string U16(const char *s)
{
	std::string a(s);
	return std::u16string(a.begin(), a.end());
}

// Child side: claims FIRE_INSTANCE_TITLE; exit code 0 when it got it, 3 when another holds it.
TEST(InstanceChild, Claim)
{
	const char *title = getenv("FIRE_INSTANCE_TITLE");
	if (!title)
		GTEST_SKIP() << "runs only as a child process of Instance tests";
	const bool claimed = WIN_InstanceClaim(U16(title).c_str());
	if (claimed && getenv("FIRE_INSTANCE_FORK") && fork() == 0) {
		// A child that outlives its parent (as a helper process may): it holds no claim.
		close(1);
		close(2);
		sleep(5);
		_exit(0);
	}
	exit(claimed ? 0 : 3);
}

TEST(Instance, SecondProcessWithTheSameTitleIsRefusedAndAsksTheFirstForward)
{
	if (getenv("FIRE_INSTANCE_TITLE"))
		GTEST_SKIP();
	TempDir tmp;
	setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
	const std::string rt = "XDG_RUNTIME_DIR=" + tmp.Path();
	const std::vector<std::string> argv = {"/proc/self/exe", "--gtest_filter=InstanceChild.Claim"};

	ASSERT_TRUE(WIN_InstanceClaim(u"My Game"));
	EXPECT_TRUE(WIN_InstanceClaim(u"My Game")); // this process holds it already
	EXPECT_FALSE(WIN_InstanceTakeForwardRequest());

	EXPECT_EQ(3, fire_test::Run(argv, tmp.Path(), {rt, "FIRE_INSTANCE_TITLE=My Game"}).exitCode);
	EXPECT_TRUE(WIN_InstanceTakeForwardRequest());
	EXPECT_FALSE(WIN_InstanceTakeForwardRequest()); // once per request
	// Titles are exact: another title is another instance.
	EXPECT_EQ(0, fire_test::Run(argv, tmp.Path(), {rt, "FIRE_INSTANCE_TITLE=My game"}).exitCode);

	// Released (as at exit), the title is free for the next process.
	WIN_InstanceRelease();
	EXPECT_EQ(0, fire_test::Run(argv, tmp.Path(), {rt, "FIRE_INSTANCE_TITLE=My Game"}).exitCode);
	// That child has exited, so its lock is gone too.
	EXPECT_TRUE(WIN_InstanceClaim(u"My Game"));
	WIN_InstanceRelease();

	// A holder's forked child still running after the holder exited does not keep the title.
	EXPECT_EQ(0, fire_test::Run(argv, tmp.Path(), {rt, "FIRE_INSTANCE_TITLE=Forking", "FIRE_INSTANCE_FORK=1"})
	                 .exitCode);
	EXPECT_TRUE(WIN_InstanceClaim(u"Forking"));
	WIN_InstanceRelease();
}

} // namespace
