// net_main.cpp: the HTTP client: request table, worker thread, libcurl transfers.
// Subsystem: network. One lock guards the table, the counter, the flags and every request; the
// worker copies what it needs onto the plain heap and transfers outside the lock.
// curl_formadd and CURLOPT_PROGRESSFUNCTION are deprecated in newer libcurl; their deprecation
// attributes are switched off for this file only.
#define CURL_DISABLE_DEPRECATION 1

#include "net/net_main.h"

#include "base/T_map.h"
#include "lua/LUA_handles.h"
#include "sys/dbg_console.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

T_TYPENAME(net_send_s, "struct net_send_s");

static const char *const NET_USER_AGENT = "vk_network 1.0";
static const float NET_STALL_SECONDS = 15.0f;
static const int NET_WORKER_BUFFER = 10240;
// How long NET_Shutdown waits for a worker whose transfer it aborted. The transfer ends at its
// next progress callback, which libcurl calls at least about once a second.
static const int NET_SHUTDOWN_WAIT_MS = 5000;

// ---- net_buffer_s -----------------------------------------------------------------------------

bool net_buffer_s::Reserve(int cap)
{
	// Bytes handed to scripts stop being theirs when they move or go; what holds them lets go
	// when this runs on the main thread (a request deleted or stopped), not on the worker's.
	if (data)
		LUA_Handles().Release(data, LUA_HANDLE_NET_REPLY);
	if (cap <= 0) {
		free(data);
		data = nullptr;
		capacity = size = 0;
		return true;
	}
	if (cap < size)
		cap = size;
	unsigned char *p = (unsigned char *)realloc(data, (size_t)cap);
	if (!p)
		return false;
	data = p;
	capacity = cap;
	return true;
}

bool net_buffer_s::Append(const void *bytes, int n)
{
	if (n < 0 || size > 0x7FFFFFFF - n)
		return false;
	if (size + n >= capacity) {
		// Doubling, not growing by the chunk: libcurl hands a reply over in chunks of a few
		// kilobytes, and where realloc moves the block every time a 100 MB reply would copy
		// hundreds of gigabytes.
		int64_t cap = (int64_t)capacity * 2;
		if (cap < (int64_t)size + n)
			cap = (int64_t)size + n;
		if (cap < 2)
			cap = 2;
		if (!Reserve(cap > 0x7FFFFFFF ? 0x7FFFFFFF : (int)cap))
			return false;
	}
	if (n > 0)
		memcpy(data + size, bytes, (size_t)n);
	size += n;
	return true;
}

void net_buffer_s::MoveTo(net_buffer_s *to)
{
	if (to == this)
		return;
	to->Reserve(0);
	to->data = data;
	to->size = size;
	to->capacity = capacity;
	data = nullptr;
	size = capacity = 0;
}

net_form_field_s::~net_form_field_s()
{
	free(buffer);
}

bool net_form_field_s::SetBuffer(const void *bytes, uint32_t n)
{
	unsigned char *p = (unsigned char *)malloc(n ? n : 1);
	if (!p)
		return false;
	if (bytes && n)
		memcpy(p, bytes, n);
	free(buffer);
	buffer = p;
	bufferSize = bytes ? n : 0;
	return true;
}

// ---- shared state (all under s_lock) ----------------------------------------------------------

// Never destroyed: at exit the table would free its texts into pools that may be gone already,
// a joinable std::thread destroyed at exit ends the process, and a worker left running by
// NET_Shutdown may still take the lock and signal its end.
static std::mutex &s_lock = *new std::mutex;
static std::condition_variable &s_workerEnded = *new std::condition_variable;
static TCMap<unsigned long, net_send_s> &s_table = *new TCMap<unsigned long, net_send_s>;
static uint32_t s_counter = 0;
static uint8_t s_workerRunning = 0;
static uint8_t s_stop = 0;
static uint8_t s_lastOk = 0;
static uint32_t s_currentId = 0;
static double s_currentTime = 0;
// The request the worker is transferring; cleared when the main thread frees it, so the worker
// never writes to a freed request.
static net_send_s *s_busyRequest = nullptr;
static std::thread &s_thread = *new std::thread; // main thread only
// Bytes of replies the worker replaced (a request queued again after a script read its reply).
// They are freed on the main thread, where whatever still holds them is let go of first.
static std::vector<unsigned char *> &s_replaced = *new std::vector<unsigned char *>;

// Frees the replaced replies; main thread, without the client lock.
static void NET_FreeReplaced()
{
	std::vector<unsigned char *> gone;
	{
		std::lock_guard<std::mutex> lk(s_lock);
		gone.swap(s_replaced);
	}
	for (unsigned char *p : gone) {
		LUA_Handles().Release(p, LUA_HANDLE_NET_REPLY);
		free(p);
	}
}

// The client lock as the main thread's entries take it: replaced replies are freed first.
struct net_main_lock_s
{
	net_main_lock_s()
	{
		NET_FreeReplaced();
		s_lock.lock();
	}
	~net_main_lock_s() { s_lock.unlock(); }
	net_main_lock_s(const net_main_lock_s &) = delete;
	net_main_lock_s &operator=(const net_main_lock_s &) = delete;
};

static double NET_DefaultClock()
{
	static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static double (*s_clock)() = NET_DefaultClock;
static double (*s_wallClock)() = NET_DefaultClock;

void NET_SetClock(double (*clock)())
{
	std::lock_guard<std::mutex> lk(s_lock);
	s_clock = clock ? clock : NET_DefaultClock;
}

void NET_SetWallClock(double (*clock)())
{
	std::lock_guard<std::mutex> lk(s_lock);
	s_wallClock = clock ? clock : NET_DefaultClock;
}

// ---- transfer ---------------------------------------------------------------------------------

// What a progress callback works on: the record, the clock it measures with and whether it
// belongs to the worker (then it mirrors into the busy request and obeys its abort flag).
struct net_progress_ctx_s
{
	net_progress_s rec;
	double (**clock)();
	bool worker;
};

static size_t NET_WriteCallback(void *data, size_t size, size_t count, void *user)
{
	net_buffer_s *buf = (net_buffer_s *)user;
	const size_t n = size * count;
	if (count && n / count != size)
		return 0;
	if (n > 0x7FFFFFFF || !buf->Append(data, (int)n))
		return 0; // libcurl ends the transfer with a write error
	return n;
}

bool NET_ProgressUpdate(net_progress_s *p, float t, double dlTotal, double dlNow, double ulTotal,
                        double ulNow)
{
	const float e = t - p->lastProgress;
	if (dlNow == p->dlNow && ulNow == p->ulNow) {
		p->lastProgress = t;
		p->stallTimer -= e;
	} else {
		p->lastProgress = t;
		// Only a download step gives a rate; upload-only progress leaves the estimate unknown
		// rather than dividing by zero.
		if (dlTotal > 0 && dlNow > 0 && dlNow > p->dlNow)
			p->timeLeft = (float)(e / (dlNow - p->dlNow) * (dlTotal - dlNow));
		else
			p->timeLeft = 0;
		p->stallTimer = NET_STALL_SECONDS;
	}
	p->dlTotal = dlTotal;
	p->dlNow = dlNow;
	p->ulTotal = ulTotal;
	p->ulNow = ulNow;
	return p->stallTimer < 0 || p->abort;
}

static int NET_ProgressCallback(void *user, double dlTotal, double dlNow, double ulTotal, double ulNow)
{
	net_progress_ctx_s *ctx = (net_progress_ctx_s *)user;
	if (!ctx)
		return 0;
	std::lock_guard<std::mutex> lk(s_lock);
	net_progress_s &p = ctx->rec;
	NET_ProgressUpdate(&p, (float)(*ctx->clock)(), dlTotal, dlNow, ulTotal, ulNow);
	if (ctx->worker) {
		if (s_busyRequest) {
			p.abort |= s_busyRequest->progress.abort;
			const uint8_t abort = p.abort;
			s_busyRequest->progress = p;
			s_busyRequest->progress.abort = abort;
		} else {
			p.abort = 1; // the request was freed (stop with an emptied table)
		}
	}
	return (p.stallTimer < 0 || p.abort) ? 1 : 0;
}

// One form field as the transfer sees it: texts and bytes in storage of its own.
struct net_xfer_field_s
{
	uint32_t kind = 0;
	std::string name, content;
	std::vector<unsigned char> bytes;
};

// True when the reply, read as a NUL-terminated text, holds "ERR_0xbac1". Looked up in place: a
// large reply is not copied to be searched.
static bool NET_HoldsErrText(const net_buffer_s &reply)
{
	if (!reply.data)
		return false;
	const char *text = (const char *)reply.data;
	const void *nul = memchr(text, 0, (size_t)reply.size);
	const size_t len = nul ? (size_t)((const char *)nul - text) : (size_t)reply.size;
	return std::string_view(text, len).find("ERR_0xbac1") != std::string_view::npos;
}

// One libcurl transfer. `body` null: no POST body. `progress` null: no progress callback.
// Returns the libcurl code, or 84 when the handle or an option could not be set up.
static int NET_Transfer(const char *url, net_buffer_s *reply, const char *body, net_progress_ctx_s *progress,
                        uint32_t formFlag, const std::vector<net_xfer_field_s> *fields,
                        const char *credentials, uint32_t tlsChecks, int connectTimeout)
{
	CURL *curl = curl_easy_init();
	if (!curl)
		return NET_RESULT_SETUP;

	struct curl_httppost *form = nullptr, *last = nullptr;
	if (formFlag && fields) {
		for (size_t i = 0; i < fields->size() && i < NET_FORM_FIELDS; i++) {
			const net_xfer_field_s &f = (*fields)[i];
			if (f.kind < 1)
				break;
			CURLFORMcode rc;
			if (f.kind == 1) {
				static const char empty = 0;
				const char *ptr = f.bytes.empty() ? &empty : (const char *)f.bytes.data();
				rc = curl_formadd(&form, &last, CURLFORM_COPYNAME, f.name.c_str(), CURLFORM_BUFFER,
				                  f.content.c_str(), CURLFORM_BUFFERPTR, ptr, CURLFORM_BUFFERLENGTH,
				                  (long)f.bytes.size(), CURLFORM_END);
			} else {
				rc = curl_formadd(&form, &last, CURLFORM_COPYNAME, f.name.c_str(), CURLFORM_COPYCONTENTS,
				                  f.content.c_str(), CURLFORM_END);
			}
			if (rc != CURL_FORMADD_OK)
				S_ConsolePrintfE("form field \"%s\" not added (%d)\n", f.name.c_str(), (int)rc);
		}
	}

	bool ok = curl_easy_setopt(curl, CURLOPT_URL, url) == CURLE_OK;
	// HTTP and HTTPS only: libcurl knows other schemes (file:// would hand a script any local
	// file), and a redirect, should one ever be followed, is held to the same two.
	ok = ok && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
	     curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
	// GAP: libcurl's default name resolver uses signals for its time-outs, which is unsafe
	// off the main thread on POSIX; Windows has no such signals.
	ok = ok && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
	if (ok && body) {
		ok = curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK &&
		     curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body) == CURLE_OK;
	}
	if (ok && formFlag)
		curl_easy_setopt(curl, CURLOPT_HTTPPOST, form);
	ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply) == CURLE_OK &&
	     curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, NET_WriteCallback) == CURLE_OK;
	if (ok && credentials)
		ok = curl_easy_setopt(curl, CURLOPT_USERPWD, credentials) == CURLE_OK;
	if (ok && tlsChecks) {
		ok = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, (tlsChecks & 2) ? 1L : 0L) == CURLE_OK &&
		     curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, (tlsChecks & 4) ? 1L : 0L) == CURLE_OK;
	}
	if (ok && connectTimeout >= 0)
		ok = curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, (long)connectTimeout) == CURLE_OK;
	if (ok && progress) {
		ok = curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
		     curl_easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, NET_ProgressCallback) == CURLE_OK &&
		     curl_easy_setopt(curl, CURLOPT_PROGRESSDATA, progress) == CURLE_OK;
	}
	ok = ok && curl_easy_setopt(curl, CURLOPT_USERAGENT, NET_USER_AGENT) == CURLE_OK;

	const int result = ok ? (int)curl_easy_perform(curl) : NET_RESULT_SETUP;
	curl_formfree(form);
	curl_easy_cleanup(curl);
	return result;
}

// ---- worker -----------------------------------------------------------------------------------

static bool NET_AnyQueued()
{
	for (int i = 0; i < s_table.Count(); i++)
		if (s_table.GetEntry(i)->value->state == 1)
			return true;
	return false;
}

// The queued request with the smallest id above `after`, or null.
static TCMap<unsigned long, net_send_s>::entry *NET_NextQueued(unsigned long after)
{
	TCMap<unsigned long, net_send_s>::entry *next = nullptr;
	for (int i = 0; i < s_table.Count(); i++) {
		TCMap<unsigned long, net_send_s>::entry *e = s_table.GetEntry(i);
		if (e->value->state == 1 && e->key > after && (!next || e->key < next->key))
			next = e;
	}
	return next;
}

static void NET_WorkerThread()
{
	net_buffer_s reply; // each transfer's bytes, handed to its request when it ends
	std::string url, body, credentials;
	std::vector<net_xfer_field_s> fields;

	std::unique_lock<std::mutex> lk(s_lock);
	for (;;) {
		// A pass takes the queued requests in ascending id. The next one is looked up afresh
		// each time: while a transfer ran the main thread may have removed entries, which
		// moves others (the index's last entry takes the freed slot and may stay out of order).
		unsigned long after = 0; // ids start at 1
		while (!s_stop) {
			TCMap<unsigned long, net_send_s>::entry *e = NET_NextQueued(after);
			if (!e)
				break;
			after = e->key;
			net_send_s *r = e->value;
			const uint32_t mode = r->mode, tls = r->tlsChecks, formFlag = r->formFlag;
			const int timeout = r->connectTimeout;
			url.assign(r->url.Str() ? r->url.Str() : "");
			body.assign(r->body.Str() ? r->body.Str() : "");
			credentials.assign(r->credentials.Str() ? r->credentials.Str() : "");
			fields.clear();
			for (int f = 0; f < NET_FORM_FIELDS && r->form[f].kind >= 1; f++) {
				const net_form_field_s &src = r->form[f];
				fields.emplace_back();
				net_xfer_field_s &dst = fields.back();
				dst.kind = src.kind;
				dst.name.assign(src.name.Str() ? src.name.Str() : "");
				dst.content.assign(src.content.Str() ? src.content.Str() : "");
				if (src.buffer)
					dst.bytes.assign(src.buffer, src.buffer + src.bufferSize);
			}
			const double now = s_clock();
			r->state = 0;
			r->busy = 1;
			r->progress = net_progress_s();
			r->progress.startTime = r->progress.lastProgress = (float)now;
			r->progress.stallTimer = NET_STALL_SECONDS;
			net_progress_ctx_s ctx;
			ctx.rec = r->progress;
			ctx.clock = &s_clock;
			ctx.worker = true;
			s_busyRequest = r;
			s_currentId = (uint32_t)e->key;
			s_currentTime = now;
			lk.unlock();

			// A fresh buffer for each transfer: the last one's bytes went to their request (or,
			// when it was freed meanwhile, are freed here rather than kept for the whole run).
			reply.Reserve(0);
			reply.Reserve(NET_WORKER_BUFFER);
			int result =
			    NET_Transfer(url.c_str(), &reply, mode != 1 ? body.c_str() : nullptr, &ctx, formFlag, &fields,
			                 credentials.empty() ? nullptr : credentials.c_str(), tls, timeout);
			if (mode != 1 && result == 0 && NET_HoldsErrText(reply))
				result = NET_RESULT_ERR_REPLY;
			// The request keeps exactly its bytes: the doubling's spare room is given back
			// before the hand-over, outside the lock.
			reply.Reserve(reply.size);

			lk.lock();
			s_currentId = 0;
			s_currentTime = 0;
			// A request freed while it ran (stop with an emptied table) is not touched again;
			// one that still exists gets its result even after a stop, so it never reads as
			// done without one.
			if (net_send_s *done = s_busyRequest) {
				s_busyRequest = nullptr;
				done->busy = 0;
				done->result = result;
				// A reply of an earlier transfer may be held by scripts and what they gave it
				// to: it is not freed here, on the worker, but handed to the main thread.
				if (done->reply.data) {
					s_replaced.push_back(done->reply.data);
					done->reply.data = nullptr;
					done->reply.size = done->reply.capacity = 0;
				}
				reply.MoveTo(&done->reply);
				s_lastOk = result == 0;
			}
		}
		// Deciding to end and clearing the running flag in one hold of the lock: a request
		// queued after this sees the flag clear and starts a new worker.
		if (s_stop || !NET_AnyQueued()) {
			s_workerRunning = 0;
			break;
		}
	}
	lk.unlock();
	s_workerEnded.notify_all();
}

// Joins a worker that has ended (or is ending: it only returns after clearing the flag).
static void NET_JoinEndedWorker()
{
	if (s_thread.joinable())
		s_thread.join();
}

// ---- main-thread entries ----------------------------------------------------------------------

bool NET_Init()
{
	{
		std::lock_guard<std::mutex> lk(s_lock);
		s_workerRunning = 0;
		s_lastOk = 0;
		s_stop = 0;
		s_counter = 0;
		s_currentId = 0;
		s_currentTime = 0;
		s_busyRequest = nullptr;
		s_table.RemoveAll();
	}
	curl_global_init(CURL_GLOBAL_ALL);
	const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
	if (info && (info->features & CURL_VERSION_SSL))
		S_ConsolePrintfI("SSL-support\n");
	else
		S_ConsolePrintfE("SSL-support-error\n");
	return true;
}

void NET_Stop(bool empty)
{
	net_main_lock_s lk;
	s_stop = 1;
	if (empty) {
		s_busyRequest = nullptr; // its transfer aborts at the next progress callback
		s_table.RemoveAll();
	}
}

void NET_Shutdown()
{
	NET_Stop(true);
	std::unique_lock<std::mutex> lk(s_lock);
	const bool ended = s_workerEnded.wait_for(lk, std::chrono::milliseconds(NET_SHUTDOWN_WAIT_MS),
	                                          [] { return !s_workerRunning; });
	lk.unlock();
	if (ended) {
		NET_JoinEndedWorker();
		NET_FreeReplaced();
	} else if (s_thread.joinable()) {
		// It holds only storage of its own and touches no request; let it finish alone.
		S_ConsolePrintfE("HTTP worker still running at shutdown\n");
		s_thread.detach();
	}
}

uint32_t NET_QueueRequest(net_send_s &req)
{
	bool start = false;
	uint32_t id;
	{
		net_main_lock_s lk;
		id = ++s_counter;
		net_send_s *r = s_table.Add((unsigned long)id, 0);
		if (!r) {
			S_ConsolePrintfE("HTTP request %u not queued\n", id);
			return id;
		}
		r->state = 1;
		r->busy = 0;
		r->progress = req.progress;
		r->mode = req.mode;
		r->tlsChecks = req.tlsChecks;
		r->url = std::move(req.url);
		r->body = std::move(req.body);
		r->credentials = std::move(req.credentials);
		r->result = req.result;
		r->connectTimeout = req.connectTimeout;
		r->reserved = req.reserved;
		r->formFlag = req.formFlag;
		for (int i = 0; i < NET_FORM_FIELDS; i++) {
			net_form_field_s &d = r->form[i], &s = req.form[i];
			d.kind = s.kind;
			d.name = std::move(s.name);
			d.content = std::move(s.content);
			std::swap(d.buffer, s.buffer);
			std::swap(d.bufferSize, s.bufferSize);
		}
		if (!s_workerRunning) {
			s_workerRunning = 1;
			start = true;
		}
	}
	if (start) {
		NET_JoinEndedWorker();
		try {
			s_thread = std::thread(NET_WorkerThread);
		} catch (const std::system_error &) {
			S_ConsolePrintfE("HTTP worker thread not started\n");
			std::lock_guard<std::mutex> lk(s_lock);
			s_workerRunning = 0;
		}
	}
	return id;
}

bool NET_WorkerRunning()
{
	std::lock_guard<std::mutex> lk(s_lock);
	return s_workerRunning != 0;
}

bool NET_LastTransferOk()
{
	std::lock_guard<std::mutex> lk(s_lock);
	return s_lastOk != 0;
}

void NET_CurrentTransfer(uint32_t *id, double *startTime)
{
	std::lock_guard<std::mutex> lk(s_lock);
	*id = s_currentId;
	*startTime = s_currentTime;
}

bool NET_Exists(uint32_t id)
{
	net_main_lock_s lk;
	return s_table.Get((unsigned long)id) != nullptr;
}

bool NET_GetProgress(uint32_t id, double out[7])
{
	net_main_lock_s lk;
	const net_send_s *r = s_table.Get((unsigned long)id);
	if (!r)
		return false;
	const net_progress_s &p = r->progress;
	out[0] = p.stallTimer;
	out[1] = p.dlNow;
	out[2] = p.dlTotal;
	out[3] = p.ulNow;
	out[4] = p.ulTotal;
	out[5] = p.timeLeft;
	out[6] = p.reserved;
	return true;
}

bool NET_GetReply(uint32_t id, int *result, const void **data, int *size)
{
	net_main_lock_s lk;
	const net_send_s *r = s_table.Get((unsigned long)id);
	if (!r)
		return false;
	*result = r->result;
	*data = r->reply.data;
	*size = r->reply.size;
	// Scripts may hand the bytes to other libraries (a zip to unpack, a file to save): they are a
	// block of the handle set until the request drops or replaces them.
	if (r->reply.data)
		LUA_Handles().AddBlock(r->reply.data, LUA_HANDLE_NET_REPLY, (size_t)r->reply.size);
	return true;
}

bool NET_CopyReply(uint32_t id, int *result, std::vector<char> *copy)
{
	net_main_lock_s lk;
	const net_send_s *r = s_table.Get((unsigned long)id);
	if (!r)
		return false;
	*result = r->result;
	copy->assign((const char *)r->reply.data, (const char *)r->reply.data + r->reply.size);
	return true;
}

bool NET_Delete(uint32_t id)
{
	net_main_lock_s lk;
	net_send_s *r = s_table.Get((unsigned long)id);
	if (!r)
		return false;
	r->progress.abort = 1;
	if (!r->busy)
		s_table.Remove((unsigned long)id);
	return true;
}

bool NET_Requeue(uint32_t id)
{
	net_main_lock_s lk;
	net_send_s *r = s_table.Get((unsigned long)id);
	if (!r)
		return false;
	r->state = 1;
	return true;
}

bool NET_GetStatus(uint32_t id, int *status)
{
	net_main_lock_s lk;
	const net_send_s *r = s_table.Get((unsigned long)id);
	if (!r)
		return false;
	if (r->state == 1 || r->busy)
		*status = 0;
	else
		*status = r->result == 0 ? 1 : 2;
	return true;
}

bool NET_SinceProgress(uint32_t id, double *seconds)
{
	net_main_lock_s lk;
	const net_send_s *r = s_table.Get((unsigned long)id);
	if (!r)
		return false;
	*seconds = (float)s_clock() - r->progress.lastProgress;
	return true;
}

// ---- synchronous transfers --------------------------------------------------------------------

// A transfer on the calling thread with the stall rule of the worker's: without it a server that
// accepts the request and never answers would hold the frame, and the game, for ever.
static int NET_SyncTransfer(const char *url, const char *body, net_buffer_s *reply)
{
	// The main thread blocks here, so the engine clock stands still: the stall is measured on
	// the wall clock instead.
	net_progress_ctx_s ctx;
	ctx.clock = &s_wallClock;
	ctx.worker = false;
	{
		std::lock_guard<std::mutex> lk(s_lock);
		ctx.rec.startTime = ctx.rec.lastProgress = (float)s_wallClock();
	}
	ctx.rec.stallTimer = NET_STALL_SECONDS;
	return NET_Transfer(url ? url : "", reply, body, &ctx, 0, nullptr, nullptr, 0, -1);
}

int NET_PostFieldsSync(const char *url, const char *body, net_buffer_s *reply)
{
	return NET_SyncTransfer(url, body, reply);
}

int NET_DownloadSync(const char *url, net_buffer_s *reply)
{
	return NET_SyncTransfer(url, nullptr, reply);
}
