// render_sprites.cpp: whole-process sprite runs of `fire` and LÖVE 11.4, side by side.
// Each program is started as a child at 640x480 headless (SDL offscreen on llvmpipe) and draws N
// alpha-blended 32x32 sprites of one 32x32 texture at their own size every frame, each moved every
// frame: ours as `_Gfx.AddObjSprite` items in a cleared layer, moved with `_UD.MatrixSetPos`, the
// texture and blending from a recorded state block; LÖVE with `love.graphics.draw`, its run loop
// without the 1 ms sleep. Both print a line every 50 frames; the bench stamps each line as it
// arrives, so the frames per second of every 50-frame window are printed and a drop shows. The
// first two windows are the warm-up; the timed part is the 400 frames after it (and 50 frames more
// run untimed). The process's CPU time (all threads, llvmpipe's included) is read from /proc at
// every line, so the CPU milliseconds per frame of each window are printed too: on a busy machine
// a drop shows there when the wall clock hides it. The two programs run in turn, FIRE_BENCH_RUNS
// rounds (3 by default, 1 at 50,000 sprites, where a round takes minutes); each round prints both
// runs and their ratios. Reported per N: fps_fire, fps_love (the median over the rounds of each
// run's median timed window), their ratio, and the CPU milliseconds per timed frame of each (the
// median over the rounds) and their ratio. LÖVE missing (`scripts/deps.sh bench` installs it): its
// counters are 0.
#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int kWindow = 50, kWarmWindows = 2, kTimedWindows = 8; // 100 warm-up + 400 timed frames

void Write(const std::string &path, const std::string &text)
{
	std::ofstream(path, std::ios::binary) << text;
}

// A 32x32 32-bit TGA: a disc, opaque inside, transparent outside.
std::string SpriteTga()
{
	std::string t(18, '\0');
	t[2] = 2;
	t[12] = 32, t[14] = 32, t[16] = 32, t[17] = 8 | 0x20;
	for (int y = 0; y < 32; y++)
		for (int x = 0; x < 32; x++) {
			const int dx = x - 16, dy = y - 16;
			const bool in = dx * dx + dy * dy < 15 * 15;
			t += (char)(in ? 60 : 0), t += (char)(in ? 200 : 0), t += (char)(in ? 255 : 0),
			    t += (char)(in ? 255 : 0);
		}
	return t;
}

// Clock ticks of user + system time of process `pid`, all its threads; -1 when unreadable.
double CpuSeconds(pid_t pid)
{
	std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
	std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
	const size_t paren = s.rfind(')');
	if (paren == std::string::npos)
		return -1;
	unsigned long utime = 0, stime = 0;
	// After the name: state, then 10 numbers, then utime and stime (fields 14 and 15).
	if (sscanf(s.c_str() + paren + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
		return -1;
	return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

struct Run
{
	std::vector<double> windows; // fps of every 50-frame window, warm-up included
	std::vector<double> cpu;     // CPU milliseconds per frame of every window
	double fps = 0;              // median of the timed windows
	double cpuMsPerFrame = 0;
};

// Starts `argv` in `dir` with the headless environment and reads its "W" lines.
Run RunProcess(const std::string &dir, const std::vector<std::string> &argv)
{
	Run r;
	int fd = -1;
	const pid_t pid = BENCH_Start(dir, argv, &fd);
	if (pid < 0)
		return r;
	FILE *in = fdopen(fd, "r");
	char line[256];
	std::chrono::steady_clock::time_point last;
	double cpuStart = -1, cpuEnd = -1, cpuLast = -1;
	int lines = 0;
	while (in && fgets(line, sizeof line, in)) {
		if (line[0] != 'W')
			continue;
		const auto now = std::chrono::steady_clock::now();
		const double cpuNow = CpuSeconds(pid);
		if (lines > 0) {
			r.windows.push_back(kWindow / std::chrono::duration<double>(now - last).count());
			r.cpu.push_back((cpuNow - cpuLast) * 1000.0 / kWindow);
		}
		last = now;
		cpuLast = cpuNow;
		if (lines == kWarmWindows)
			cpuStart = CpuSeconds(pid);
		if (lines == kWarmWindows + kTimedWindows)
			cpuEnd = CpuSeconds(pid);
		lines++;
	}
	if (in)
		fclose(in);
	int status = 0;
	waitpid(pid, &status, 0);
	if ((int)r.windows.size() < kWarmWindows + kTimedWindows || cpuStart < 0 || cpuEnd < 0) {
		r.windows.clear();
		return r;
	}
	std::vector<double> timed(r.windows.begin() + kWarmWindows, r.windows.end());
	std::sort(timed.begin(), timed.end());
	r.fps = timed[timed.size() / 2];
	r.cpuMsPerFrame = (cpuEnd - cpuStart) * 1000.0 / (kTimedWindows * kWindow);
	return r;
}

// Window lines: "W" after frame 0 and after every 50th frame.
const char *const kFireScript = R"(
_LibraryRegister("string_lua, table_lua, math_lua, io_lua, Single, App, Sys, UD, Gfx, GfxSb")
function SpriteStates()
	_GfxSb.SetTexture(0, "sprite")
	_GfxSb.SetTextureStageState(0, 1, 2) -- COLOROP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 2, 2) -- COLORARG1 = TEXTURE
	_GfxSb.SetTextureStageState(0, 4, 2) -- ALPHAOP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 5, 2) -- ALPHAARG1 = TEXTURE
	_GfxSb.SetRenderState(27, 1)          -- ALPHABLENDENABLE
	_GfxSb.SetRenderState(19, 5)          -- SRCBLEND = SRCALPHA
	_GfxSb.SetRenderState(20, 6)          -- DESTBLEND = INVSRCALPHA
	_GfxSb.SetRenderState(137, 0)         -- LIGHTING off
	_GfxSb.SetRenderState(7, 0)           -- ZENABLE off
	return 0
end
function main()
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("sprites", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 640, 480) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()
	_Sys.Res_SetTexture({name = "sprite", file = "sprite", mip_maps = 1})
	_Sys.Res_SetStateBlock({name = "sprites", lua_function = "SpriteStates"})
	_Sys.Res_Load()
	_Gfx.LayerInsert({{name = "begin"}, {name = "sprites"}, {name = "end"}})
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert({{name = "begin"}, {name = "sprites"}, {name = "end"}})
	_Gfx.TargetAdd({order = "main"})
	_Gfx.TargetAdd({type = "present"})
	_Gfx.LayerSetActive("begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000080, 1, 1.0, 0, 0)
	_Gfx.AddSetViewPort(0, 0, 640, 480, 0, 1)
	local proj = _UD.MatrixCreate() _UD.MatrixOffCenterLH(proj, 0, 640, 0, 480, 0, 10)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreate())
	_GfxSb.AddStateBlock("sprites")
	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(0)
	_Gfx.LayerSetActive("sprites")
	local mats = {}
	for i = 1, SPRITES do mats[i] = _UD.MatrixCreateEx(0, 0, 1, 0, 0, 0, 32, 32, 1) end
	local setPos, add, clear = _UD.MatrixSetPos, _Gfx.AddObjSprite, _Gfx.LayerClear
	local out = io.stdout
	for frame = 0, FRAMES + 50 do -- 50 more frames, not timed, so the last window ends mid-run
		if frame % 50 == 0 and frame <= FRAMES then out:write("W\n") out:flush() end
		clear()
		for i = 1, SPRITES do
			local m = mats[i]
			setPos(m, (i * 37 + frame * 3) % 608 + 16, (i * 53 + frame * 2) % 448 + 16, 1)
			add(m)
		end
		_FrameMove_Update(0, 0, 1)
	end
	return 0
end
)";

const char *const kLoveMain = R"(
local SPRITES, FRAMES = %d, %d
local img, frame
function love.load()
	local d = love.image.newImageData(32, 32)
	d:mapPixel(function(x, y)
		local dx, dy = x - 16, y - 16
		if dx * dx + dy * dy < 225 then return 1, 200 / 255, 60 / 255, 1 end
		return 0, 0, 0, 0
	end)
	img = love.graphics.newImage(d)
	frame = 0
end
function love.draw()
	love.graphics.clear(0, 0, 0.5)
	for i = 1, SPRITES do
		love.graphics.draw(img, (i * 37 + frame * 3) %% 608, (i * 53 + frame * 2) %% 448)
	end
end
-- LÖVE's own loop without its 1 ms sleep.
function love.run()
	love.load()
	love.timer.step()
	return function()
		love.event.pump()
		for name, a in love.event.poll() do
			if name == "quit" then return a or 0 end
		end
		love.timer.step()
		if frame %% 50 == 0 and frame <= FRAMES then io.stdout:write("W\n") io.stdout:flush() end
		if frame > FRAMES + 50 then return 0 end
		love.graphics.origin()
		love.draw()
		love.graphics.present()
		frame = frame + 1
	end
end
)";

const char *const kLoveConf = R"(
function love.conf(t)
	t.window.width, t.window.height, t.window.vsync = 640, 480, 0
	t.modules.audio, t.modules.sound, t.modules.joystick = false, false, false
end
)";

bool HaveLove()
{
	return system("command -v love >/dev/null 2>&1") == 0;
}

void Print(const char *who, int n, const Run &r)
{
	fprintf(stderr, "%-5s N=%-6d fps per 50 frames:", who, n);
	for (size_t i = 0; i < r.windows.size(); i++)
		fprintf(stderr, "%s %.0f", i == (size_t)kWarmWindows ? " |" : "", r.windows[i]);
	fprintf(stderr, "  median %.1f\n%-5s          cpu ms per frame:  ", r.fps, "");
	for (size_t i = 0; i < r.cpu.size(); i++)
		fprintf(stderr, "%s %.1f", i == (size_t)kWarmWindows ? " |" : "", r.cpu[i]);
	fprintf(stderr, "  timed %.1f\n", r.cpuMsPerFrame);
}

void BM_Sprites(benchmark::State &state)
{
	const int n = (int)state.range(0);
	const int frames = (kWarmWindows + kTimedWindows) * kWindow;
	const std::string dir = BENCH_TempFolder();
	Write(dir + "/_fire.lua",
	      "SPRITES, FRAMES = " + std::to_string(n) + ", " + std::to_string(frames) + "\n" + kFireScript);
	Write(dir + "/sprite.tga", SpriteTga());
	std::filesystem::create_directories(dir + "/love");
	char main[4096];
	snprintf(main, sizeof main, kLoveMain, n, frames);
	Write(dir + "/love/main.lua", main);
	Write(dir + "/love/conf.lua", kLoveConf);
	const std::string fire = BENCH_FireExe();
	const bool love = HaveLove();
	const char *runsEnv = getenv("FIRE_BENCH_RUNS");
	const int runs = std::max(1, runsEnv ? atoi(runsEnv) : n >= 50000 ? 1 : 3);
	std::vector<double> fpsFire, fpsLove, cpuFire, cpuLove;
	for (auto _ : state) {
		// Taken in turn, so a busy stretch of the machine falls on both; the medians decide.
		for (int run = 0; run < runs; run++) {
			// "_ONCEAGAIN_": another run of this benchmark (another checkout) may hold the title.
			const Run a = RunProcess(dir, {fire, "_ONCEAGAIN_"});
			Print("fire", n, a);
			fpsFire.push_back(a.fps);
			cpuFire.push_back(a.cpuMsPerFrame);
			if (!love)
				continue;
			const Run b = RunProcess(dir + "/love", {"love", "."});
			Print("love", n, b);
			fpsLove.push_back(b.fps);
			cpuLove.push_back(b.cpuMsPerFrame);
			fprintf(stderr, "round %d N=%d: fps ratio %.2f, cpu ratio %.2f\n", run + 1, n,
			        b.fps > 0 ? a.fps / b.fps : 0.0, b.cpuMsPerFrame > 0 ? a.cpuMsPerFrame / b.cpuMsPerFrame : 0.0);
		}
	}
	const double fpsOurs = BENCH_Median(fpsFire), fpsTheirs = BENCH_Median(fpsLove);
	const double cpuOurs = BENCH_Median(cpuFire), cpuTheirs = BENCH_Median(cpuLove);
	state.counters["fps_fire"] = fpsOurs;
	state.counters["fps_love"] = fpsTheirs;
	state.counters["ratio"] = fpsTheirs > 0 ? fpsOurs / fpsTheirs : 0;
	state.counters["cpu_ms_fire"] = cpuOurs;
	state.counters["cpu_ms_love"] = cpuTheirs;
	state.counters["cpu_ratio"] = cpuTheirs > 0 ? cpuOurs / cpuTheirs : 0;
	std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Sprites)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
