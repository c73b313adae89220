// LUA_colour_fire_test.cpp: the one colour rule of the binding kit as scripts meet it, run by the
// real `fire` headless: a component is held to 0..1 (past 1 full intensity, negative and NaN 0)
// and truncated to 8 bits, the same for a dialog's background (_Gfx.Dlg), a fade quad
// (_Gfx.SetFadeScreen) and a texture's colour key (_Sys.Res_SetTexture "color_key"). Colours are
// read back from a screenshot; the keyed images are written by ImageMagick.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using fire_test::TempDir;

namespace {

struct ColourCase
{
	const char *lua; // the component as a Lua expression
	int byte;        // the 8-bit channel it must give
};

// Values past the ends, NaN, the infinities and values inside the range.
const ColourCase kCases[] = {{"1.5", 255}, {"-0.5", 0},        {"0/0", 0},         {"0.5", 127},
                             {"1", 255},   {"2", 255},         {"0", 0},           {"0.25", 63},
                             {"1e300", 255}, {"-1e300", 0},    {"math.huge", 255}, {"-math.huge", 0}};
const int kCount = sizeof kCases / sizeof kCases[0];

TEST(ColourFire, ComponentsAreHeldToTheRangeInEveryLibrary)
{
	TempDir dir;
	// One 4 x 4 image a case, coloured as its key must be: (byte, 0, 255), opaque.
	std::string cases = "cases = {\n";
	for (int i = 0; i < kCount; i++) {
		const std::string file = dir.Path() + "/key" + std::to_string(i) + ".png";
		const std::string cmd = "convert -size 4x4 xc:'rgb(" + std::to_string(kCases[i].byte) + ",0,255)' PNG24:'" +
		                        file + "'";
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
		cases += std::string("  ") + kCases[i].lua + ",\n";
	}
	cases += "}\n";
	const std::string log =
	    fire_test::RunScript(dir, std::string(fire_test::kOpenDeviceLua) + fire_test::kFrameLua + R"(
_LibraryRegister("string_lua, table_lua, math_lua, io_lua, os_lua, Single, App, Sys, Io, UD, Gfx, GfxSb")
)" + cases + R"(
function main()
	if not OpenDevice("colour test") then return 1 end
	for i = 1, #cases do
		_Sys.Res_SetTexture({name = "key" .. i, file = "key" .. (i - 1) .. ".png", color_key = {cases[i], 0, 1, 1}})
	end
	_Sys.Res_SetStateBlock({name = "sbops", lua_function = "StageOps"})
	_Sys.Res_Load()
	SpriteFrame(0xFF00FF00)

	-- Colour keys: case i is an 8 x 8 sprite in row (i - 1) / 8, column (i - 1) % 8, from the
	-- bottom left (y grows upwards).
	for i = 1, #cases do
		local x, y = ((i - 1) % 8) * 8 + 4, math.floor((i - 1) / 8) * 8 + 4
		_Gfx.AddObjSprite(_UD.MatrixCreateEx(x, y, 1, 0, 0, 0, 8, 8, 1),
			_Gfx.MaterialExCreate({name = "m" .. i, map_diffuse = "key" .. i, state_block = "sbops"}))
	end
	Shot("keys")
	_Gfx.LayerClear("scene")

	-- Three cases a frame: a dialog's background on the left half, fade quad 0 on the right,
	-- with keys in other letter cases than the lower-case ones.
	_Gfx.Dlg({kind = 1, name = "d"})
	_Gfx.Dlg({kind = 10, width = 32, height = 64})
	_Gfx.Dlg({kind = 11, x = 0, y = 0})
	for f = 0, math.floor((#cases - 1) / 3) do
		local r, g, b = cases[f * 3 + 1], cases[f * 3 + 2], cases[f * 3 + 3]
		_Gfx.Dlg({kind = 15, cAll = {R = r, Green = g, blue = b, A = 1}})
		_Gfx.SetFadeScreen(0, {alpha = 1, x = 32, y = 0, w = 32, h = 64,
			TopLeftColor = {Red = r, g = g, B = b, a = 1}, TopRightColor = {r = r, g = g, b = b, Alpha = 1},
			BottomRightColor = {r = r, G = g, b = b, a = 1}, BottomLeftColor = {r = r, g = g, b = b, a = 1}})
		Shot("frame" .. f)
	end
	_App.DXUTMainLoopEnd()
	return 0
end
)");

	// A keyed pixel becomes transparent black; an image the key does not match keeps its colour.
	const fire_test::Image keys = fire_test::ReadShot(dir.Path(), "keys");
	ASSERT_EQ(keys.w, 64) << log;
	for (int i = 0; i < kCount; i++) {
		const int x = (i % 8) * 8 + 4, y = 64 - ((i / 8) * 8 + 4); // screenshot rows run downwards
		EXPECT_EQ(keys.Pixel(x, y), 0) << "color_key " << kCases[i].lua << ": " << std::hex << keys.Pixel(x, y);
	}

	auto near = [](int got, int want) { return std::abs(got - want) <= 2; };
	for (int f = 0; f * 3 < kCount; f++) {
		const fire_test::Image shot = fire_test::ReadShot(dir.Path(), "frame" + std::to_string(f));
		ASSERT_EQ(shot.w, 64) << f;
		for (int x : {16, 48})
			for (int c = 0; c < 3 && f * 3 + c < kCount; c++) {
				const ColourCase &k = kCases[f * 3 + c];
				const int channel = shot.Rgb(x, 32)[c];
				EXPECT_TRUE(near(channel, k.byte))
				    << (x < 32 ? "dialog " : "fade ") << k.lua << " gave " << channel << ", want " << k.byte;
			}
	}
}

} // namespace
