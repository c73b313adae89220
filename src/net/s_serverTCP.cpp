// s_serverTCP.cpp: the listening TCP socket over POSIX sockets. Subsystem: network.
// Its error lines carry the fixed location numbers this system has always logged for them.
#include "net/net_server.h"

#include "sys/dbg_console.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Socket handles; 0 means none (as the system has always kept them). A descriptor 0 from
// socket() would read as none, so such a descriptor is moved above 0 first.
static int s_listenSocket = 0;
static int s_clientSocket = 0; // never set: nothing accepts connections

static void server_logError(int line, const char *message)
{
	S_LOG_ERR_AT(line, "server_start", "s_serverTCP", "%s", message);
}

static void server_close(int *sock)
{
	if (*sock > 0) {
		shutdown(*sock, SHUT_RDWR);
		close(*sock);
	}
	*sock = 0;
}

bool server_start(uint16_t *port)
{
	*port = htons(*port);
	if (s_listenSocket > 0)
		return false;
	// GAP: WSAStartup(1.1) has no POSIX counterpart; its failure (line 28, "unknown winsock.dll
	// version") cannot happen here.
	int sock = socket(AF_INET, SOCK_STREAM, 0);
	if (sock == 0) {
		const int moved = dup(sock);
		close(sock);
		sock = moved;
	}
	if (sock < 0) {
		S_LOG_ERR("socket()\n");
		return false;
	}
	// GAP: Windows binds a port whose old connections linger in TIME_WAIT; Linux needs
	// SO_REUSEADDR for that. A port another socket listens on still fails to bind.
	const int on = 1;
	setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));

	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_ANY);
	addr.sin_port = *port;
	if (bind(sock, (sockaddr *)&addr, sizeof(addr)) != 0) {
		server_logError(42, "bind\n");
		server_close(&sock);
		return false;
	}
	socklen_t len = sizeof(addr);
	if (getsockname(sock, (sockaddr *)&addr, &len) == 0)
		*port = ntohs(addr.sin_port);
	if (listen(sock, 5) != 0) {
		server_logError(53, "listen()\n");
		server_close(&sock);
		return false;
	}
	s_listenSocket = sock;
	return true;
}

void server_stop()
{
	server_close(&s_clientSocket);
	server_close(&s_listenSocket);
	// GAP: WSACleanup has nothing to release on POSIX.
}

bool server_running()
{
	return s_listenSocket > 0;
}
