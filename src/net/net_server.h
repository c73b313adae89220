// net_server.h: the listening TCP socket.
// Subsystem: network. Not built yet: these are empty until the subsystem lands; the shell calls
// them at the places they will act.
#pragma once

// Opens the listening socket on *port (0: any; the port is written back). 0 on success.
int server_start(int *port);
// Closes the listening socket.
void server_stop();
