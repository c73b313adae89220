// testclock.cpp: a clock that moves only when the test says so.
#include "common/testclock.h"

#include "platform/dxut/DXUTmisc.h"
#include "platform/win32/win_msg.h"

namespace fire_test {

long long TestClock::s_ticks = 0;

long long TestClock::Ticks()
{
	return s_ticks;
}

// The real clock's units and starting point, so timers started before keep their meaning.
TestClock::TestClock()
{
	s_ticks = WIN_PerfCounter();
	DXUTSetClockForTest(&TestClock::Ticks, WIN_PerfFrequency());
}

TestClock::~TestClock()
{
	DXUTSetClockForTest(nullptr, 0);
}

void TestClock::Advance(double seconds)
{
	s_ticks += (long long)(seconds * (double)WIN_PerfFrequency());
}

} // namespace fire_test
