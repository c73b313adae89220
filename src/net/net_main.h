// net_main.h: the HTTP client: request records, the request table, the on-demand worker thread
// and the synchronous transfers. Subsystem: network. Depends on libcurl (easy interface), the
// base containers and strings (main thread only) and the log functions.
// Threads: everything here is called on the main thread; the worker thread only runs transfers
// and touches the table under the one client lock. The worker never allocates from the pools.
#pragma once

#include "base/T_string.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A growable byte buffer on the plain heap (safe to use on the worker thread). Owns its data.
struct net_buffer_s
{
	int capacity = 0;
	int size = 0;
	unsigned char *data = nullptr;

	net_buffer_s() = default;
	net_buffer_s(const net_buffer_s &) = delete;
	net_buffer_s &operator=(const net_buffer_s &) = delete;
	~net_buffer_s() { Reserve(0); }

	// Appends n bytes. When size + n reaches the capacity, the capacity doubles (at least to
	// size + n, 2 when both are 0, at most the int range), so a reply costs copies in proportion
	// to its size however small its chunks. False (nothing changed) when memory runs out or the
	// size would pass the int range.
	bool Append(const void *bytes, int n);
	// Reserve(0) frees the data (capacity = size = 0); otherwise makes room for `capacity`
	// bytes keeping the current ones (Reserve(size) trims the spare room). False when memory
	// runs out.
	bool Reserve(int capacity);
	// Hands the data to `to`, whose own bytes are freed; this buffer is left empty.
	void MoveTo(net_buffer_s *to);
};

// One multipart form field. kind 1: a buffer uploaded as a file named `content`; 2 or more: a
// plain field whose value is `content`; below 1 ends the list. The request owns `buffer` (a copy
// of the bytes the script named, made when it was queued).
struct net_form_field_s
{
	uint32_t kind = 0;
	TCString name;
	TCString content;
	unsigned char *buffer = nullptr;
	uint32_t bufferSize = 0;

	net_form_field_s() = default;
	net_form_field_s(const net_form_field_s &) = delete;
	net_form_field_s &operator=(const net_form_field_s &) = delete;
	~net_form_field_s();
	// Copies `size` bytes from `bytes` (null: an empty buffer). False when memory runs out.
	bool SetBuffer(const void *bytes, uint32_t size);
};

#define NET_FORM_FIELDS 16

// The progress of one transfer, as the progress callback keeps it.
struct net_progress_s
{
	float startTime = 0;    // engine time when the transfer began
	float lastProgress = 0; // engine time of the last progress callback
	float timeLeft = 0;     // estimated seconds still needed for the download, 0 when unknown
	float reserved = 0;
	double dlTotal = 0, dlNow = 0, ulTotal = 0, ulNow = 0;
	float stallTimer = 0; // seconds the transfer may go on without progress
	uint8_t abort = 0;
};

// One progress step at engine time t: no change of the counts runs the stall timer down by the
// time since the last step; a change sets it back to 15 seconds and re-estimates the download
// time left (0 when there is no download step to measure). The counts are stored. True: abort
// (stall timer below 0 or the abort flag set).
bool NET_ProgressUpdate(net_progress_s *p, float t, double dlTotal, double dlNow, double ulTotal,
                        double ulNow);

// One request. Lives in the request table; only touched under the client lock.
struct net_send_s
{
	uint8_t state = 0; // 1: queued
	uint8_t busy = 0;  // 1 while the worker transfers it
	net_progress_s progress;
	uint32_t mode = 1;      // 1: no body (GET, or a form when fields are sent); else POST of `body`
	uint32_t tlsChecks = 0; // 0: libcurl's defaults; bit value 2 peer, 4 host verification
	TCString url;
	TCString body;
	TCString credentials;        // "user:password"; used when not empty
	int32_t result = 0;          // libcurl code; 4: the reply held "ERR_0xbac1"; 84: set-up failed
	int32_t connectTimeout = -1; // seconds; negative: libcurl's default
	uint32_t reserved = 0;
	net_buffer_s reply;
	uint32_t formFlag = 0; // non-zero: the form fields are sent
	net_form_field_s form[NET_FORM_FIELDS];
};

// Result codes of our own beside libcurl's.
#define NET_RESULT_ERR_REPLY 4 // the reply held "ERR_0xbac1"
#define NET_RESULT_SETUP 84    // the easy handle or an option could not be set up

// Initialises the client lock state, clears the worker flags, the stop flag, the id counter and
// the table, initialises libcurl and logs whether it supports SSL. Called once at start (tests
// call it again after NET_Shutdown to start afresh). True.
bool NET_Init();
// Sets the stop flag, empties the table (a running transfer is aborted at its next progress
// callback; the worker never touches a freed request) and waits up to a few seconds for the
// worker to end. Queued requests are never carried out after it.
void NET_Shutdown();

// The engine clock in seconds (the application's global time). Called under the client lock on
// the main thread and on the worker, so it must be safe to call from any thread. Null restores
// the default, a monotonic clock counting from the first call.
void NET_SetClock(double (*clock)());
// The clock the synchronous transfers measure their stall with (default monotonic). Test seam.
void NET_SetWallClock(double (*clock)());

// Queues `req` (its state becomes 1; ownership of its contents moves into the table) under the
// next id (the first is 1) and starts the worker when it is not running. Returns the id.
uint32_t NET_QueueRequest(net_send_s &req);

// Queries and controls, each under the client lock.
bool NET_WorkerRunning();
bool NET_LastTransferOk();
// The id of the request being transferred and the engine time its transfer began (0, 0: none).
void NET_CurrentTransfer(uint32_t *id, double *startTime);
// Sets the stop flag; with `empty` the table is emptied too (every request freed).
void NET_Stop(bool empty);
bool NET_Exists(uint32_t id);
// Progress of request `id`: stall timer, download now, download total, upload now, upload total,
// download time left, reserved. False for an unknown id.
bool NET_GetProgress(uint32_t id, double out[7]);
// The result and the reply's bytes; the pointer stays valid until the request is deleted or its
// reply replaced, and is a block of the script handle set (LUA_HANDLE_NET_REPLY) until then.
// False for an unknown id.
bool NET_GetReply(uint32_t id, int *result, const void **data, int *size);
// The result and a copy of the reply. False for an unknown id.
bool NET_CopyReply(uint32_t id, int *result, std::vector<char> *copy);
// Marks the request aborted; a request that is not busy is freed at once. False: unknown.
bool NET_Delete(uint32_t id);
// Queues the request again (state 1); no worker is started. False: unknown.
bool NET_Requeue(uint32_t id);
// 0 queued or busy, 1 done with result 0, 2 done with another result. False: unknown.
bool NET_GetStatus(uint32_t id, int *status);
// Engine seconds since the request's last progress. False: unknown.
bool NET_SinceProgress(uint32_t id, double *seconds);

// Synchronous transfers on the calling thread, with their own easy handles. Return the libcurl
// code (84: set-up failed); the reply goes to `reply`. Both are aborted after 15 seconds without
// progress, measured on the wall clock (the engine clock stands still while they block the
// frame); a server that sends a byte now and then holds them as long as it does.
// PostFields: a POST of `body` when it is not null, else a GET.
int NET_PostFieldsSync(const char *url, const char *body, net_buffer_s *reply);
// Download: a GET.
int NET_DownloadSync(const char *url, net_buffer_s *reply);
