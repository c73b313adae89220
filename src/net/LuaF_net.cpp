// LuaF_net.cpp: the _Net script library (network subsystem): queued HTTP requests, their
// options and two synchronous transfers. Reads arguments, calls the HTTP client (net_main.h),
// pushes results. Never raises a Lua error; wrong types read as 0 or empty texts.
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_tableReader.h"
#include "net/net_main.h"
#include "sys/dbg_console.h"

#include <vector>

// Main-thread scratch for replies handed to scripts. Static, so nothing with a destructor is
// alive on the stack when lua_pushlstring (which may raise on a memory error) runs; emptied
// once the string is made, so a large reply is not kept twice.
static std::vector<char> s_replyCopy;
static net_buffer_s s_syncReply;

// Keys of HTTPPost's table and of its form-field tables.
enum
{
	KEY_OTHER,
	KEY_KIND,
	KEY_URL,
	KEY_ARGS,
	KEY_USE_HTTP_POST,
	KEY_TYP,
	KEY_FORM_NAME,
	KEY_BUFFER_NAME,
	KEY_BUFFER_PTR,
	KEY_BUFFER_SIZE
};
static const LUA_option_s s_postKeys[] = {
    {"kind", KEY_KIND}, {"url", KEY_URL}, {"args", KEY_ARGS}, {"use_http_post", KEY_USE_HTTP_POST}, {nullptr, 0}};
static const LUA_option_s s_fieldKeys[] = {{"typ", KEY_TYP},
                                           {"form_name", KEY_FORM_NAME},
                                           {"buffer_name", KEY_BUFFER_NAME},
                                           {"buffer_ptr", KEY_BUFFER_PTR},
                                           {"buffer_size", KEY_BUFFER_SIZE},
                                           {nullptr, 0}};

// Reads one form-field table (the reader's current value) into `field`. False (logged) when
// the field names bytes the script does not own: a buffer_ptr that is not a live loaded block
// (lua/LUA_handles.h), or a buffer_size past its end.
static bool NET_ReadFormField(LUA_CTableReader &r, net_form_field_s *field)
{
	const void *ptr = nullptr;
	uint32_t size = 0;
	r.EnterValue();
	while (r.Next(1) > 0) {
		switch (r.KeyOption(s_fieldKeys, KEY_OTHER)) {
		case KEY_TYP:
			field->kind = LUA_NumberToUInt(r.GetNumber());
			break;
		case KEY_FORM_NAME:
			field->name = r.GetString();
			break;
		case KEY_BUFFER_NAME:
			field->content = r.GetString();
			break;
		case KEY_BUFFER_PTR:
			ptr = r.valueType == LUA_TLIGHTUSERDATA ? r.GetUserData() : (r.SkipValue(), nullptr);
			break;
		case KEY_BUFFER_SIZE:
			size = LUA_NumberToUInt(r.GetNumber());
			break;
		default:
			r.SkipValue();
		}
	}
	r.LeaveTable(1);
	if (field->kind != 1)
		return true;
	size_t have = 0;
	if (ptr && !LUA_Handles().BlockSize(ptr, &have)) {
		S_LOG_ERR("HTTPPost: form field buffer_ptr is not a loaded block\n");
		return false;
	}
	if (ptr && size > have) {
		S_LOG_ERR("HTTPPost: form field buffer_size %u beyond the block's %u bytes\n", size, (unsigned)have);
		return false;
	}
	// The script's bytes are copied now: the script may free or reuse its block before the
	// worker gets to the request.
	if (!field->SetBuffer(ptr, ptr ? size : 0)) {
		S_LOG_ERR("form field buffer of %u bytes: out of memory\n", size);
		field->kind = 2;
	}
	return true;
}

// HTTPPost (table) -> request id; 0 when a form field was refused (nothing queued).
static int luaF_Net_HTTPPost(lua_State *L)
{
	// On the heap: a raise inside the walk (memory error) would leak it, not skip a destructor.
	net_send_s *req = new net_send_s;
	req->mode = 0; // a missing "kind" reads as 0, like every missing number
	req->connectTimeout = 0;
	int fields = 0, refused = 0;
	bool badField = false;

	LUA_CTableReader r(L, 1, lua_gettop(L));
	r.EnterTable();
	while (r.Next(1) > 0) {
		const int key = r.KeyOption(s_postKeys, KEY_OTHER);
		if (key == KEY_KIND)
			req->mode = LUA_NumberToUInt(r.GetNumber());
		else if (key == KEY_URL)
			req->url = r.GetString();
		else if (key == KEY_ARGS)
			req->body = r.GetString();
		else if (key == KEY_USE_HTTP_POST)
			req->formFlag = r.GetNumber() > 0 ? 1 : 0;
		else if (r.valueType == LUA_TTABLE) {
			if (fields < NET_FORM_FIELDS) {
				if (!NET_ReadFormField(r, &req->form[fields++]))
					badField = true;
			}
			else {
				refused++;
				r.SkipValue();
			}
		} else
			r.SkipValue();
	}
	r.LeaveTable(1);
	if (refused)
		S_LOG_ERR("HTTPPost: %d form fields past %d ignored\n", refused, NET_FORM_FIELDS);
	if (badField) {
		// Nothing is sent for a request with a refused field: 0 is never a request id.
		S_LOG_ERR("HTTPPost: request refused\n");
		delete req;
		lua_pushnumber(L, 0);
		return 1;
	}

	const uint32_t id = NET_QueueRequest(*req);
	delete req;
	lua_pushnumber(L, (double)id);
	return 1;
}

// Perform (mode, url, body [, credentials [, TLS checks [, connect time-out [, reserved]]]]) -> id.
static int luaF_Net_Perform(lua_State *L)
{
	const int n = lua_gettop(L);
	net_send_s *req = new net_send_s;
	req->mode = LUA_NumberToUInt(LUA_ArgNumber(L, 1, 0));
	req->url = LUA_ArgString(L, 2, "");
	req->body = LUA_ArgString(L, 3, "");
	if (n >= 4)
		req->credentials = LUA_ArgString(L, 4, "");
	if (n >= 5)
		req->tlsChecks = LUA_NumberToUInt(LUA_ArgNumber(L, 5, 0));
	req->connectTimeout = n >= 6 ? LUA_ArgInt(L, 6, 0) : -1;
	req->reserved = n >= 7 ? LUA_NumberToUInt(LUA_ArgNumber(L, 7, 0)) : 0xFFFFFFFFu;

	const uint32_t id = NET_QueueRequest(*req);
	delete req;
	lua_pushnumber(L, (double)id);
	return 1;
}

// Option codes: each answers for `id` (checked to exist when one was given) and returns the
// number of results pushed. Codes 20 to 26 need an id.
static int NET_OptionRunning(lua_State *L, uint32_t)
{
	lua_pushnumber(L, NET_WorkerRunning() ? 1 : 0);
	return 1;
}

static int NET_OptionLastOk(lua_State *L, uint32_t)
{
	lua_pushnumber(L, NET_LastTransferOk() ? 1 : 0);
	return 1;
}

static int NET_OptionCurrent(lua_State *L, uint32_t)
{
	uint32_t current = 0;
	double began = 0;
	const bool running = NET_WorkerRunning();
	NET_CurrentTransfer(&current, &began);
	lua_pushnumber(L, running ? 1 : 0);
	lua_pushnumber(L, (double)current);
	lua_pushnumber(L, began);
	return 3;
}

static int NET_OptionStopNow(lua_State *, uint32_t)
{
	NET_Stop(true);
	return 0;
}

static int NET_OptionStopAfter(lua_State *, uint32_t)
{
	NET_Stop(false);
	return 0;
}

static int NET_OptionProgress(lua_State *L, uint32_t id)
{
	double p[7];
	if (!NET_GetProgress(id, p))
		return 0;
	for (double v : p)
		lua_pushnumber(L, v);
	return 7;
}

static int NET_OptionReplyPtr(lua_State *L, uint32_t id)
{
	int result = 0, size = 0;
	const void *data = nullptr;
	if (!NET_GetReply(id, &result, &data, &size))
		return 0;
	lua_pushnumber(L, result);
	lua_pushlightuserdata(L, (void *)data);
	lua_pushnumber(L, size);
	return 3;
}

static int NET_OptionReplyCopy(lua_State *L, uint32_t id)
{
	int result = 0;
	if (!NET_CopyReply(id, &result, &s_replyCopy))
		return 0;
	const size_t size = s_replyCopy.size();
	lua_pushnumber(L, result);
	lua_pushlstring(L, size ? s_replyCopy.data() : "", size);
	lua_pushnumber(L, (double)size);
	std::vector<char>().swap(s_replyCopy);
	return 3;
}

static int NET_OptionDelete(lua_State *L, uint32_t id)
{
	if (!NET_Delete(id))
		return 0;
	lua_pushnumber(L, 1);
	return 1;
}

static int NET_OptionRequeue(lua_State *L, uint32_t id)
{
	if (!NET_Requeue(id))
		return 0;
	lua_pushnumber(L, 1);
	return 1;
}

static int NET_OptionStatus(lua_State *L, uint32_t id)
{
	int status = 0;
	if (!NET_GetStatus(id, &status))
		return 0;
	lua_pushnumber(L, status);
	return 1;
}

static int NET_OptionSinceProgress(lua_State *L, uint32_t id)
{
	double seconds = 0;
	if (!NET_SinceProgress(id, &seconds))
		return 0;
	lua_pushnumber(L, seconds);
	return 1;
}

struct net_option_s
{
	int code;
	bool needsId;
	int (*run)(lua_State *L, uint32_t id);
};

static const net_option_s s_options[] = {
    {1, false, NET_OptionRunning},       {2, false, NET_OptionLastOk},        {3, false, NET_OptionCurrent},
    {10, false, NET_OptionStopNow},      {11, false, NET_OptionStopAfter},    {12, false, NET_OptionStopAfter},
    {20, true, NET_OptionProgress},      {21, true, NET_OptionReplyPtr},      {22, true, NET_OptionReplyCopy},
    {23, true, NET_OptionDelete},        {24, true, NET_OptionRequeue},       {25, true, NET_OptionStatus},
    {26, true, NET_OptionSinceProgress},
};

// Option (code [, id]) -> by code. An id given but unknown, an unknown code and an id-taking
// code without an id give nothing.
static int luaF_Net_Option(lua_State *L)
{
	const int code = LUA_ArgInt(L, 1, 0);
	const bool hasId = lua_gettop(L) >= 2 && !lua_isnil(L, 2);
	const uint32_t id = LUA_NumberToUInt(LUA_ArgNumber(L, 2, 0));
	if (hasId && !NET_Exists(id))
		return 0;
	for (const net_option_s &o : s_options)
		if (o.code == code)
			return (o.needsId && !hasId) ? 0 : o.run(L, id);
	return 0;
}

// Pushes the synchronous reply (result, bytes, size) and frees it.
static int NET_PushSyncReply(lua_State *L, int result)
{
	const int size = s_syncReply.size;
	lua_pushnumber(L, result);
	lua_pushlstring(L, size ? (const char *)s_syncReply.data : "", (size_t)size);
	lua_pushnumber(L, (double)size);
	s_syncReply.Reserve(0);
	return 3;
}

// PostFields (url, body) -> result code, reply string, reply size. Blocks the calling thread;
// aborted after 15 s without progress.
static int luaF_Net_PostFields(lua_State *L)
{
	const char *url = LUA_ArgString(L, 1, "");
	const char *body = LUA_ArgString(L, 2, nullptr);
	s_syncReply.Reserve(0);
	const int result = NET_PostFieldsSync(url, body, &s_syncReply);
	return NET_PushSyncReply(L, result);
}

// Download (url) -> result code, reply string, reply size. Aborted after 15 s without progress.
static int luaF_Net_Download(lua_State *L)
{
	const char *url = LUA_ArgString(L, 1, "");
	s_syncReply.Reserve(0);
	const int result = NET_DownloadSync(url, &s_syncReply);
	return NET_PushSyncReply(L, result);
}

// Test: reads nothing, returns nothing.
static int luaF_Net_Empty(lua_State *)
{
	return 0;
}

static const luaL_Reg netFunctions[] = {{"PostFields", luaF_Net_PostFields},
                                        {"Download", luaF_Net_Download},
                                        {"Perform", luaF_Net_Perform},
                                        {"Option", luaF_Net_Option},
                                        {"Test", luaF_Net_Empty},
                                        {"HTTPPost", luaF_Net_HTTPPost},
                                        {nullptr, nullptr}};

int luaopen_Net(lua_State *L)
{
	luaL_openlib(L, "_Net", netFunctions, 0);
	lua_pop(L, 1);
	return 0;
}
