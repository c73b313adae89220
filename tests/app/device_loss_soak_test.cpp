// device_loss_soak_test.cpp: the device lost again and again while a game's set is alive (a scene
// drawn with an effect, recorded states, particles drawn into the HDR target, HDR with its
// post-processing, a dialog, streamed music, a sound, a video into a texture), inside one
// process with the shell's real callbacks on the headless device. Every loss must end in a reset
// of the same device (no re-creation), the next frame must show the same picture with its
// particles, and after a warm-up the memory (allocated bytes, pool blocks, device resources) must
// stay flat. Cycles: FIRE_SOAK_CYCLES (default 150, at least 24); more by hand. FIRE_SOAK_FIGURES names a file
// that gets one line a cycle: cycle, resident kB, allocated bytes, pool blocks, device resources.
#include "app/app_main.h"
#include "base/T_memalloc.h"
#include "common/luatest.h"
#include "common/testclock.h"
#include "common/testcommon.h"
#include "lua/LUA_state.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dxut/DXUT.h"
#include "sys/s_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOAK_ASAN 1
#endif
#ifdef SOAK_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes(void); // the sanitizer's allocator
extern "C" void __sanitizer_print_memory_profile(size_t top_percent, size_t max_contexts);
#endif

using namespace fire_test;

namespace {

const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

// Bytes the process has allocated and not freed (the allocator's own count, not the heap's size,
// so neither a busy machine nor the heap's layout moves it).
size_t AllocatedBytes()
{
#ifdef SOAK_ASAN
	return __sanitizer_get_current_allocated_bytes();
#else
	return mallinfo2().uordblks;
#endif
}

// The resident set in kB (what the machine gives the process, the driver's mappings included).
long ResidentKb()
{
	long pages = 0, resident = 0;
	FILE *f = fopen("/proc/self/statm", "r");
	if (f) {
		if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
			resident = 0;
		fclose(f);
	}
	return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A point brighter than anything but the particles' untextured quads.
bool IsBright(DWORD c)
{
	return ((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 200 && (c & 255) > 200;
}

// Points whose colours differ by more than the HDR exposure's drift in a few frames, leaving out
// the particles (they move; about 20 are alive): the rest holds still.
size_t Differing(const std::vector<DWORD> &a, const std::vector<DWORD> &b)
{
	size_t n = 0;
	for (size_t i = 0; i < a.size() && i < b.size(); i++) {
		if (IsBright(a[i]) || IsBright(b[i]))
			continue;
		for (int shift = 0; shift < 24; shift += 8)
			if (abs((int)((a[i] >> shift) & 255) - (int)((b[i] >> shift) & 255)) > 40) {
				n++;
				break;
			}
	}
	return n;
}

// Points brighter than anything but the particles' untextured quads.
size_t Bright(const std::vector<DWORD> &a)
{
	size_t n = 0;
	for (DWORD c : a)
		n += IsBright(c) ? 1 : 0;
	return n;
}

int created = 0;
HRESULT CountCreated(IDirect3DDevice9 *dev, const D3DSURFACE_DESC *bb, void *ctx)
{
	created++;
	return APP_OnD3D9CreateDevice(dev, bb, ctx);
}

// The boot: the sample game's set, then a continuous emitter in the HDR scene layer beside the
// cube, and the view the tour shows second (the HDR cube) with the video and the dialogs alive.
const char *kSetup = R"LUA(
_LibraryRegister("string_lua, table_lua, math_lua, os_lua, io_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, GO, GoL, Snd")
_Gfx.SetGfxDetail({quality = 2})
_App.DXUTInit(1, 1, 0)
_App.DXUTCreateWindow("soak", 0, 0, 0x00CA0000)
if _App.DXUTCreateDevice(1, 96, 72) ~= 1 then error("no device") end
_App.DXUTMainLoopStart()
_Snd.SetGlobalVolume(100, 100)

-- Resources: a scene, an effect, recorded states, a texture, a streamed and a whole sound.
SOAK_RECORDED = 0
function SoakStates(n) SOAK_RECORDED = SOAK_RECORDED + 1 return 0 end
_Sys.Res_SetId(3)
_Sys.Res_SetScene({name = "cube", file = "scene_cube.bmf"})
_Sys.Res_SetEffect({name = "fx", file = "fx\\demo.fx"})
_Sys.Res_SetStateBlock({name = "states", lua_function = "SoakStates"})
SOAK_SCREEN = _Sys.Res_SetTexture({name = "screen", file = "vid_screen.png", mip_maps = 1})
_Sys.Res_SetSound("music", "sounds\\music", "stream music cvol", 1, 1, 10)
_Sys.Res_SetSound2d("blip", "sounds\\blip", 2)
_Sys.Res_Load()
_Snd.Play2D("music", 0, 1)

-- The video into the texture, played again whenever it ends.
function SoakVideo()
	if not SOAK_VIDEO then
		_Sys.TStreamOpen(0, TOW("vid_demo.ogv"), 1)
		SOAK_VIDEO = _Sys.VidDecodeOpen(0, 0, 0) == 0
		if SOAK_VIDEO then _Sys.VidDecodeSetTexture(SOAK_SCREEN, 0) end
	end
	local r = _Sys.VidDecodeFrame(0)
	if r == -1 then _Sys.VidDecodeFrameShow(0)
	elseif r == 2 then _Sys.VidDecodeClose(0) _Sys.TStreamClose(0) SOAK_VIDEO = nil end
end

-- HDR: the cube drawn with the effect into the half-float target, particles beside it.
_Gfx.HdrApply(1)
_Gfx.HdrParam({exposure = 0.5})
local w, h = _App.GetScreenSize()
_Gfx.LayerInsert({{name = "hdr_begin"}, {name = "hdr_scene"}, {name = "hdr_end"}})
_Gfx.OrderListAdd("hdr")
_Gfx.OrderInsert({{name = "hdr_begin"}, {name = "hdr_scene"}, {name = "hdr_end"}})
_Gfx.TargetAdd({order = "hdr", type = "normal"})
_Gfx.TargetAdd({type = "present"})
_Gfx.LayerSetActive("hdr_begin")
_Gfx.AddSceneBegin(1)
_Gfx.AddClearScreen(1, 0xFF101828, 1, 1.0, 0, 0)
_Gfx.AddStateBlock("default")
_Gfx.AddSetViewPort(0, 0, w, h, 0, 1)
local proj = _UD.MatrixCreate()
_UD.MatrixPerspectiveFovLH(proj, 0.9, w / h, 0.5, 100)
_Gfx.AddSetProjection(proj)
_Gfx.AddCamera(_UD.MatrixCreateLookAt(0, 1.5, -4.5, 0, 0, 0, 0, 1, 0), _UD.Vec3Create(0, 1.5, -4.5))
_Gfx.AddAllLightsClear()
local sun = _UD.LightCreate()
_UD.LightSetTable(sun, {3, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.3, 0.3, 0.35, 1}, {0, 0, 0}, {-0.3, -0.5, 0.8},
	100, 1, 1, 0, 0, 0, 0})
_Gfx.AddLight(0, 0, 0, sun)
_Gfx.LayerSetActive("hdr_scene")
local turned = _UD.MatrixCreate()
_UD.MatrixSet(turned, 0, 0, 0, 0.3, 0.6, 0, 1, 1, 1)
SOAK_CUBE = _Gfx.AddObjSceneMesh("cube", "Cube_01", turned)
_Gfx.SetObjMaterialEx(SOAK_CUBE, _Gfx.MaterialExCreate({name = "soak_lit", effect = "fx", effect_tech = "Lit"}))
_Gfx.LayerSetActive("hdr_end")
_Gfx.AddSceneEnd(1)
_Gfx.AddSceneHdrToSurf()
SOAK_FIRE = _UD.ParticleCreateTab({
	type = "continuous",
	emit_per_sec = {value_start = {40}},
	emiter_direction = {value_start = {{-60, 0, 0}, {120, 360, 0}}, start_random = "component"},
	speed = {value_start = {1.5}},
	size = {value_start = {0.4}},
	color = {value_start = {{4, 3, 1, 1}}},
	kill = "time", kill_time = {value_start = {0.5}},
})
SOAK_EMITTER = _GO.Create({p = {p = {0, 0, -1}, s = SOAK_FIRE}, o = {la = "hdr_scene"}})

-- A dialog on top.
_Gfx.Dlg({kind = 1, name = "soak_menu"})
_Gfx.Dlg({kind = 10, width = 40, height = 20})
_Gfx.Dlg({kind = 102, ID = 1, Text = TOW("soak"), x = 0, y = 0, width = 40, height = 20})

function SoakStep()
	SoakVideo()
	_FrameMove_Update(1, 1, 1)
	_GoL.FrameMove(1)
end
for i = 1, 10 do SoakStep() end
)LUA";

TEST(DeviceLossSoak, EveryLossResetsWithPixelsAndMemoryFlat)
{
	TempDir dir;
	const std::string game = dir.Path() + "/game";
	std::filesystem::copy(std::string(FIRE_SOURCE_DIR) + "/game", game, std::filesystem::copy_options::recursive);
	char oldCwd[4096] = {};
	ASSERT_TRUE(getcwd(oldCwd, sizeof oldCwd));
	ASSERT_EQ(0, chdir(game.c_str()));
	setenv("XDG_DATA_HOME", (dir.Path() + "/xdg").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (dir.Path() + "/cfg").c_str(), 1);
	SYS_DirInitMain();
	DXUTResetForTest();
	g_options.bOnceAgain = 1;
	APP_InstallCallbacks();
	DXUTSetCallbackD3D9DeviceCreated(CountCreated);
	ASSERT_TRUE(LUA_Open(0));
	LogSink log;
	{
		LuaHarness lua(LUA_GetState());
		lua.Run(kSetup);
		IDirect3DDevice9 *dev = DXUTGetD3D9Device();
		ASSERT_NE(nullptr, dev);
		ASSERT_EQ(1, created);
		EXPECT_EQ("1|1|1|1", lua.Run("return _Sys.Res_IsLoaded(_Sys.Res_GetId('cube')), "
		                             "_Sys.Res_IsLoaded(_Sys.Res_GetId('fx')), _Sys.Res_IsLoaded(SOAK_SCREEN), "
		                             "_Sys.Res_IsLoaded(_Sys.Res_GetId('music'))"));

		// Frames of 20 ms on the framework's clock, whatever the machine's speed: the emitter's
		// 40 particles a second living 0.5 s keep about 20 alive (on a fast machine's real clock a
		// few frames made too few to see), and they move little between the two pictures.
		TestClock clock;
		auto step = [&]() {
			clock.Advance(0.02);
			lua.Run("SoakStep()");
		};
		for (int i = 0; i < 40; i++)
			step();
		const int recorded = atoi(lua.Run("return SOAK_RECORDED").c_str());
		const char *env = getenv("FIRE_SOAK_CYCLES");
		const int cycles = std::max(24, env && atoi(env) > 0 ? atoi(env) : 150);
		const int warmup = std::min(cycles / 4, cycles - 16);
		std::vector<size_t> bytes;
		std::vector<int> blocks;
		std::vector<unsigned> resources;
		const char *figuresPath = getenv("FIRE_SOAK_FIGURES");
		FILE *figures = figuresPath ? fopen(figuresPath, "w") : nullptr;
		// Pixels a frame after the loss against the frame before it, at points over the picture.
		auto picture = [&]() {
			std::vector<DWORD> px;
			IDirect3DSurface9 *bb = nullptr;
			if (FAILED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)))
				return px;
			D3DSURFACE_DESC d;
			bb->GetDesc(&d);
			IDirect3DSurface9 *sys = nullptr;
			if (SUCCEEDED(dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &sys,
			                                              nullptr)) &&
			    SUCCEEDED(dev->GetRenderTargetData(bb, sys))) {
				D3DLOCKED_RECT r;
				if (SUCCEEDED(sys->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
					for (UINT y = 4; y < d.Height; y += 8)
						for (UINT x = 4; x < d.Width; x += 8)
							px.push_back(((const DWORD *)((const char *)r.pBits + y * r.Pitch))[x] & 0xFFFFFF);
					sys->UnlockRect();
				}
			}
			if (sys)
				sys->Release();
			bb->Release();
			return px;
		};
		for (int c = 0; c < cycles; c++) {
			step();
			const std::vector<DWORD> before = picture();
			D3D9_ForceDeviceLost(dev);
			// The first frame step meets the loss at Present, the next resets and draws.
			step();
			step();
			ASSERT_EQ(std::to_string(recorded + c + 1), lua.Run("return SOAK_RECORDED"))
			    << "cycle " << c << ": no reset";
			ASSERT_EQ(dev, DXUTGetD3D9Device()) << "cycle " << c;
			ASSERT_EQ(1, created) << "cycle " << c << ": the device was made again";
			ASSERT_FALSE(log.Has("default-pool resources are still alive")) << "cycle " << c;
			ASSERT_FALSE(log.Has("making it again")) << "cycle " << c;
			const std::vector<DWORD> after = picture();
			ASSERT_FALSE(before.empty());
			ASSERT_EQ(before.size(), after.size());
			ASSERT_LE(Differing(before, after) * 4, before.size()) << "cycle " << c;
			// The emitter in the HDR scene layer still draws: its untextured quads are white.
			ASSERT_GT(Bright(after), 0u) << "cycle " << c << ": no particles";
			lua.Run("collectgarbage('collect')"); // the scripts' garbage is not the engine's
			bytes.push_back(AllocatedBytes());
			blocks.push_back(g_memString.HandedOutCount() + g_memWork.HandedOutCount() +
			                 g_memGeneral.HandedOutCount());
			resources.push_back(D3D9_DefaultPoolAlive(dev));
			if (figures) {
				fprintf(figures, "%d %ld %zu %d %u\n", c, ResidentKb(), bytes.back(), blocks.back(),
				        resources.back());
				fflush(figures); // read while it runs
			}
			if (c % 8 == 0)
				log.Clear();
		}
		if (figures)
			fclose(figures);
		// After the warm-up the memory is flat: no pool block and no device resource more, and the
		// allocated bytes (the GL driver's included) under 1 kB a cycle on average, where a GL
		// object left behind per reset shows as several kB. The software rasteriser keeps memory
		// for reuse and grows it in rare jumps at no fixed cycle (1 and 4 MB, once each in 1,000
		// cycles here, every block of them allocated inside the driver), and the heap peaks by a
		// few hundred kB for a cycle now and then. So a new highest mark more than 256 kB above
		// the last one counts as a jump, a few are allowed, and the rest of the rise must stay
		// under 1 kB a cycle; a leak of 256 kB or more a cycle would be a jump every cycle.
		EXPECT_EQ(blocks[warmup], blocks.back());
		EXPECT_EQ(resources[warmup], resources.back());
		size_t highest = bytes[warmup];
		double jumped = 0;
		int jumps = 0;
		for (int c = warmup + 1; c < cycles; c++)
			if (bytes[c] > highest) {
				if (bytes[c] - highest > 256 * 1024) {
					jumps++;
					jumped += (double)(bytes[c] - highest);
				}
				highest = bytes[c];
			}
		// The ends are medians of 8 cycles, so one cycle's peak does not count as a rise.
		auto median8 = [&](int from) {
			std::vector<size_t> v(bytes.begin() + from, bytes.begin() + from + 8);
			std::nth_element(v.begin(), v.begin() + 4, v.end());
			return (double)v[4];
		};
		const double perCycle = (median8(cycles - 8) - median8(warmup) - jumped) / (cycles - 8 - warmup);
		printf("soak: %d cycles; bytes after warm-up %zu, at the end %zu (%.0f per cycle besides %d jumps of "
		       "%.0f kB); pool blocks %d; device resources %u\n",
		       cycles, bytes[warmup], bytes.back(), perCycle, jumps, jumped / 1024, blocks.back(), resources.back());
		EXPECT_LT(perCycle, 1024.0);
		EXPECT_LE(jumps, 4 + (cycles - warmup) / 100);
#ifdef SOAK_ASAN
		if (getenv("FIRE_SOAK_PROFILE")) // by hand: where the live bytes were allocated
			__sanitizer_print_memory_profile(90, 60);
#endif
		lua.Run("_App.DXUTMainLoopEnd()");
	}
	DXUTResetForTest();
	LUA_CloseAll();
	g_fileSearch.Clear();
	g_options.bOnceAgain = 0;
	EXPECT_EQ(0, chdir(oldCwd));
}

} // namespace
