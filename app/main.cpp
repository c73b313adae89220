// main.cpp: the entry point of `fire`. Runs the game folder that is the current directory.
// The arguments after the program name become the command line the engine and the scripts read
// (switches "_START_ name", "_DEBUG_", "_ONCEAGAIN_", "_ADVENCEDVIDEO_", and any word a script
// looks for). For tests, FIRE_QUIT_AFTER_FRAME=n makes the framework close the window after n
// frames, as a user would; FIRE_FRAME_TIME=s runs the framework's clock by frames instead of by
// the machine: every frame lasts s seconds and no time passes within one (frame times, the game
// time, the GUI's and the loading screen's clocks), so a run sees the same times on any machine;
// FIRE_LOSE_DEVICE_EVERY=n makes every n-th Present find the device lost, as a driver would, so
// the frame step after it resets the device.
#include "app/app_main.h"
#include "platform/dxut/DXUT.h"
#include "platform/dxut/DXUTmisc.h"
#include "platform/win32/win_child.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static long long s_frameMicroseconds = 0;

// Microseconds: an hour ahead (no timer starts at zero), then the frames so far.
static long long FrameClock()
{
	return 3600LL * 1000000 + (long long)DXUTGetFrameNumber() * s_frameMicroseconds;
}

int main(int argc, char **argv)
{
	// A server child of another run (the shader compiler, the decoders): it serves and exits
	// without the engine's static destructors, as a forked child would.
	if (argc == 4 && strcmp(argv[1], WIN_CHILD_SWITCH) == 0)
		_exit(WIN_ServeChild(argv[2], atoi(argv[3])));
	WIN_SetChildProgram("/proc/self/exe");
	std::string cmdLine;
	for (int i = 1; i < argc; i++) {
		if (i > 1)
			cmdLine += ' ';
		cmdLine += argv[i];
	}
	if (const char *quit = getenv("FIRE_QUIT_AFTER_FRAME"))
		DXUTSetQuitAfterFrame(atoi(quit));
	if (const char *lose = getenv("FIRE_LOSE_DEVICE_EVERY"))
		DXUTSetDeviceLossForTest(atoi(lose));
	if (const char *frameTime = getenv("FIRE_FRAME_TIME")) {
		const double seconds = atof(frameTime);
		if (seconds > 0 && seconds <= 1) {
			s_frameMicroseconds = std::llround(seconds * 1e6);
			DXUTSetClockForTest(FrameClock, 1000000);
		}
	}
	return APP_WinMain(nullptr, nullptr, cmdLine.c_str(), 0);
}
