// s_serverTCP_test.cpp: the listening TCP socket: a free port written back, a real client
// connecting to it, a second start refused, a port in use, and stop.
#include "net/net_server.h"
#include "net_testserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace net_test;

static bool ConnectsTo(uint16_t port)
{
	const int s = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a = {};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons(port);
	const bool ok = connect(s, (sockaddr *)&a, sizeof a) == 0;
	close(s);
	return ok;
}

TEST(ServerTCP, PortZeroListensOnAFreePortUntilStopped)
{
	uint16_t port = 0;
	ASSERT_TRUE(server_start(&port));
	EXPECT_NE(port, 0);
	EXPECT_TRUE(server_running());
	EXPECT_TRUE(ConnectsTo(port)); // the backlog takes it though nothing accepts

	// A second start fails without touching the socket; the port is still converted.
	uint16_t again = 0x1234;
	EXPECT_FALSE(server_start(&again));
	EXPECT_EQ(again, htons(0x1234));
	EXPECT_TRUE(ConnectsTo(port));

	server_stop();
	EXPECT_FALSE(server_running());
	EXPECT_FALSE(ConnectsTo(port));
	server_stop(); // nothing open: harmless

	uint16_t same = port; // the same port can be taken again at once
	EXPECT_TRUE(server_start(&same));
	EXPECT_EQ(same, port);
	server_stop();
}

TEST(ServerTCP, PortInUseLogsBind)
{
	const int other = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a = {};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_ANY);
	ASSERT_EQ(bind(other, (sockaddr *)&a, sizeof a), 0);
	ASSERT_EQ(listen(other, 1), 0);
	socklen_t len = sizeof a;
	getsockname(other, (sockaddr *)&a, &len);
	const uint16_t taken = ntohs(a.sin_port);

	uint16_t port = taken;
	bool ok = true;
	const std::string log = Logged([&] { ok = server_start(&port); });
	EXPECT_FALSE(ok);
	EXPECT_EQ(port, htons(taken)); // converted, and nothing bound was written back
	EXPECT_FALSE(server_running());
	EXPECT_NE(log.find("eRR:l:42 f:server_start file:s_serverTCP \n"), std::string::npos) << log;
	EXPECT_NE(log.find("eRR:bind\n"), std::string::npos) << log;
	close(other);

	// The failed start left nothing open: a new start works.
	uint16_t free = 0;
	EXPECT_TRUE(server_start(&free));
	server_stop();
}
