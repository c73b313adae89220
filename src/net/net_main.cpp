// net_main.cpp: the HTTP library's start and end (empty until the subsystem lands).
#include "net/net_main.h"

bool NET_Init()
{
	return true;
}

void NET_Shutdown() {}
