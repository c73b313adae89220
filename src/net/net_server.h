// net_server.h: the listening TCP socket (source s_serverTCP.cpp). Subsystem: network.
// One socket bound to every local address and listening with a backlog of 5; nothing accepts
// connections on it or reads from it. POSIX sockets; main thread only.
#pragma once

#include <cstdint>

// Opens the listening socket. *port (host order) is first converted to network byte order in
// place, also when the call fails; on success the port actually bound (0 asks the system for a
// free one) is written back in host order. False when a listening socket already exists, or
// when bind or listen fails (logged as "bind\n" / "listen()\n" after the location line).
bool server_start(uint16_t *port);
// Shuts down and closes the client and the listening socket when they exist. Safe to call
// when nothing is open.
void server_stop();
// True while the listening socket exists.
bool server_running();
