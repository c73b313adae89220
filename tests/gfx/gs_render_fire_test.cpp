// gs_render_fire_test.cpp: frames drawn by scripts run by the real `fire` headless, saved with
// _Gfx.SaveScreenShot and compared with expected frames made by ImageMagick
// (tests/data/expected/make_render_goldens.sh): clears with and without rectangles, a sprite
// textured by a state-block resource queued with _GfxSb.AddStateBlock, a fade of alpha 2.0 over
// the width, and two normal targets with a present one.
#include "common/testcommon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using fire_test::ReadFile;
using fire_test::TempDir;

namespace {

struct Image
{
	int w = 0, h = 0;
	std::vector<uint8_t> rgb; // rows from the top
};

// A binary PPM (P6, maxval 255) as ImageMagick writes it.
Image ReadPpm(const std::string &bytes)
{
	Image img;
	int maxval = 0, used = 0;
	if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &img.w, &img.h, &maxval, &used) != 3 || maxval != 255)
		return {};
	const size_t start = (size_t)used + 1;
	if (bytes.size() < start + (size_t)img.w * img.h * 3)
		return {};
	img.rgb.assign(bytes.begin() + start, bytes.begin() + start + (size_t)img.w * img.h * 3);
	return img;
}

uint32_t Le32(const std::string &b, size_t at)
{
	return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 |
	       (uint32_t)(uint8_t)b[at + 3] << 24;
}

// A 24- or 32-bit uncompressed BMP, bottom-up or top-down.
Image ReadBmp(const std::string &b)
{
	Image img;
	if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
		return {};
	const uint32_t off = Le32(b, 10);
	const int w = (int)Le32(b, 18), h = (int)Le32(b, 22);
	const int bpp = (uint8_t)b[28] | (uint8_t)b[29] << 8;
	if (w <= 0 || h == 0 || (bpp != 24 && bpp != 32))
		return {};
	const int rows = h < 0 ? -h : h;
	const size_t stride = ((size_t)w * (bpp / 8) + 3) & ~(size_t)3;
	if (b.size() < off + stride * rows)
		return {};
	img.w = w, img.h = rows;
	img.rgb.resize((size_t)w * rows * 3);
	for (int y = 0; y < rows; y++) {
		const size_t src = off + stride * (h < 0 ? y : rows - 1 - y);
		for (int x = 0; x < w; x++) {
			const size_t p = src + (size_t)x * (bpp / 8);
			uint8_t *d = &img.rgb[((size_t)y * w + x) * 3];
			d[0] = b[p + 2], d[1] = b[p + 1], d[2] = b[p];
		}
	}
	return img;
}

// Pixels whose channels differ by more than `tol` from the expected frame.
int Mismatches(const Image &got, const Image &want, int tol)
{
	if (got.w != want.w || got.h != want.h)
		return -1;
	int bad = 0;
	for (size_t i = 0; i < got.rgb.size(); i += 3)
		for (int c = 0; c < 3; c++)
			if (std::abs(got.rgb[i + c] - want.rgb[i + c]) > tol) {
				bad++;
				break;
			}
	return bad;
}

// The one screenshot saved in `folder`.
Image Shot(const std::string &folder)
{
	namespace fs = std::filesystem;
	if (!fs::is_directory(folder))
		return {};
	for (const auto &e : fs::directory_iterator(folder))
		if (e.path().extension() == ".bmp")
			return ReadBmp(ReadFile(e.path().string()));
	return {};
}

const char *const kScript = R"(
_LibraryRegister("string_lua, table_lua, math_lua, os_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb")

-- Draws one frame through the frame render and saves it in shots/<name>/.
function Shot(name)
	_FrameMove_Update(0, 0, 1)
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/" .. name)
	_Gfx.SaveScreenShot(TOW("shots/" .. name .. "/"))
end

function TextureState()
	_GfxSb.SetTexture(0, "checker")
	_GfxSb.SetTextureStageState(0, 1, 2) -- COLOROP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 2, 2) -- COLORARG1 = TEXTURE
	_GfxSb.SetRenderState(137, 0)         -- LIGHTING off
	return 0
end

function main()
	_App.ConsoleInit("t", TOW("fire.log"), 0, 0, 0, 0, 2)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("render frames", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()
	_Sys.Res_SetTexture({name = "checker", file = "checker"})
	_Sys.Res_SetStateBlock({name = "sbtex", lua_function = "TextureState"})
	_Sys.Res_Load()

	_Gfx.LayerInsert({{name = "begin"}, {name = "scene"}, {name = "end"}, {name = "left"}, {name = "right"}})
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert({{name = "begin"}, {name = "scene"}, {name = "end"}})
	_Gfx.TargetAdd({order = "main", type = "normal"})
	_Gfx.TargetAdd({type = "present"})
	_Gfx.LayerSetActive("begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000080, 1, 1.0, 0, 0)
	_Gfx.AddClearScreen(1, 0xFF800000, 0, 1.0, 0, 0, _UD.FloatTabCreate(6, {0, 0, 16, 64, 0, 1}))
	_Gfx.AddClearScreen(1, 0xFF00FF00, 0, 1.0, 0, 0, _UD.FloatTabCreate(6, {20, 0, 0.5, 64, 0, 1}))
	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(0)
	Shot("clears")

	-- A sprite drawn with the recorded state block.
	_Gfx.LayerSetActive("begin")
	_Gfx.LayerClear()
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000080, 1, 1.0, 0, 0)
	_Gfx.AddSetViewPort(0, 0, 64, 64, 0, 1)
	proj = _UD.MatrixCreate() _UD.MatrixOffCenterLH(proj, 0, 64, 0, 64, 0, 10)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreate())
	_Gfx.AddStateBlock("-zbuffer")
	_GfxSb.AddStateBlock("sbtex")
	_Gfx.LayerSetActive("scene")
	sprite = _UD.MatrixCreateEx(40, 40, 1, 0, 0, 0, 32, 32, 1)
	_Gfx.AddObjSprite(sprite)
	_Gfx.AddObjSprite(_UD.MatrixCreateEx(16, 48, 1, 0, 0, 0, 16, 16, 1)) -- drawn in one batch with the first
	Shot("sprite")

	-- A fade of alpha 2.0 over the whole width of the lower half.
	_Gfx.LayerClear("scene")
	local yellow = {r = 1, g = 1, b = 0}
	_Gfx.SetFadeScreen(1, {alpha = 2.0, x = 5, y = 32, w = -20000, h = 32, TopLeftColor = yellow,
		TopRightColor = yellow, BottomRightColor = yellow, BottomLeftColor = yellow})
	Shot("fade")
	_Gfx.SetFadeScreen(1, 0)

	-- Two normal targets and a present one.
	_Gfx.TargetClear()
	_Gfx.OrderListAdd("left")
	_Gfx.OrderInsert({{name = "left"}})
	_Gfx.OrderListAdd("right")
	_Gfx.OrderInsert({{name = "right"}})
	_Gfx.LayerSetActive("left")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFFFF0000, 0, 1.0, 0, 0, _UD.FloatTabCreate(6, {0, 0, 32, 64, 0, 1}))
	_Gfx.AddSceneEnd(0)
	_Gfx.LayerSetActive("right")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF00FF00, 0, 1.0, 0, 0, _UD.FloatTabCreate(6, {32, 0, 32, 64, 0, 1}))
	_Gfx.AddSceneEnd(0)
	_Gfx.TargetAdd({order = "left"})
	_Gfx.TargetAdd({order = "right", type = "normal"})
	_Gfx.TargetAdd({type = "present"})
	Shot("targets")
	return 0
end
)";

TEST(RenderFire, ScriptFramesMatchTheExpectedFrames)
{
	TempDir dir;
	dir.Write("_fire.lua", kScript);
	dir.Write("checker.png", ReadFile(std::string(FIRE_TEST_DATA) + "/render/checker.png"));
	const auto r = fire_test::Run({FIRE_EXE}, dir.Path(),
	                              {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
	                               "XDG_DATA_HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + dir.Path() + "/cfg",
	                               "XDG_RUNTIME_DIR=" + dir.Path(), "ASAN_OPTIONS=detect_leaks=0"},
	                              60);
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	ASSERT_EQ(r.exitCode, 0) << r.output << log;
	EXPECT_EQ(log.find("eRR"), std::string::npos) << log;
	const struct
	{
		const char *shot, *expected;
		int allowed; // pixels that may differ
	} frames[] = {{"clears", "render_clears.ppm", 0},
	              // The filter the recording sets blends the texture's seams (two rows and columns).
	              {"sprite", "render_sprite_stateblock.ppm", 200},
	              {"fade", "render_fade.ppm", 0},
	              {"targets", "render_targets.ppm", 0}};
	for (const auto &f : frames) {
		const Image got = Shot(dir.Path() + "/shots/" + f.shot);
		const Image want = ReadPpm(ReadFile(std::string(FIRE_TEST_DATA) + "/expected/" + f.expected));
		ASSERT_EQ(want.w, 64) << f.expected;
		ASSERT_EQ(got.w, 64) << f.shot << "\n" << log;
		const int bad = Mismatches(got, want, 6);
		EXPECT_GE(bad, 0) << f.shot;
		EXPECT_LE(bad, f.allowed) << f.shot;
	}
}

} // namespace
