// render_sprites.cpp: 10,000 sprites per frame through the _Gfx builders at 640x480 headless
// (SDL offscreen on llvmpipe), against LÖVE 11.4 drawing the same sprites with
// love.graphics.draw. Each frame a script clears the sprite layer and appends 10,000
// AddObjSprite items (16-pixel sprites of one 64x64 alpha-blended texture without mip levels, as
// LÖVE's image has none, positions moving every frame through _UD matrices), and the frame render
// draws and presents them. Both programs run as child processes and print "START" after a warm-up
// and "END" after the counted frames; the frames per second come from the wall time between the
// two lines, the best of three runs each. Reported as counters: fps_fire, fps_love and ratio
// (fire / love). LÖVE missing: its counter is 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const int kSprites = 10000, kWarm = 5, kFrames = 40;

std::string TempFolder()
{
	char tmpl[] = "/tmp/fire_bench_XXXXXX";
	const char *d = mkdtemp(tmpl);
	return d ? d : "/tmp";
}

void Write(const std::string &path, const std::string &text)
{
	std::ofstream(path, std::ios::binary) << text;
}

// A 64x64 32-bit TGA: a disc, opaque inside, transparent outside.
std::string SpriteTga()
{
	std::string t(18, '\0');
	t[2] = 2;
	t[12] = 64, t[14] = 64, t[16] = 32, t[17] = 8 | 0x20;
	for (int y = 0; y < 64; y++)
		for (int x = 0; x < 64; x++) {
			const int dx = x - 32, dy = y - 32;
			const bool in = dx * dx + dy * dy < 30 * 30;
			t += (char)(in ? 60 : 0), t += (char)(in ? 200 : 0), t += (char)(in ? 255 : 0),
			    t += (char)(in ? 255 : 0);
		}
	return t;
}

// Runs `cmd` and returns frames per second between its "START" and "END" lines (0 on failure).
double FramesPerSecond(const std::string &cmd)
{
	FILE *p = popen(cmd.c_str(), "r");
	if (!p)
		return 0;
	char line[512];
	std::chrono::steady_clock::time_point start, end;
	bool started = false, ended = false;
	while (fgets(line, sizeof line, p)) {
		if (!started && strncmp(line, "START", 5) == 0) {
			start = std::chrono::steady_clock::now();
			started = true;
		} else if (started && strncmp(line, "END", 3) == 0) {
			end = std::chrono::steady_clock::now();
			ended = true;
		}
	}
	pclose(p);
	if (!ended)
		return 0;
	return kFrames / std::chrono::duration<double>(end - start).count();
}

std::string FireExe()
{
	char self[4096];
	const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
	if (n <= 0)
		return "";
	self[n] = 0;
	return (std::filesystem::path(self).parent_path().parent_path() / "fire").string();
}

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
	for i = 1, SPRITES do mats[i] = _UD.MatrixCreateEx(0, 0, 1, 0, 0, 0, 16, 16, 1) end
	local setPos, add, clear = _UD.MatrixSetPos, _Gfx.AddObjSprite, _Gfx.LayerClear
	for frame = 1, WARM + FRAMES do
		if frame == WARM + 1 then io.stdout:write("START\n") io.stdout:flush() end
		clear()
		for i = 1, SPRITES do
			local m = mats[i]
			setPos(m, (i * 37 + frame * 3) % 624 + 8, (i * 53 + frame * 2) % 464 + 8, 1)
			add(m)
		end
		_FrameMove_Update(0, 0, 1)
	end
	io.stdout:write("END\n") io.stdout:flush()
	return 0
end
)";

const char *const kLoveMain = R"(
local SPRITES, WARM, FRAMES = %d, %d, %d
local img, frame
function love.load()
	local d = love.image.newImageData(64, 64)
	d:mapPixel(function(x, y)
		local dx, dy = x - 32, y - 32
		if dx * dx + dy * dy < 900 then return 1, 200 / 255, 60 / 255, 1 end
		return 0, 0, 0, 0
	end)
	img = love.graphics.newImage(d)
	frame = 0
end
function love.update()
	frame = frame + 1
	if frame == WARM + 1 then io.stdout:write("START\n") io.stdout:flush() end
	if frame > WARM + FRAMES then io.stdout:write("END\n") io.stdout:flush() love.event.quit() end
end
function love.draw()
	love.graphics.clear(0, 0, 0.5)
	for i = 1, SPRITES do
		love.graphics.draw(img, (i * 37 + frame * 3) %% 624, (i * 53 + frame * 2) %% 464, 0, 0.25, 0.25)
	end
end
)";

const char *const kLoveConf = R"(
function love.conf(t)
	t.window.width, t.window.height, t.window.vsync = 640, 480, 0
	t.modules.audio, t.modules.sound, t.modules.joystick = false, false, false
end
)";

const char *const kEnv = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ";

void BM_Sprites10000(benchmark::State &state)
{
	const std::string dir = TempFolder();
	Write(dir + "/_fire.lua", "SPRITES, WARM, FRAMES = " + std::to_string(kSprites) + ", " +
	                              std::to_string(kWarm) + ", " + std::to_string(kFrames) + "\n" +
	                              kFireScript);
	Write(dir + "/sprite.tga", SpriteTga());
	std::filesystem::create_directories(dir + "/love");
	char main[4096];
	snprintf(main, sizeof main, kLoveMain, kSprites, kWarm, kFrames);
	Write(dir + "/love/main.lua", main);
	Write(dir + "/love/conf.lua", kLoveConf);
	const std::string fire = FireExe();
	double ours = 0, love = 0;
	for (auto _ : state) {
		// Best of three runs each, taken in turn, so a busy moment of the machine does not decide.
		for (int run = 0; run < 3; run++) {
			ours = std::max(ours, FramesPerSecond("cd " + dir + " && " + kEnv + fire + " 2>/dev/null"));
			love = std::max(love, FramesPerSecond(std::string(kEnv) + "XDG_DATA_HOME=" + dir + " love " +
			                                      dir + "/love 2>/dev/null"));
		}
	}
	state.counters["fps_fire"] = ours;
	state.counters["fps_love"] = love;
	state.counters["ratio"] = love > 0 ? ours / love : 0;
	std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Sprites10000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
