// net_server.cpp: the listening TCP socket (empty until the subsystem lands).
#include "net/net_server.h"

int server_start(int *port)
{
	return 1;
}

void server_stop() {}
