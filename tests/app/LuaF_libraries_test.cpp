// LuaF_libraries_test.cpp: every native function of every engine library the shell's table
// knows, called the way a hostile or careless script would: no arguments, every kind of value in
// every position (NaN, infinities, huge and negative numbers, a 100 KB string, a string with
// zeros, tables, functions, coroutines, full userdata, light userdata of a live, a freed and a
// foreign block), without and with a window and device. Nothing may crash, report to a
// sanitizer, raise a Lua error out of a native function or hang. Functions are enumerated at
// run time, so every library added to the table is swept too.
#include "app/app_main.h"
#include "common/luatest.h"
#include "common/testcommon.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_state.h"
#include "platform/dxut/DXUT.h"
#include "sys/s_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

using namespace fire_test;

namespace {

const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

// Aborts the process, naming the call, when one call runs longer than the bound.
class Watchdog
{
  public:
	static constexpr int kBoundSeconds = 20;
	Watchdog() : m_thread([this] { Watch(); }) {}
	~Watchdog()
	{
		{
			std::lock_guard<std::mutex> g(m_lock);
			m_stop = true;
		}
		m_wake.notify_all();
		m_thread.join();
	}
	void Begin(const char *what)
	{
		std::lock_guard<std::mutex> g(m_lock);
		m_what = what;
		m_since = std::chrono::steady_clock::now();
		m_busy = true;
	}
	void End()
	{
		std::lock_guard<std::mutex> g(m_lock);
		m_busy = false;
	}

  private:
	void Watch()
	{
		std::unique_lock<std::mutex> g(m_lock);
		while (!m_stop) {
			m_wake.wait_for(g, std::chrono::milliseconds(200));
			if (m_busy && std::chrono::steady_clock::now() - m_since > std::chrono::seconds(kBoundSeconds)) {
				fprintf(stderr, "library sweep: %s ran longer than %d s\n", m_what.c_str(), kBoundSeconds);
				std::abort();
			}
		}
	}
	std::mutex m_lock;
	std::condition_variable m_wake;
	bool m_stop = false, m_busy = false;
	std::string m_what;
	std::chrono::steady_clock::time_point m_since;
	std::thread m_thread;
};

Watchdog *s_watchdog = nullptr;
bool s_withDevice = false;

int SweepBegin(lua_State *L)
{
	s_watchdog->Begin(lua_tostring(L, 1) ? lua_tostring(L, 1) : "?");
	return 0;
}

// After each call: no engine state left open, no debug hook; with the device pass, a working
// device again when the call took it away.
int SweepEnd(lua_State *L)
{
	s_watchdog->End();
	lua_sethook(L, nullptr, 0, 0); // a trace started by _Dbg ends with the call
	while (LUA_StateCount() > 0 && LUA_CloseCurrent() == 0) {
	}
	if (s_withDevice && !DXUTGetD3D9Device()) {
		DXUTResetForTest();
		DXUTInit(true, false, nullptr, false);
		DXUTCreateWindow(u"sweep");
		DXUTCreateDevice(0, true, 64, 48, nullptr, nullptr, nullptr);
	}
	return 0;
}

// Before each function: the search list as at start, and for the pass without a device no
// window and no device (a function's own calls may make them).
void SweepReset()
{
	g_fileSearch.Clear();
	while (g_fileSearch.RemoveArchive(nullptr)) {
	}
	if (!s_withDevice && (DXUTGetD3D9Device() || DXUTGetHWND()))
		DXUTResetForTest();
}

// The sweep of one function, by its name in the globals ("_Io.FileSaveRaw", "TOW"). Returns the
// failures, one line each: a raised error names the arguments.
const char *kSweep = R"LUA(
local name = ...
local lib, entry = name:match('^([^.]+)%.(.+)$')
local f = lib and _G[lib][entry] or _G[name]
local big = string.rep('x', 100 * 1024)
local V = {n = 0}
local function add(v, label) V.n = V.n + 1; V[V.n] = v; V['l' .. V.n] = label end
add(nil, 'nil') add(true, 'true') add(false, 'false') add(0, '0') add(1, '1') add(-1, '-1')
add(0.5, '0.5') add(0/0, 'nan') add(1/0, 'inf') add(-1/0, '-inf') add(2^31, '2^31')
add(2^53, '2^53') add(-2^31, '-2^31') add(1e300, '1e300') add('', "''") add('x', "'x'")
add(big, 'big') add('a\0b', 'zeros') add({}, '{}') add({1, 2, 3}, '{1,2,3}')
add({x = {y = 1}, 'v', typ = 1, buffer_ptr = SWEEP.block, buffer_size = 1e9}, 'table')
add(print, 'function') add(coroutine.create(function() end), 'thread') add(newproxy(true), 'userdata')
add(SWEEP.block, 'block') add(SWEEP.freed, 'freed') add(SWEEP.listing, 'listing')
add(SWEEP.foreign, 'foreign') add(SWEEP.null, 'null')

-- Functions that must not run with some arguments, and the arguments they get instead.
local fix = {
  -- A true debug flag puts the host in debug mode, where a failing script ends the process.
  ['_NewState.Open'] = function(a) a[1] = 0 end,
  ['_NewState.Exec'] = function(a) a[2] = 0 end,
  -- A console window or log file would write every later line to the test's output.
  ['_App.ConsoleInit'] = function(a) a[7] = 0 end,
  -- A URL would reach the network; an empty one fails at once.
  ['_Net.Perform'] = function(a) a[2] = '' end,
  ['_Net.PostFields'] = function(a) a[1] = '' end,
  ['_Net.Download'] = function(a) a[1] = '' end,
}

local seed = 20261212
local function pick() seed = (seed * 1103515245 + 12345) % 2147483648; return seed % V.n + 1 end
local failures = {}
local function try(args, n, label)
  if fix[name] then fix[name](args); if n < 8 then n = 8 end end
  SWEEP.begin(name .. '(' .. label .. ')')
  local ok, err = pcall(f, unpack(args, 1, n))
  SWEEP.finish()
  if not ok then failures[#failures + 1] = name .. '(' .. label .. '): ' .. tostring(err) end
end
try({}, 0, '')
for pos = 1, 6 do
  for i = 1, V.n do
    local args, labels = {}, {}
    for p = 1, pos - 1 do local j = pick(); args[p] = V[j]; labels[p] = V['l' .. j] end
    args[pos] = V[i]; labels[pos] = V['l' .. i]
    try(args, pos, table.concat(labels, ', ', 1, pos))
  end
end
for i = 1, V.n do
  local v = V[i]
  try({v, v, v, v, v, v, v}, 7, V['l' .. i] .. ' x7')
end
return table.concat(failures, '\n')
)LUA";

// A native function that ends the process would end the test with it, as a pass: the end is
// turned into a failure.
bool s_sweeping = false;
const int exitGuard = atexit([] {
	if (s_sweeping) {
		fprintf(stderr, "the process ended during the sweep\n");
		_exit(1);
	}
});

class LibrarySweep : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_TRUE(getcwd(m_oldCwd, sizeof(m_oldCwd)));
		m_tmp.Write("main/data.bin", "0123456789");
		ASSERT_EQ(0, chdir((m_tmp.Path() + "/main").c_str()));
		setenv("XDG_DATA_HOME", (m_tmp.Path() + "/xdg").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (m_tmp.Path() + "/cfg").c_str(), 1);
		SYS_DirInitMain();
		DXUTResetForTest();
		// A second window of one title would end the process (the single-instance rule), and so
		// would a title another process holds: the sweep runs as "_ONCEAGAIN_".
		g_options.bOnceAgain = 1;
		s_sweeping = true;
	}
	void TearDown() override
	{
		s_sweeping = false;
		g_options.bOnceAgain = 0;
		LUA_CloseAll();
		DXUTResetForTest();
		g_fileSearch.Clear();
		while (g_fileSearch.RemoveArchive(nullptr)) {
		}
		g_dirUser[0] = g_dirAllUsers[0] = 0;
		if (m_oldCwd[0]) {
			EXPECT_EQ(0, chdir(m_oldCwd));
		}
	}

	void Sweep()
	{
		Watchdog watchdog;
		s_watchdog = &watchdog;
		LuaHarness lua;
		lua_State *L = lua.L;
		// The globals before the engine libraries: what they add is what is swept.
		lua.Run("SWEEP_BEFORE = {} for k in pairs(_G) do SWEEP_BEFORE[k] = true end");
		int count = 0;
		const LUA_library_s *libs = LUA_GetLibraryTable(&count);
		ASSERT_GT(count, 0);
		for (int i = 0; i < count; i++)
			if (!libs[i].arg) // Lua's own libraries are not the engine's
				lua.Open(libs[i].name);
		const std::string names = lua.Run(R"LUA(
			local names = {}
			for k, v in pairs(_G) do
				if not SWEEP_BEFORE[k] then
					if type(v) == 'function' then names[#names + 1] = k
					elseif type(v) == 'table' then
						for e, f in pairs(v) do
							if type(f) == 'function' then names[#names + 1] = k .. '.' .. e end
						end
					end
				end
			end
			table.sort(names)
			return table.concat(names, ' ')
		)LUA");
		// Light userdata: a live block, a freed one, a listing (not bytes), a pointer no library
		// handed out and a null one.
		lua.Run("SWEEP = {} SWEEP.size, SWEEP.block = _Io.FileLoadRaw('data.bin')"
		        " local n, freed = _Io.FileLoadRaw('data.bin') _Io.FileClose(freed) SWEEP.freed = freed"
		        " n, SWEEP.listing = _Io.DirOpen('.', '*') n, SWEEP.null = _Io.FileLoadRaw('missing')");
		static char foreign[16] = "foreign bytes";
		lua_getglobal(L, "SWEEP");
		lua_pushlightuserdata(L, foreign);
		lua_setfield(L, -2, "foreign");
		lua_pushcfunction(L, SweepBegin);
		lua_setfield(L, -2, "begin");
		lua_pushcfunction(L, SweepEnd);
		lua_setfield(L, -2, "finish");
		lua_pop(L, 1);
		SweepEnd(L);
		ASSERT_EQ(s_withDevice, DXUTGetD3D9Device() != nullptr);

		int swept = 0;
		size_t at = 0;
		while (at < names.size()) {
			size_t end = names.find(' ', at);
			if (end == std::string::npos)
				end = names.size();
			const std::string name = names.substr(at, end - at);
			at = end + 1;
			lua_pushstring(L, name.c_str());
			lua_setglobal(L, "SWEEP_NAME");
			SweepReset();
			EXPECT_EQ("", lua.Run(std::string("return (function(...) ") + kSweep + " end)(SWEEP_NAME)"))
			    << name;
			swept++;
		}
		EXPECT_GT(swept, 90) << names;
		s_watchdog = nullptr;
	}

	TempDir m_tmp;
	char m_oldCwd[4096] = {};
};

// Stateful sequences: a handle used after its object, material, block, resource group, dialog or
// sound is gone, each library's functions called with it in the first places; and resource calls
// (every _Sys.Res_* function) from inside the functions the engine calls while it loads, resets,
// steps objects and reports collisions. Run with the window and the device.
const char *kSequences = R"LUA(
local failures = {}
local function call(label, f, ...)
  SWEEP.begin(label)
  local ok, err = pcall(f, ...)
  SWEEP.finish()
  if not ok then failures[#failures + 1] = label .. ': ' .. tostring(err) end
end
-- Every function of the libraries named, with `h` in position 1, then 2, then 3 (other places
-- hold plain values).
local skip = {['_Sys.WindowFullScreenRestore'] = true, ['_Sys.WindowMaxiRestore'] = true,
  ['_Gfx.DlgHdwNewResolution'] = true, ['_Gfx.SaveScreenShot'] = true}
local function withHandle(what, h, libs)
  for _, lib in ipairs(libs) do
    local names = {}
    for k, f in pairs(_G[lib]) do if type(f) == 'function' then names[#names + 1] = k end end
    table.sort(names)
    for _, k in ipairs(names) do
      local name = lib .. '.' .. k
      if not skip[name] then
        call(what .. ' ' .. name .. '(h)', _G[lib][k], h, 1, 1)
        call(what .. ' ' .. name .. '(1,h)', _G[lib][k], 1, h, 1)
        call(what .. ' ' .. name .. '(0,0,h)', _G[lib][k], 0, 0, h)
        call(what .. ' ' .. name .. '{h}', _G[lib][k], {o = h, mat = h, s = h, materialEx = h, name = h})
      end
    end
  end
end
-- Every resource function with a few argument sets, as a script would call it from a callback.
local function resourceCalls(where)
  for k, f in pairs(_Sys) do
    if type(f) == 'function' and k:match('^Res_') then
      call(where .. ' _Sys.' .. k, f, 'seq_scene', 'seq.bmf', 1)
      call(where .. ' _Sys.' .. k .. '{}', f, {name = 'seq_' .. where .. k, file = 'seq.png', lua_function = 'SeqBlock'})
    end
  end
  call(where .. ' Res_Delete', _Sys.Res_Delete)
  call(where .. ' Res_Load', _Sys.Res_Load)
end

-- A game object removed, then used.
local o = _GO.Create({o = {t = 'none'}})
_GoL.RemoveObj(o)
_GoL.FrameMove(1)
withHandle('removed object', o, {'_GO', '_GoL', '_Gfx'})
-- A material destroyed, then used.
local m = _Gfx.MaterialExCreate({name = 'seq_named'})
local m2 = _Gfx.MaterialExCreate({})
_Gfx.MaterialExDestroy(m) _Gfx.MaterialExDestroy(m2)
withHandle('destroyed material', m2, {'_Gfx', '_GO', '_UD'})
-- A script block freed, then used.
local b = _UD.MatrixCreate()
_UD.Destroy(b)
withHandle('freed block', b, {'_UD', '_Gfx', '_GO'})
-- A resource group removed, then its ids and names used.
_Sys.Res_SetId(77)
local sb = _Sys.Res_SetStateBlock({name = 'seq_sb', lua_function = 'SeqBlock'})
local tex = _Sys.Res_SetTexture({name = 'seq_tex', file = 'seq.png'})
_Sys.Res_Load()
_Gfx.LayerInsert({{name = 'seq_layer'}})
_Gfx.LayerSetActive('seq_layer')
_Gfx.AddStateBlock('seq_sb')
_Sys.Res_Delete()
withHandle('removed resource id', sb, {'_Sys', '_Gfx'})
withHandle('removed resource name', 'seq_sb', {'_Sys', '_Gfx'})
-- A dialog destroyed, then driven.
_Gfx.Dlg({kind = 1, name = 'seq_dlg'})
_Gfx.Dlg({kind = 102, ID = 1, Text = TOW('b'), x = 0, y = 0, width = 10, height = 10})
_Gfx.Dlg({kind = 2, name = 'seq_dlg'})
for kind = 0, 130 do call('destroyed dialog kind ' .. kind, _Gfx.Dlg, {kind = kind, name = 'seq_dlg', ID = 1}) end
-- A note whose sound is removed, then adjusted.
_Sys.Res_SetId(78)
_Sys.Res_SetSound2d('seq_snd', 'seq', 1)
_Sys.Res_Load()
local note = _Snd.Play2D('seq_snd', 0, 1)
_Sys.Res_Delete()
withHandle('removed sound note', note, {'_Snd'})
withHandle('removed sound name', 'seq_snd', {'_Snd'})

-- Resource calls from inside loading: a state-block function and the loading screen.
function SeqBlock(n) resourceCalls('state block') return 0 end
function ucLoadingScreenInfo() resourceCalls('loading screen') return 0 end
_Sys.Res_SetId(79)
_Sys.Res_SetStateBlock({name = 'seq_sb2', lua_function = 'SeqBlock'})
call('load', _Sys.Res_Load)
-- From the reset handler (a reset of the same size), a per-frame function and a collision.
function ucOnResetDevice() resourceCalls('reset') return 0 end
call('reset', _Sys.WindowFullScreenRestore, 1, 0, 0, 64, 48)
ucOnResetDevice = nil
function SeqStep(o, n, dt) resourceCalls('frame') _GoL.RemoveObj(o) return 0 end
function SeqHit(a, b) resourceCalls('collision') _GoL.Destroy() return 0 end
_GoL.SetCollideCheckFunc({{kind = 1, funct = 'SeqHit'}})
for i = 1, 2 do
  _GO.Create({o = {t = 'none', co = 'bsphere'}, g = {collide = 1, collide_with = 1, f = 'SeqStep'}})
end
for i = 1, 3 do call('frame move', _GoL.FrameMove, 1) call('frame', _FrameMove_Update, 1, 1, 1) end
_GoL.SetCollideCheckFunc({})
_GoL.Destroy()
function SeqBlock(n) return 0 end
ucLoadingScreenInfo = nil
_Sys.Res_SetId(0, 0xFFFFFF) _Sys.Res_Delete()
return table.concat(failures, '\n')
)LUA";

TEST_F(LibrarySweep, StatefulSequences)
{
	s_withDevice = true;
	Watchdog watchdog;
	s_watchdog = &watchdog;
	m_tmp.Write("main/seq.png", ReadFile(std::string(FIRE_TEST_DATA) + "/render/checker.png"));
	m_tmp.Write("main/seq.ogg", ReadFile(std::string(FIRE_TEST_DATA) + "/snd/setup_fpe.ogg"));
	LuaHarness lua;
	lua_State *L = lua.L;
	int count = 0;
	const LUA_library_s *libs = LUA_GetLibraryTable(&count);
	for (int i = 0; i < count; i++)
		if (!libs[i].arg)
			lua.Open(libs[i].name);
	lua.Run("SWEEP = {}");
	lua_getglobal(L, "SWEEP");
	lua_pushcfunction(L, SweepBegin);
	lua_setfield(L, -2, "begin");
	lua_pushcfunction(L, SweepEnd);
	lua_setfield(L, -2, "finish");
	lua_pop(L, 1);
	SweepEnd(L);
	ASSERT_NE(nullptr, DXUTGetD3D9Device());
	lua.Run("_Sys.Res_SetId(0) _Sys.Res_SetSound2d('seq_ogg', 'seq', 1) _Sys.Res_Load()");
	EXPECT_EQ("", lua.Run(kSequences));
	s_watchdog = nullptr;
}

TEST_F(LibrarySweep, NoWindowNoDevice)
{
	s_withDevice = false;
	Sweep();
}

TEST_F(LibrarySweep, WithWindowAndDevice)
{
	s_withDevice = true;
	Sweep();
}

} // namespace
