// main.cpp: the entry point of `fire`. Runs the game folder that is the current directory.
// The arguments after the program name become the command line the engine and the scripts read
// (switches "_START_ name", "_DEBUG_", "_ONCEAGAIN_", "_ADVENCEDVIDEO_", and any word a script
// looks for). For tests, FIRE_QUIT_AFTER_FRAME=n makes the framework close the window after n
// frames, as a user would.
#include "app/app_main.h"
#include "platform/dxut/DXUT.h"

#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
	std::string cmdLine;
	for (int i = 1; i < argc; i++) {
		if (i > 1)
			cmdLine += ' ';
		cmdLine += argv[i];
	}
	if (const char *quit = getenv("FIRE_QUIT_AFTER_FRAME"))
		DXUTSetQuitAfterFrame(atoi(quit));
	return APP_WinMain(nullptr, nullptr, cmdLine.c_str(), 0);
}
