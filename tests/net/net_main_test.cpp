// net_main_test.cpp: the HTTP client against a real HTTP server on 127.0.0.1: queued GET and
// POST, multipart forms, the "ERR_0xbac1" rule, the stall rule, refused connections, many
// requests, stop and shutdown while a transfer runs, the synchronous transfers, and the
// progress step and reply buffer on their own.
#include "net_testserver.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

using namespace net_test;

namespace {

uint32_t Queue(uint32_t mode, const std::string &url, const char *body = nullptr,
               const char *credentials = nullptr)
{
	net_send_s req;
	req.mode = mode;
	req.url = url.c_str();
	if (body)
		req.body = body;
	if (credentials)
		req.credentials = credentials;
	return NET_QueueRequest(req);
}

// A port nothing listens on: bound, then closed again.
int ClosedPort()
{
	int s = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a = {};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(s, (sockaddr *)&a, sizeof a);
	socklen_t len = sizeof a;
	getsockname(s, (sockaddr *)&a, &len);
	close(s);
	return ntohs(a.sin_port);
}

} // namespace

TEST_F(NetTest, GetSendsUserAgentAndIdsCountFromOne)
{
	const uint32_t a = Queue(1, Url("/echo"));
	const uint32_t b = Queue(1, Url("/echo"), "ignored for mode 1");
	EXPECT_EQ(a, 1u);
	EXPECT_EQ(b, 2u);
	EXPECT_EQ(WaitDone(a), 1);
	EXPECT_EQ(WaitDone(b), 1);
	int result = -1;
	EXPECT_EQ(Reply(a, &result), "method=GET ua=vk_network 1.0 auth= body=");
	EXPECT_EQ(result, 0);
	EXPECT_EQ(Reply(b), "method=GET ua=vk_network 1.0 auth= body=");
	EXPECT_TRUE(NET_LastTransferOk());
}

TEST_F(NetTest, PostBodyAndCredentials)
{
	struct
	{
		const char *body, *credentials, *expect;
	} cases[] = {
	    {"a=1&b=2", nullptr, "method=POST ua=vk_network 1.0 auth= body=a=1&b=2"},
	    {"x", "", "method=POST ua=vk_network 1.0 auth= body=x"},           // empty: no credentials
	    {"x", "user:", "method=POST ua=vk_network 1.0 auth=user: body=x"}, // empty password
	    {"x", "me:secret", "method=POST ua=vk_network 1.0 auth=me:secret body=x"},
	};
	for (const auto &c : cases) {
		const uint32_t id = Queue(0, Url("/echo"), c.body, c.credentials);
		EXPECT_EQ(WaitDone(id), 1);
		EXPECT_EQ(Reply(id), c.expect);
	}
}

TEST_F(NetTest, MultipartFormWithFieldsAndFile)
{
	net_send_s req;
	req.mode = 1;
	req.url = Url("/form").c_str();
	req.formFlag = 1;
	req.form[0].kind = 2;
	req.form[0].name = "player";
	req.form[0].content = "Ann";
	const char file[] = "line1\nbytes\0after";
	req.form[1].kind = 1;
	req.form[1].name = "upload";
	req.form[1].content = "score.bin";
	ASSERT_TRUE(req.form[1].SetBuffer(file, sizeof file - 1));
	req.form[2].kind = 3;
	req.form[2].name = "level";
	req.form[2].content = "7";
	req.form[3].kind = 0; // ends the list
	req.form[4].kind = 2;
	req.form[4].name = "after_end";
	const uint32_t id = NET_QueueRequest(req);
	EXPECT_EQ(WaitDone(id), 1);
	std::string expect = "name=player file= len=3 data=Ann\n"
	                     "name=upload file=score.bin len=17 data=line1\nbytes";
	expect += '\0';
	expect += "after\nname=level file= len=1 data=7\nFORM OK";
	EXPECT_EQ(Reply(id), expect);
}

TEST_F(NetTest, ErrReplyFailsPostButNotGet)
{
	const uint32_t post = Queue(0, Url("/err"), "q");
	const uint32_t get = Queue(1, Url("/err"));
	EXPECT_EQ(WaitDone(post), 2);
	EXPECT_EQ(WaitDone(get), 1);
	int result = -1;
	EXPECT_EQ(Reply(post, &result), "status: ERR_0xbac1 (refused)");
	EXPECT_EQ(result, NET_RESULT_ERR_REPLY);
	Reply(get, &result);
	EXPECT_EQ(result, 0);
}

TEST_F(NetTest, StalledServerIsAbortedAfter15EngineSeconds)
{
	NET_SetClock(FastClock);
	const auto t0 = std::chrono::steady_clock::now();
	const uint32_t id = Queue(1, Url("/stall"));
	EXPECT_EQ(WaitDone(id, 20), 2);
	const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
	int result = -1;
	Reply(id, &result);
	EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
	EXPECT_LT(real, 10.0); // engine seconds ran 60 times faster than real ones
	double p[7];
	ASSERT_TRUE(NET_GetProgress(id, p));
	EXPECT_LT(p[0], 0.0); // the stall timer ran out
	double since = 0;
	ASSERT_TRUE(NET_SinceProgress(id, &since));
	EXPECT_GE(since, 0.0);
	EXPECT_FALSE(NET_LastTransferOk());
}

TEST_F(NetTest, RefusedConnectionFails)
{
	const uint32_t id = Queue(1, "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
	EXPECT_EQ(WaitDone(id), 2);
	int result = -1;
	EXPECT_EQ(Reply(id, &result), "");
	EXPECT_EQ(result, CURLE_COULDNT_CONNECT);
	EXPECT_FALSE(NET_LastTransferOk());
}

TEST_F(NetTest, ManyRequestsEachAnsweredOnceInIdOrder)
{
	const int n = 60;
	std::vector<uint32_t> ids;
	std::ostringstream expectOrder;
	for (int i = 0; i < n; i++) {
		const std::string key = "many" + std::to_string(i);
		ids.push_back(Queue(1, Url("/n/" + key)));
		expectOrder << (i ? " " : "") << key;
	}
	for (int i = 0; i < n; i++) {
		ASSERT_EQ(WaitDone(ids[i]), 1) << i;
		EXPECT_EQ(Reply(ids[i]), "reply many" + std::to_string(i));
	}
	net_buffer_s hits, order;
	ASSERT_EQ(NET_PostFieldsSync(Url("/hits").c_str(), nullptr, &hits), 0);
	ASSERT_EQ(NET_PostFieldsSync(Url("/order").c_str(), nullptr, &order), 0);
	std::istringstream lines(std::string((char *)hits.data, hits.size));
	std::map<std::string, int> seen;
	for (std::string line; std::getline(lines, line);)
		if (line.compare(0, 4, "many") == 0)
			seen[line.substr(0, line.find('='))] = std::stoi(line.substr(line.find('=') + 1));
	EXPECT_EQ((int)seen.size(), n);
	for (const auto &kv : seen)
		EXPECT_EQ(kv.second, 1) << kv.first;
	EXPECT_EQ(std::string((char *)order.data, order.size), expectOrder.str());
}

// Each request is queued the moment the previous one reads as done, which is when the worker
// decides whether to end: it must never end leaving a request queued with no worker.
TEST_F(NetTest, RequestsQueuedOneByOneAlwaysRun)
{
	for (int i = 0; i < 200; i++) {
		const uint32_t id = Queue(1, Url("/n/seq" + std::to_string(i)));
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		int status = 0;
		while (NET_GetStatus(id, &status) && status == 0 && std::chrono::steady_clock::now() < end)
			std::this_thread::yield();
		ASSERT_EQ(status, 1) << "request " << i << " left waiting";
	}
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (NET_WorkerRunning() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_FALSE(NET_WorkerRunning());
}

TEST_F(NetTest, QueuedBehindARunningTransfer)
{
	const uint32_t slow = Queue(1, Url("/slow"));
	const uint32_t next = Queue(1, Url("/echo"));
	ASSERT_TRUE(WaitBusy(slow));
	uint32_t cur = 0;
	double began = -1;
	NET_CurrentTransfer(&cur, &began);
	EXPECT_EQ(cur, slow);
	EXPECT_GE(began, 0.0);
	EXPECT_TRUE(NET_WorkerRunning());
	int status = -1;
	ASSERT_TRUE(NET_GetStatus(next, &status));
	EXPECT_EQ(status, 0);
	double p[7];
	ASSERT_TRUE(NET_GetProgress(next, p));
	for (double v : p)
		EXPECT_EQ(v, 0.0); // not started: zeros, the stall timer too
	EXPECT_EQ(WaitDone(slow), 1);
	EXPECT_EQ(WaitDone(next), 1);
	ASSERT_TRUE(NET_GetProgress(slow, p));
	EXPECT_EQ(p[1], 200.0); // download now
	EXPECT_EQ(p[2], 200.0); // download total
	EXPECT_TRUE(std::isfinite(p[5]));
	EXPECT_EQ(Reply(slow), std::string(200, 'x'));
}

TEST_F(NetTest, DeleteWhileBusyKeepsTheRequestWithAbortedResult)
{
	const uint32_t id = Queue(1, Url("/slow"));
	ASSERT_TRUE(WaitBusy(id));
	EXPECT_TRUE(NET_Delete(id));
	EXPECT_TRUE(NET_Exists(id)); // busy: only marked
	EXPECT_EQ(WaitDone(id), 2);
	int result = -1;
	Reply(id, &result);
	EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
	EXPECT_TRUE(NET_Delete(id)); // done now: freed at once
	EXPECT_FALSE(NET_Exists(id));
	EXPECT_FALSE(NET_Delete(id));
}

TEST_F(NetTest, RequeueRunsOnlyWithTheNextWorker)
{
	const uint32_t id = Queue(1, Url("/n/requeue"));
	ASSERT_EQ(WaitDone(id), 1);
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (NET_WorkerRunning() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	ASSERT_TRUE(NET_Requeue(id));
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	int status = -1;
	NET_GetStatus(id, &status);
	EXPECT_EQ(status, 0); // no worker was started for it
	const uint32_t other = Queue(1, Url("/n/requeue2"));
	EXPECT_EQ(WaitDone(other), 1);
	EXPECT_EQ(WaitDone(id), 1);
}

TEST_F(NetTest, StopWithoutEmptyingNeverRunsNewRequests)
{
	NET_Stop(false);
	const uint32_t id = Queue(1, Url("/echo"));
	EXPECT_EQ(id, 1u);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	int status = -1;
	ASSERT_TRUE(NET_GetStatus(id, &status));
	EXPECT_EQ(status, 0);
	EXPECT_FALSE(NET_WorkerRunning()); // the new worker ended at once
}

// A stop lets the running transfer finish and keeps its result and reply (it must not read as
// done with an empty reply); nothing queued behind it runs.
TEST_F(NetTest, StopWhileTransferRunsKeepsItsResult)
{
	const uint32_t slow = Queue(1, Url("/slow"));
	const uint32_t next = Queue(1, Url("/echo"));
	ASSERT_TRUE(WaitBusy(slow));
	NET_Stop(false);
	EXPECT_EQ(WaitDone(slow), 1);
	int result = -1;
	EXPECT_EQ(Reply(slow, &result), std::string(200, 'x'));
	EXPECT_EQ(result, 0);
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (NET_WorkerRunning() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_FALSE(NET_WorkerRunning());
	int status = -1;
	ASSERT_TRUE(NET_GetStatus(next, &status));
	EXPECT_EQ(status, 0);
}

TEST_F(NetTest, StopAndEmptyWhileTransferRuns)
{
	const uint32_t id = Queue(1, Url("/stall"));
	const uint32_t queued = Queue(1, Url("/echo"));
	ASSERT_TRUE(WaitBusy(id));
	NET_Stop(true);
	EXPECT_FALSE(NET_Exists(id));
	EXPECT_FALSE(NET_Exists(queued));
	// The worker's transfer ends at its next progress callback and touches nothing freed.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (NET_WorkerRunning() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_FALSE(NET_WorkerRunning());
	const uint32_t after = Queue(1, Url("/echo"));
	EXPECT_EQ(after, 3u);
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	int status = -1;
	NET_GetStatus(after, &status);
	EXPECT_EQ(status, 0);
}

TEST_F(NetTest, ShutdownWhileTransferRunsWaitsForTheWorker)
{
	const uint32_t id = Queue(1, Url("/stall"));
	Queue(1, Url("/echo"));
	ASSERT_TRUE(WaitBusy(id));
	const auto t0 = std::chrono::steady_clock::now();
	NET_Shutdown();
	const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
	EXPECT_FALSE(NET_WorkerRunning());
	EXPECT_FALSE(NET_Exists(id));
	EXPECT_LT(took, 5.0);
}

// TLS checks 0 keep libcurl's defaults (both checks on); otherwise bit value 2 switches peer
// verification on and 4 host-name verification on, each off when clear. Both servers have
// self-signed certificates, one naming 127.0.0.1 and one naming another host.
TEST_F(NetTest, TlsChecksByBit)
{
	HttpServer forIp("tls_ip.pem"), forName("tls_name.pem");
	ASSERT_NE(forIp.Port(), 0);
	ASSERT_NE(forName.Port(), 0);
	const int bad = CURLE_PEER_FAILED_VERIFICATION;
	struct
	{
		const HttpServer *server;
		uint32_t tls;
		int expect;
	} cases[] = {
	    {&forIp, 0, bad}, {&forIp, 1, 0},   {&forIp, 2, bad},   {&forIp, 4, 0},
	    {&forIp, 6, bad}, {&forName, 1, 0}, {&forName, 2, bad}, {&forName, 4, bad},
	};
	std::vector<uint32_t> ids;
	for (const auto &c : cases) {
		net_send_s req;
		req.mode = 1;
		req.url = c.server->Url("/echo").c_str();
		req.tlsChecks = c.tls;
		ids.push_back(NET_QueueRequest(req));
	}
	for (size_t i = 0; i < ids.size(); i++) {
		const auto &c = cases[i];
		EXPECT_EQ(WaitDone(ids[i]), c.expect ? 2 : 1) << i;
		int result = -1;
		const std::string reply = Reply(ids[i], &result);
		EXPECT_EQ(result, c.expect) << "case " << i << " tls " << c.tls;
		if (c.expect == 0) {
			EXPECT_EQ(reply, "method=GET ua=vk_network 1.0 auth= body=");
		}
	}
}

TEST_F(NetTest, SynchronousTransfers)
{
	net_buffer_s reply;
	EXPECT_EQ(NET_PostFieldsSync(Url("/echo").c_str(), "k=v", &reply), 0);
	EXPECT_EQ(std::string((char *)reply.data, reply.size), "method=POST ua=vk_network 1.0 auth= body=k=v");
	reply.Reserve(0);
	// No "ERR_0xbac1" rule for the synchronous entries.
	EXPECT_EQ(NET_PostFieldsSync(Url("/err").c_str(), "k=v", &reply), 0);
	reply.Reserve(0);
	EXPECT_EQ(NET_DownloadSync(Url("/zero").c_str(), &reply), 0);
	EXPECT_EQ(std::string((char *)reply.data, reply.size), std::string("ab\0cd", 5));
	reply.Reserve(0);
	EXPECT_EQ(NET_DownloadSync(("http://127.0.0.1:" + std::to_string(ClosedPort())).c_str(), &reply),
	          CURLE_COULDNT_CONNECT);
}

// The engine clock stands still while a synchronous transfer blocks the frame; the stall is
// measured on the wall clock (sped up here), so a stalled server cannot freeze the game. The
// server reads the request (a POST's body too) and never answers.
TEST_F(NetTest, SynchronousStallUsesTheWallClock)
{
	NET_SetClock([]() { return 0.0; });
	NET_SetWallClock(FastClock);
	const std::string url = Url("/stall");
	const std::function<int(net_buffer_s *)> calls[] = {
	    [&](net_buffer_s *r) { return NET_DownloadSync(url.c_str(), r); },
	    [&](net_buffer_s *r) { return NET_PostFieldsSync(url.c_str(), "k=v", r); },
	    [&](net_buffer_s *r) { return NET_PostFieldsSync(url.c_str(), nullptr, r); },
	};
	for (const auto &call : calls) {
		net_buffer_s reply;
		const auto t0 = std::chrono::steady_clock::now();
		EXPECT_EQ(call(&reply), CURLE_ABORTED_BY_CALLBACK);
		EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
		EXPECT_EQ(reply.size, 0);
	}
}

TEST(NetInit, LogsSslSupport)
{
	const std::string log = Logged([] { NET_Init(); });
	curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
	EXPECT_NE(log.find((info->features & CURL_VERSION_SSL) ? "SSL-support\n" : "SSL-support-error\n"),
	          std::string::npos)
	    << log;
	NET_Shutdown();
}

TEST(NetProgress, StepRules)
{
	net_progress_s p;
	p.lastProgress = 10;
	p.stallTimer = 15;
	// No progress: the timer runs down by the time since the last step.
	EXPECT_FALSE(NET_ProgressUpdate(&p, 14, 0, 0, 0, 0));
	EXPECT_FLOAT_EQ(p.stallTimer, 11);
	EXPECT_FLOAT_EQ(p.lastProgress, 14);
	// Download progress: timer back to 15, time left = 2 s per 100 bytes * 300 bytes left.
	EXPECT_FALSE(NET_ProgressUpdate(&p, 16, 400, 100, 0, 0));
	EXPECT_FLOAT_EQ(p.stallTimer, 15);
	EXPECT_FLOAT_EQ(p.timeLeft, 6);
	// Upload progress with the download standing still mid-way: no division by zero.
	EXPECT_FALSE(NET_ProgressUpdate(&p, 17, 400, 100, 50, 10));
	EXPECT_TRUE(std::isfinite(p.timeLeft));
	EXPECT_FLOAT_EQ(p.timeLeft, 0);
	// 15 seconds more without progress: abort.
	EXPECT_FALSE(NET_ProgressUpdate(&p, 31, 400, 100, 50, 10));
	EXPECT_TRUE(NET_ProgressUpdate(&p, 32.5f, 400, 100, 50, 10));
	// The abort flag aborts at once.
	net_progress_s q;
	q.stallTimer = 15;
	q.abort = 1;
	EXPECT_TRUE(NET_ProgressUpdate(&q, 0, 0, 0, 0, 0));
}

TEST(NetBuffer, GrowthTrimAndMove)
{
	net_buffer_s b;
	EXPECT_TRUE(b.Append(nullptr, 0));
	EXPECT_EQ(b.capacity, 2); // both 0: 2
	EXPECT_EQ(b.size, 0);
	EXPECT_TRUE(b.Append("abc", 3)); // 0 + 3 reaches 2: doubled, but at least 3
	EXPECT_EQ(b.capacity, 4);
	EXPECT_TRUE(b.Append("de", 2)); // 3 + 2 reaches 4: 8
	EXPECT_EQ(b.capacity, 8);
	EXPECT_TRUE(b.Append("fgh", 3)); // 5 + 3 reaches 8: 16
	EXPECT_EQ(b.capacity, 16);
	EXPECT_EQ(std::string((char *)b.data, b.size), "abcdefgh");
	// Byte by byte, the capacity only doubles: a few dozen moves for a megabyte.
	int moves = 0;
	for (int i = 0; i < (1 << 20); i++) {
		const int cap = b.capacity;
		ASSERT_TRUE(b.Append("x", 1));
		moves += b.capacity != cap;
	}
	EXPECT_LE(moves, 20);
	EXPECT_EQ(b.size, 8 + (1 << 20));
	EXPECT_TRUE(b.Reserve(b.size)); // trimmed to its bytes
	EXPECT_EQ(b.capacity, b.size);
	EXPECT_EQ(std::string((char *)b.data, 9), "abcdefghx");
	net_buffer_s c;
	EXPECT_TRUE(c.Append("old", 3));
	b.MoveTo(&c);
	EXPECT_EQ(c.size, 8 + (1 << 20));
	EXPECT_EQ(std::string((char *)c.data, 9), "abcdefghx");
	EXPECT_EQ(b.data, nullptr);
	EXPECT_EQ(b.size, 0);
	EXPECT_EQ(b.capacity, 0);
	c.Reserve(0);
	EXPECT_EQ(c.data, nullptr);
	EXPECT_EQ(c.capacity, 0);
}

// Replies around and far past the worker's 10240-byte buffer, then a small one after a big one
// in the same worker run: each request gets exactly its own bytes.
TEST_F(NetTest, RepliesOfAnySizeArriveWhole)
{
	const int sizes[] = {0, 10239, 10240, 10241, 300000, 5};
	std::vector<uint32_t> ids;
	for (int n : sizes)
		ids.push_back(Queue(1, Url("/bytes/" + std::to_string(n))));
	for (size_t i = 0; i < ids.size(); i++) {
		ASSERT_EQ(WaitDone(ids[i]), 1) << sizes[i];
		int result = -1;
		const std::string reply = Reply(ids[i], &result);
		EXPECT_EQ(result, 0);
		ASSERT_EQ((int)reply.size(), sizes[i]);
		bool same = true;
		for (int b = 0; b < sizes[i] && same; b++)
			same = (unsigned char)reply[b] == b % 251;
		EXPECT_TRUE(same) << sizes[i];
	}
	int result = -1, size = -1;
	const void *data = &result;
	ASSERT_TRUE(NET_GetReply(ids[0], &result, &data, &size));
	EXPECT_EQ(size, 0);
}

// Deleting a request that waits behind a running transfer frees it without running it; the
// ones left still run in ascending id order.
TEST_F(NetTest, DeletingAQueuedRequestKeepsTheRestInIdOrder)
{
	const uint32_t slow = Queue(1, Url("/slow"));
	std::vector<uint32_t> ids;
	for (const char *k : {"del0", "del1", "del2", "del3", "del4"})
		ids.push_back(Queue(1, Url(std::string("/n/") + k)));
	ASSERT_TRUE(WaitBusy(slow));
	EXPECT_TRUE(NET_Delete(ids[1]));
	EXPECT_FALSE(NET_Exists(ids[1]));
	for (uint32_t id : {ids[0], ids[2], ids[3], ids[4]})
		EXPECT_EQ(WaitDone(id), 1) << id;
	net_buffer_s order;
	ASSERT_EQ(NET_PostFieldsSync(Url("/order").c_str(), nullptr, &order), 0);
	std::istringstream words(std::string((char *)order.data, order.size));
	std::string seen;
	for (std::string w; words >> w;)
		if (w.compare(0, 3, "del") == 0)
			seen += (seen.empty() ? "" : " ") + w;
	EXPECT_EQ(seen, "del0 del2 del3 del4");
}

// Option 3's start time and option 26's seconds since the last progress are engine times.
static std::atomic<double> s_engineTime{0}; // set here, read by the worker

TEST_F(NetTest, TransferTimesAreEngineTimes)
{
	s_engineTime = 100;
	NET_SetClock([] { return s_engineTime.load(); });
	const uint32_t id = Queue(1, Url("/slow"));
	ASSERT_TRUE(WaitBusy(id));
	uint32_t cur = 0;
	double began = 0;
	NET_CurrentTransfer(&cur, &began);
	EXPECT_EQ(began, 100.0);
	s_engineTime = 103;
	ASSERT_EQ(WaitDone(id), 1);
	s_engineTime = 110;
	double since = 0;
	ASSERT_TRUE(NET_SinceProgress(id, &since));
	EXPECT_EQ(since, 7.0);
}
