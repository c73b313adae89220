// testclock.h: the framework's clock (frame times, the GUI, the loading screen, the global timer)
// driven by the test instead of the machine, for tests that check what happens after a time.
// Usage contract:
//   fire_test::TestClock clock;   // from here on the clock stands still where it was
//   clock.Advance(0.11);          // 110 ms pass, exactly
// The real clock comes back when it is destroyed. One at a time; main thread only.
#pragma once

namespace fire_test {

class TestClock
{
  public:
	TestClock();
	~TestClock();
	TestClock(const TestClock &) = delete;
	TestClock &operator=(const TestClock &) = delete;
	void Advance(double seconds);

  private:
	static long long Ticks();
	static long long s_ticks;
};

} // namespace fire_test
