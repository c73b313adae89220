// gs_render_fire_test.cpp: frames drawn by scripts run by the real `fire` headless, saved with
// _Gfx.SaveScreenShot and compared with expected frames made by ImageMagick
// (tests/data/expected/make_render_goldens.sh): clears with and without rectangles, sprites
// textured by a state-block resource queued with _GfxSb.AddStateBlock and by an extended
// material, a fade of alpha 2.0 over
// the width, two normal targets with a present one, and a scene written by the test scene writer
// drawn through a camera and a light, with fog and as a reflected layer; sprites of named
// materials whose texture records are deleted and registered again.
#include "common/firerun.h"
#include "common/scene_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using fire_test::Image;
using fire_test::ReadFile;
using fire_test::RunScript;
using fire_test::TempDir;

namespace {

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

// Every script starts with this: OpenDevice() for a 64 x 64 device with a log file, the frame
// pieces (Shot, StageOps, OneLayerFrame ...) and the libraries.
const std::string kPrelude = std::string(fire_test::kOpenDeviceLua) + fire_test::kFrameLua + R"(
_LibraryRegister("string_lua, table_lua, math_lua, os_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb")

-- OneLayerFrame("scene") looking at the scene quads from z = -5, orthographic over 64 x 64.
function QuadFrame(target)
	local proj = _UD.MatrixCreate() _UD.MatrixOrthoLH(proj, 64, 64, 0.1, 100)
	OneLayerFrame("scene", proj, _UD.MatrixCreateLookAt(0, 0, -5, 0, 0, 0, 0, 1, 0), target)
end

-- The scene "quad" (quad.bmf) and the mesh font "font" of the glyphs in glyphs.bmf, to be loaded.
function SetQuadAndFont()
	_Sys.Res_SetScene({name = "quad", file = "quad.bmf"})
	_Sys.Res_SetScene({name = "glyphs", file = "glyphs.bmf"})
	_Sys.Res_SetFont("font", "glyphs", 1, 1, "AB")
end
)";

// The screenshot in shots/<shot> against tests/data/expected/<expected>: at most `allowed` pixels
// differ by more than 4 in a channel.
void ExpectFrame(const TempDir &dir, const std::string &shot, const std::string &expected, int allowed)
{
	const Image got = fire_test::ReadShot(dir.Path(), shot);
	const Image want = ReadPpm(ReadFile(std::string(FIRE_TEST_DATA) + "/expected/" + expected));
	ASSERT_EQ(want.w, 64) << expected;
	ASSERT_EQ(got.w, 64) << shot;
	const int bad = Mismatches(got, want, 4);
	EXPECT_GE(bad, 0) << shot;
	EXPECT_LE(bad, allowed) << shot;
}

const char *const kScript = R"(
function TextureState()
	_GfxSb.SetTexture(0, "checker")
	return StageOps()
end

function main()
	if not OpenDevice() then return 1 end
	_Sys.Res_SetTexture({name = "checker", file = "checker"})
	_Sys.Res_SetStateBlock({name = "sbtex", lua_function = "TextureState"})
	_Sys.Res_SetStateBlock({name = "sbops", lua_function = "StageOps"})
	_Sys.Res_Load()

	FrameLayers("scene", 0xFF000080, {type = "normal"})
	_Gfx.LayerInsert({{name = "left"}, {name = "right"}}) -- for the targets at the end
	_Gfx.AddClearScreen(1, 0xFF800000, 0, 1.0, 0, 0, _UD.FloatTabCreate(6, {0, 0, 16, 64, 0, 1}))
	_Gfx.AddClearScreen(1, 0xFF00FF00, 0, 1.0, 0, 0, _UD.FloatTabCreate(6, {20, 0, 0.5, 64, 0, 1}))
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
	small = _UD.MatrixCreateEx(16, 48, 1, 0, 0, 0, 16, 16, 1)
	_Gfx.AddObjSprite(small) -- the device draws both in one run
	Shot("sprite")

	-- The same sprites with an extended material: its texture and a state block of stage states.
	_Gfx.LayerSetActive("begin")
	_Gfx.LayerClear()
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000080, 1, 1.0, 0, 0)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreate())
	_Gfx.AddStateBlock("-zbuffer")
	_Gfx.AddTexturesNull()
	local mat = _Gfx.MaterialExCreate({name = "checker_mat", map_diffuse = "checker", state_block = "sbops"})
	if _Gfx.MaterialExCreate({name = "checker_mat"}) ~= mat then return 3 end
	_Gfx.LayerSetActive("scene")
	_Gfx.LayerClear()
	_Gfx.AddObjSprite(sprite, mat)
	_Gfx.AddObjSprite(small, mat)
	Shot("sprite_ex")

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
	const std::string log =
	    RunScript(dir, kPrelude + kScript,
	              {{"checker.png", ReadFile(std::string(FIRE_TEST_DATA) + "/render/checker.png")}});
	EXPECT_EQ(log.find("eRR"), std::string::npos) << log;
	ExpectFrame(dir, "clears", "render_clears.ppm", 0);
	// The filter the recording sets blends the texture's seams (two rows and columns).
	ExpectFrame(dir, "sprite", "render_sprite_stateblock.ppm", 200);
	ExpectFrame(dir, "sprite_ex", "render_sprite_stateblock.ppm", 200);
	ExpectFrame(dir, "fade", "render_fade.ppm", 0);
	ExpectFrame(dir, "targets", "render_targets.ppm", 0);
}

struct SceneQuad
{
	const char *name;
	float x0, y0, x1, y1;
};

// A scene of flat quads facing -z, all in one material of the given diffuse colour.
std::string QuadsScene(const std::vector<SceneQuad> &quads, float r, float g, float b)
{
	fire_test::SceneWriter w;
	fire_test::SceneMaterial m;
	m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
	const uint32_t mat = w.Material(m);
	for (const SceneQuad &q : quads) {
		fire_test::SceneObject o;
		o.name = q.name;
		o.render = w.Quad(q.x0, q.y0, q.x1, q.y1);
		o.materials = {mat};
		w.Object(o);
	}
	return w.Finish();
}

// The glyphs of a mesh font of one-unit cells: "A" one cell wide, "B" half a cell.
std::string GlyphsScene()
{
	return QuadsScene({{"A", -0.5f, -0.5f, 0.5f, 0.5f}, {"B", -0.25f, -0.5f, 0.25f, 0.5f}}, 1, 1, 1);
}

// A scene quad through its camera and light, with fog, and reflected by a second order entry.
const char *const kSceneScript = R"(
function Begin(fog)
	_Gfx.LayerSetActive("begin")
	_Gfx.LayerClear()
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000080, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, 64, 64, 0, 1)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(view, eye)
	_Gfx.AddAllLightsClear()
	_Gfx.AddLight(0, 0, 0, light)
	_Gfx.AddStateBlock("+lights")
	_Gfx.AddFog(fog, 0, 0xFF0000FF, 3, 0, 0, 10, 0)
end

function main()
	if not OpenDevice() then return 1 end
	_Sys.Res_SetScene({name = "quad", file = "quad.bmf"})
	_Sys.Res_Load()
	proj = _UD.MatrixCreate() _UD.MatrixOrthoLH(proj, 64, 64, 0.1, 100)
	view = _UD.MatrixCreateLookAt(0, 0, -5, 0, 0, 0, 0, 1, 0)
	eye = _UD.Vec3Create(0, 0, -5)
	light = _UD.LightCreate()
	_UD.LightSetTable(light, {3, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 1}, 100, 1, 1, 0, 0, 0, 0})

	FrameLayers("scene", 0xFF000080, {fixed_function_only = 1}) -- "begin" is filled by Begin()
	_Gfx.LayerSetActive("scene")
	world = _UD.MatrixCreate()
	if _Gfx.AddObjSceneMesh("quad", "Quad", world) == 0 then return 2 end

	Begin(0)
	Shot("scene")
	Begin(1)
	Shot("fog")
	Begin(0)
	_Gfx.OrderSetActive("main")
	_Gfx.OrderClear()
	_Gfx.OrderInsert({{name = "begin"}, {name = "scene"}, {name = "scene", reflect = 1}, {name = "end"}})
	Begin(0)
	_Gfx.LayerSetActive("scene")
	_Gfx.AddObjSceneMesh("quad", "Quad", world)
	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(0)
	Shot("reflect")
	return 0
end
)";

TEST(RenderFire, SceneThroughCameraAndLightWithFogAndReflection)
{
	TempDir dir;
	const std::string log = RunScript(dir, kPrelude + kSceneScript,
	                                  {{"quad.bmf", QuadsScene({{"Quad", -16, 4, 16, 20}}, 1, 0.5f, 0.25f)}});
	EXPECT_EQ(log.find("eRR"), std::string::npos) << log;
	for (const char *name : {"scene", "fog", "reflect"})
		ExpectFrame(dir, name, std::string("render_") + name + ".ppm", 0);
}

// Mesh-font text: the same text centred on x = 32, right-aligned on x = 60 and left-aligned from
// x = 4, glyphs "A" (one cell wide) and "B" (half a cell) from a glyph scene.
const char *const kTextScript = R"(
function main()
	if not OpenDevice() then return 1 end
	_Sys.Res_SetScene({name = "glyphs", file = "glyphs.bmf"})
	_Sys.Res_SetFont("font", "glyphs", 1, 1, "AB")
	_Sys.Res_Load()
	local proj = _UD.MatrixCreate() _UD.MatrixOffCenterLH(proj, 0, 64, 0, 64, 0, 10)
	OneLayerFrame("text", proj, _UD.MatrixCreate())
	local size, text = _UD.FloatTabCreate(1, {8}), _UD.StringCreate("ABA")
	_Gfx.AddObjWrite(text, "font", 1, _UD.MatrixCreateEx(32, 40, 1, 0, 0, 0, 8, 8, 1), size)
	_Gfx.AddObjWrite(text, "font", 2, _UD.MatrixCreateEx(60, 20, 1, 0, 0, 0, 8, 8, 1), size)
	_Gfx.AddObjWrite(text, "font", 0, _UD.MatrixCreateEx(4, 4, 1, 0, 0, 0, 8, 8, 1), size)
	_Gfx.AddObjWrite(nil, "font", 0, _UD.MatrixCreate(), size) -- no text: skipped, logged
	Shot("text")
	return 0
end
)";

TEST(RenderFire, MeshFontTextCentredAndAligned)
{
	TempDir dir;
	const std::string log = RunScript(dir, kPrelude + kTextScript, {{"glyphs.bmf", GlyphsScene()}});
	EXPECT_NE(log.find("without text: skipped"), std::string::npos) << log;
	ExpectFrame(dir, "text", "render_text.ppm", 0);
}

} // namespace

namespace {

// A scene quad drawn with extended materials bound to an effect's technique and parameters: the
// pixel shader returns the bound tint.
const char *const kEffectMaterialScript = R"(
function main()
	if not OpenDevice() then return 1 end
	_Sys.Res_SetScene({name = "quad", file = "quad.bmf"})
	_Sys.Res_SetEffect({name = "tint", file = "tint.fx"})
	_Gfx.SetGfxDetail({quality = 2}) -- effects load from quality 2 on
	_Sys.Res_Load()
	QuadFrame()
	local world = _UD.MatrixCreate()
	local magenta = _UD.FloatTabCreate(4, {1, 0, 1, 1})
	local mats = {
		tint = _Gfx.MaterialExCreate({effect = "tint", effect_tech = "Tint", effect_param = {g_vTint = magenta}}),
		first = _Gfx.MaterialExCreate({effect = "tint", EFFECT_PARAM = {g_vTint = _UD.FloatTabCreate(4, {0, 1, 1, 1}), g_nope = magenta}}),
		missing = _Gfx.MaterialExCreate({effect = "tint", effect_tech = "Nope"}),
		noeffect = _Gfx.MaterialExCreate({effect = "nofx"}),
	}
	for _, name in ipairs({"noeffect", "tint", "missing", "first"}) do
		_Gfx.LayerClear("scene")
		_Gfx.AddObjSceneMesh("quad", "Quad", world, mats[name])
		Shot(name)
	end
	return 0
end
)";

// An effect whose technique "Tint" draws in its parameter g_vTint (blue unless a value is sent).
const char *const kTintEffect = "float4x4 g_mWorldViewProjection;\n"
                                "float4 g_vTint = float4(0, 0, 1, 1);\n"
                                "float4 VS(float4 p : POSITION) : POSITION { return mul(p, g_mWorldViewProjection); }\n"
                                "float4 PS() : COLOR0 { return g_vTint; }\n"
                                "technique Tint { pass P0 { VertexShader = compile vs_2_0 VS();\n"
                                "  PixelShader = compile ps_2_0 PS(); } }\n";

TEST(RenderFire, ExtendedMaterialsBindTheirEffectTechniqueAndParameters)
{
	TempDir dir;
	dir.Write("tint.fx", kTintEffect);
	const std::string log = RunScript(dir, kPrelude + kEffectMaterialScript,
	                                  {{"quad.bmf", QuadsScene({{"Quad", -32, -32, 32, 32}}, 1, 0, 0)}});
	EXPECT_NE(log.find("Set tech name: Tint"), std::string::npos) << log;
	EXPECT_NE(log.find("effect could not found parameter g_nope for technique Tint"), std::string::npos)
	    << log;
	EXPECT_NE(log.find("Effect Nope not found"), std::string::npos) << log;
	EXPECT_NE(log.find("SetMateExFromTable no nofx effect ffound"), std::string::npos) << log;
	// The bound tint (not the effect's blue default), the first technique with its own tint, and
	// the fixed-function draw (lighting off: white) where no effect could be bound.
	const struct
	{
		const char *shot;
		int r, g, b;
	} cases[] = {{"tint", 255, 0, 255},
	             {"first", 0, 255, 255},
	             {"missing", 255, 255, 255},
	             {"noeffect", 255, 255, 255}};
	for (const auto &c : cases) {
		const Image img = fire_test::ReadShot(dir.Path(), c.shot);
		ASSERT_EQ(img.w, 64) << c.shot;
		fire_test::ExpectRgb(img.Rgb(32, 32), {c.r, c.g, c.b}, 4, c.shot);
	}
}

} // namespace

namespace {

// Items queued for a scene, a scene mesh, a mesh-font text and a state-block resource, then the
// resources removed while the items stay queued: the next frame skips them with log lines instead
// of reading the removed records (ASan would report that).
const char *const kRemovedResourcesScript = R"(
function Lighting() _GfxSb.SetRenderState(137, 0) return 0 end

function main()
	if not OpenDevice() then return 1 end
	SetQuadAndFont()
	_Sys.Res_SetStateBlock({name = "sb", lua_function = "Lighting"})
	_Sys.Res_Load()
	QuadFrame()
	if _GfxSb.AddStateBlock("sb") == 0 or _Gfx.AddObjScene("quad") == 0 or
	   _Gfx.AddObjSceneMesh("quad", "Quad", _UD.MatrixCreate()) == 0 or
	   _Gfx.AddObjWrite(_UD.StringCreate("AB"), "font", 1, _UD.MatrixCreateEx(0, 20, 1, 0, 0, 0, 8, 8, 1),
	                    _UD.FloatTabCreate(1, {8})) == 0 then
		return 2
	end
	Shot("before")
	_Sys.Res_Delete()
	Shot("after")
	return 0
end
)";

TEST(RenderFire, QueuedItemsSkipResourcesRemovedUnderThem)
{
	TempDir dir;
	const std::string log = RunScript(
	    dir, kPrelude + kRemovedResourcesScript,
	    {{"quad.bmf", QuadsScene({{"Quad", -16, -16, 16, 16}}, 1, 1, 1)}, {"glyphs.bmf", GlyphsScene()}});
	for (const char *line :
	     {"scene item", "scene mesh item", "without a font: skipped", "RenderLayer RQT_state_block_res"})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
	const Image before = fire_test::ReadShot(dir.Path(), "before"),
	            after = fire_test::ReadShot(dir.Path(), "after");
	ASSERT_EQ(before.w, 64);
	ASSERT_EQ(after.w, 64);
	EXPECT_GT(before.Rgb(32, 32)[0], 200); // the white quad
	for (uint8_t c : after.rgb)
		ASSERT_EQ(c, 0); // only the clear: nothing drawn from the removed resources
}

} // namespace

namespace {

// A scene mesh without a material of its own, queued without one: skipped with a log line; with an
// extended material it draws.
const char *const kBareMeshScript = R"(
function main()
	if not OpenDevice() then return 1 end
	_Sys.Res_SetScene({name = "bare", file = "bare.bmf"})
	_Sys.Res_Load()
	QuadFrame()
	local world = _UD.MatrixCreate()
	_Gfx.AddObjSceneMesh("bare", "Quad", world)
	Shot("bare")
	_Gfx.LayerClear("scene")
	_Gfx.AddObjSceneMesh("bare", "Quad", world, _Gfx.MaterialExCreate({}))
	Shot("given")
	return 0
end
)";

TEST(RenderFire, SceneMeshWithoutMaterialIsSkippedWithALogLine)
{
	TempDir dir;
	fire_test::SceneWriter w;
	fire_test::SceneObject o;
	o.name = "Quad";
	o.render = w.Quad(-16, -16, 16, 16);
	w.Object(o);
	const std::string log = RunScript(dir, kPrelude + kBareMeshScript, {{"bare.bmf", w.Finish()}});
	EXPECT_NE(log.find("without a material of its own needs one: skipped"), std::string::npos) << log;
	const Image bare = fire_test::ReadShot(dir.Path(), "bare"),
	            given = fire_test::ReadShot(dir.Path(), "given");
	ASSERT_EQ(bare.w, 64);
	ASSERT_EQ(given.w, 64);
	EXPECT_EQ(bare.Rgb(32, 32)[0], 0);
	EXPECT_NE(given.Rgb(32, 32)[0], 0);
}

} // namespace

namespace {

// A named extended material destroyed while a queued mesh item, a queued sprite and a target's
// material override still point at it: the next frame draws them with their own materials instead
// of reading the freed one.
const char *const kDestroyedMaterialScript = R"(
function main()
	if not OpenDevice() then return 1 end
	_Sys.Res_SetScene({name = "quad", file = "quad.bmf"})
	_Sys.Res_Load()
	local m = _Gfx.MaterialExCreate({name = "green", diffuse_color = _UD.FloatTabCreate(4, {0, 1, 0, 1})})
	QuadFrame({materialEx = m})
	_Gfx.AddObjSceneMesh("quad", "Quad", _UD.MatrixCreate(), m)
	_Gfx.AddObjSprite(_UD.MatrixCreateEx(-20, -20, 1, 0, 0, 0, 8, 8, 1), m)
	Shot("before")
	if _Gfx.MaterialExDestroy("green") ~= 1 then return 2 end
	Shot("after")
	return 0
end
)";

TEST(RenderFire, QueuedItemsAndTargetsLetGoOfADestroyedMaterial)
{
	TempDir dir;
	RunScript(dir, kPrelude + kDestroyedMaterialScript,
	          {{"quad.bmf", QuadsScene({{"Quad", -16, -16, 16, 16}}, 1, 1, 1)}});
	const Image after = fire_test::ReadShot(dir.Path(), "after");
	ASSERT_EQ(after.w, 64);
	EXPECT_GT(after.Rgb(32, 32)[0], 200); // the quad in its own white material
}

} // namespace

namespace {

// Script blocks freed with _UD.Destroy while queued items point at them (a sprite's and a mesh's
// matrix, a text and its size, a camera's view and eye, a colour material): the next frame skips
// or draws those items without the blocks instead of reading freed memory.
const char *const kDestroyedBlocksScript = R"(
function main()
	if not OpenDevice() then return 1 end
	SetQuadAndFont()
	_Sys.Res_Load()
	local proj = _UD.MatrixCreate() _UD.MatrixOrthoLH(proj, 64, 64, 0.1, 100)
	local view, eye = _UD.MatrixCreateLookAt(0, 0, -5, 0, 0, 0, 0, 1, 0), _UD.Vec3Create(0, 0, -5)
	OneLayerFrame("scene", proj, _UD.MatrixCreate())
	_Gfx.LayerSetActive("begin")
	_Gfx.AddCamera(view, eye)
	_Gfx.LayerSetActive("scene")
	local world, spriteAt = _UD.MatrixCreate(), _UD.MatrixCreateEx(-20, -20, 1, 0, 0, 0, 8, 8, 1)
	local text, size = _UD.StringCreate("AB"), _UD.FloatTabCreate(1, {8})
	local colours = _UD.MaterialCreate()
	_Gfx.AddMaterial(colours)
	_Gfx.AddObjSceneMesh("quad", "Quad", world)
	_Gfx.AddObjSprite(spriteAt)
	_Gfx.AddObjWrite(text, "font", 1, _UD.MatrixCreateEx(0, 20, 1, 0, 0, 0, 8, 8, 1), size)
	Shot("before")
	for _, b in ipairs({view, eye, world, spriteAt, text, size, colours}) do _UD.Destroy(b) end
	Shot("after")
	return 0
end
)";

TEST(RenderFire, QueuedItemsLetGoOfDestroyedScriptBlocks)
{
	TempDir dir;
	const std::string log = RunScript(
	    dir, kPrelude + kDestroyedBlocksScript,
	    {{"quad.bmf", QuadsScene({{"Quad", -16, -16, 16, 16}}, 1, 1, 1)}, {"glyphs.bmf", GlyphsScene()}});
	for (const char *line : {"transform item", "sprite item", "text item"})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
	EXPECT_EQ(fire_test::ReadShot(dir.Path(), "after").w, 64);
}

} // namespace

namespace {

// Blocks of other libraries held where the draw or the frame step reads them, then freed: a loaded
// file as an effect parameter (the magenta tint), as a sprite's matrix and as an object's world
// bound (its function is called while the bound holds), an image converted in memory as another
// material's parameter; all also named in Lud. _Io.FileClose and StopConvertImgInMemory make every
// holder let go: later frames draw on (both materials now send nothing, so both quads take the
// effect's own value, as if none had been given), the sprite is skipped with a log line, the
// object moves on unbounded, and the names read as absent.
const char *const kFreedForeignBlocksScript = R"(
_LibraryRegister("GO, GoL")
hits = 0
function Edge(o, n, side) hits = hits + 1 return 0 end

function main()
	if not OpenDevice() then return 1 end
	_Sys.Res_SetScene({name = "quad", file = "quad.bmf"})
	_Sys.Res_SetEffect({name = "tint", file = "tint.fx"})
	_Gfx.SetGfxDetail({quality = 2})
	_Sys.Res_Load()
	QuadFrame()
	local _, tint = _Io.FileLoadRaw("tint.bin")
	local _, at = _Io.FileLoadRaw("sprite.bin")
	local _, bound = _Io.FileLoadRaw("bound.bin")
	local size, png = _Io.FileLoadRaw("checker.png")
	local ok, _, img = _Gfx.StartConvertImgInMemory(png, size, 16, 0, 0)
	_Io.FileClose(png)
	if ok ~= 1 then return 2 end
	local held = {tint = tint, at = at, bound = bound, img = img}
	for name, b in pairs(held) do _UD.LudInsert(name, b) end
	local tinted = _Gfx.MaterialExCreate({effect = "tint", effect_tech = "Tint", effect_param = {g_vTint = tint}})
	local imaged = _Gfx.MaterialExCreate({effect = "tint", effect_tech = "Tint", effect_param = {g_vTint = img}})
	local world = _UD.MatrixCreate()
	_Gfx.AddObjSceneMesh("quad", "Left", world, tinted)
	_Gfx.AddObjSceneMesh("quad", "Right", world, imaged)
	_Gfx.AddObjSprite(at)
	_GO.Create({o = {t = "none", world_bound = bound, world_bound_f = 1, world_bound_funct = "Edge"}})
	for i = 1, 2 do _GoL.FrameMove(0) Shot("before" .. i) end
	DBGI("held " .. hits .. " " .. tostring(_UD.LudGet("at") == at) .. "\n")
	_Io.FileClose(tint) _Io.FileClose(at) _Io.FileClose(bound)
	_Gfx.StopConvertImgInMemory(img)
	local names, null = {}, _UD.CreateNULL()
	for name in pairs(held) do names[#names + 1] = name .. "=" .. tostring(_UD.LudGet(name) == null) end
	table.sort(names)
	DBGI("names " .. table.concat(names, " ") .. "\n")
	local kept = hits
	for i = 1, 3 do _GoL.FrameMove(0) Shot("after" .. i) end
	DBGI("after " .. (hits - kept) .. "\n")
	_GoL.Destroy()
	return 0
end
)";

std::string Floats(std::initializer_list<float> v)
{
	return std::string((const char *)v.begin(), v.size() * sizeof(float));
}

TEST(RenderFire, BlocksOfOtherLibrariesFreedWhileHeldAreLetGoOf)
{
	TempDir dir;
	dir.Write("tint.fx", kTintEffect);
	dir.Write("checker.png", ReadFile(std::string(FIRE_TEST_DATA) + "/render/checker.png"));
	const std::string log = RunScript(
	    dir, kPrelude + kFreedForeignBlocksScript,
	    {{"quad.bmf", QuadsScene({{"Left", -30, -10, -10, 10}, {"Right", 10, -10, 30, 10}}, 1, 1, 1)},
	     {"tint.bin", Floats({1, 0, 1, 1})},
	     // A sprite of 8 x 8 at (0, 20): above the two quads.
	     {"sprite.bin", Floats({8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1, 0, 0, 20, 1, 1})},
	     // A bounding block whose box starts at x = 10: the object at the origin is outside its left side.
	     {"bound.bin", Floats({15, 0, 0, 1, 10, -1, -1, 20, 1, 1, 10, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0,
	                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}});
	EXPECT_NE(log.find("held 2 true\n"), std::string::npos) << log;
	EXPECT_NE(log.find("names at=true bound=true img=true tint=true\n"), std::string::npos) << log;
	EXPECT_NE(log.find("after 0\n"), std::string::npos) << log << "the freed world bound is not read";
	EXPECT_NE(log.find("sprite item"), std::string::npos) << log;
	const Image before = fire_test::ReadShot(dir.Path(), "before2");
	ASSERT_EQ(before.w, 64);
	fire_test::ExpectRgb(before.Rgb(12, 32), {255, 0, 255}, 4, "the loaded tint");
	EXPECT_NE(before.Pixel(52, 32), 0xFF00FF) << "the image's bytes as the tint";
	auto lit = [](const Image &img, int x, int y) {
		const auto p = img.Rgb(x, y);
		return p[0] + p[1] + p[2] > 300;
	};
	EXPECT_TRUE(lit(before, 32, 12)) << "the sprite";
	for (const char *shot : {"after1", "after3"}) {
		const Image after = fire_test::ReadShot(dir.Path(), shot);
		ASSERT_EQ(after.w, 64) << shot;
			// Neither material sends a value now: both quads take the effect's own blue.
		fire_test::ExpectRgb(after.Rgb(12, 32), {0, 0, 255}, 4, shot);
		fire_test::ExpectRgb(after.Rgb(52, 32), {0, 0, 255}, 4, shot);
		EXPECT_FALSE(lit(after, 32, 12)) << shot << ": the sprite is skipped";
	}
}

} // namespace

namespace {

// Thousands of script blocks made, then most freed in a shuffled order while 16 queued sprites
// hold some of them: 8 sprites on the left keep their matrices, the 8 on the right lose theirs
// to _UD.Destroy. Lookups between the frees find every live block with its own contents and no
// freed one; the next frame skips the right-hand sprites (one log line each) and still draws the
// left ones. The state's closing frees the rest while the kept sprites are still queued.
const char *const kManyBlocksScript = R"(
function main()
	if not OpenDevice() then return 1 end
	local proj = _UD.MatrixCreate() _UD.MatrixOrthoLH(proj, 64, 64, 0.1, 100)
	OneLayerFrame("sprites", proj, _UD.MatrixCreate())
	local n, blocks, live = 6000, {}, {}
	for i = 1, n do
		if i <= 16 then
			local x = i <= 8 and -20 or 20
			blocks[i] = _UD.MatrixCreateEx(x, -28 + ((i - 1) % 8) * 7, 1, 0, 0, 0, 4, 4, 1)
		else
			blocks[i] = _UD.MatrixCreatePos(i, 0, 0)
		end
		live[i] = true
	end
	for i = 1, 16 do _Gfx.AddObjSprite(blocks[i]) end
	Shot("before")
	-- Free every block but the eight kept ones and every fifth, in a shuffled order.
	math.randomseed(30)
	local order = {}
	for i = 9, n do if i > 16 and i % 5 == 0 then else order[#order + 1] = i end end
	for i = #order, 2, -1 do
		local j = math.random(i)
		order[i], order[j] = order[j], order[i]
	end
	for k, i in ipairs(order) do
		_UD.Destroy(blocks[i])
		live[i] = false
		if k % 250 == 0 then
			for probe = 17, n, 97 do
				local x = _UD.MatrixGetPos(blocks[probe])
				if live[probe] and x ~= probe then return 10 end
				if not live[probe] and x ~= nil then return 11 end
			end
		end
	end
	for i = 1, 8 do
		if _UD.MatrixGetPos(blocks[i]) ~= -20 then return 12 end
		if _UD.MatrixGetPos(blocks[i + 8]) ~= nil then return 13 end
	end
	Shot("after")
	return 0
end
)";

TEST(RenderFire, ManyBlocksFreedInRandomOrderWhileQueued)
{
	TempDir dir;
	const std::string log = RunScript(dir, kPrelude + kManyBlocksScript, {});
	size_t skipped = 0;
	for (size_t at = log.find("sprite item"); at != std::string::npos; at = log.find("sprite item", at + 1))
		skipped++;
	EXPECT_EQ(skipped, 8u) << log;
	const Image before = fire_test::ReadShot(dir.Path(), "before"),
	            after = fire_test::ReadShot(dir.Path(), "after");
	ASSERT_EQ(before.w, 64);
	ASSERT_EQ(after.w, 64);
	auto lit = [](const Image &img, int x, int y) {
		const auto p = img.Rgb(x, y);
		return p[0] + p[1] + p[2] > 300;
	};
	for (int row = 0; row < 8; row++) {
		const int y = 32 - (-28 + row * 7); // the sprite's centre, rows counted from the top
		SCOPED_TRACE(row);
		EXPECT_TRUE(lit(before, 32 - 20, y));
		EXPECT_TRUE(lit(before, 32 + 20, y));
		EXPECT_TRUE(lit(after, 32 - 20, y));
		EXPECT_FALSE(lit(after, 32 + 20, y));
	}
}

} // namespace

namespace {

// Sprites through named materials whose textures go with their group: a blank black texture on
// the left, a red image on the right, and in the middle a material the script points elsewhere
// while its texture is gone. A blue sprite of a texture that stays is drawn first, then the right
// one, so that stage 0 always holds a texture when the others draw. While the records are gone,
// and while they are registered again but not loaded, those sprites draw untextured (white),
// never with the texture left on stage 0; once loaded, creating the materials again gives the
// kept ones, each with its own record's texture, and the middle one keeps what the script chose.
const char *const kRemadeMaterialScript = R"(
function main()
	if not OpenDevice() then return 1 end
	_Sys.Res_SetStateBlock({name = "sbops", lua_function = "StageOps"})
	_Sys.Res_SetTexture({name = "stays", file = "blue.png"})
	_Sys.Res_Load()
	_Sys.Res_SetId(3)
	local function Records()
		_Sys.Res_SetTexture({name = "blk", width = 8, height = 8})
		_Sys.Res_SetTexture({name = "img", file = "img.png"})
	end
	local function Materials()
		return _Gfx.MaterialExCreate({name = "left", map_diffuse = "blk", state_block = "sbops"}),
			_Gfx.MaterialExCreate({name = "mid", map_diffuse = "img", state_block = "sbops"}),
			_Gfx.MaterialExCreate({name = "right", map_diffuse = "img", state_block = "sbops"})
	end
	Records()
	_Sys.Res_Load()
	local left, mid, right = Materials()
	SpriteFrame(0xFF00FF00)
	local function Sprite(x, y, m) _Gfx.AddObjSprite(_UD.MatrixCreateEx(x, y, 1, 0, 0, 0, 16, 16, 1), m) end
	Sprite(32, 54, _Gfx.MaterialExCreate({map_diffuse = "stays", state_block = "sbops"}))
	Sprite(54, 32, right)
	Sprite(10, 32, left)
	Sprite(32, 32, mid)
	Shot("first")
	_Sys.Res_Delete()
	_Gfx.MaterialExSet(mid, {map_diffuse = "_null"})
	Shot("gone")
	Records()
	local l, m, r = Materials()
	if l ~= left or m ~= mid or r ~= right then return 2 end
	Shot("registered")
	_Sys.Res_Load()
	l, m, r = Materials()
	if l ~= left or m ~= mid or r ~= right then return 3 end
	Shot("again")
	return 0
end
)";

TEST(RenderFire, ARemadeMaterialDrawsItsOwnRecordsTextureOrNone)
{
	TempDir dir;
	for (const std::string image : {"red img", "blue blue"}) {
		const size_t space = image.find(' ');
		const std::string cmd = "convert -size 8x8 xc:" + image.substr(0, space) + " PNG24:'" + dir.Path() + "/" +
		                        image.substr(space + 1) + ".png'";
		ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
	}
	const std::string log = RunScript(dir, kPrelude + kRemadeMaterialScript, {});
	const std::array<int, 3> black = {0, 0, 0}, red = {255, 0, 0}, white = {255, 255, 255};
	struct
	{
		const char *shot;
		std::array<int, 3> left, mid, right;
	} const cases[] = {
	    {"first", black, red, red},
	    {"gone", white, white, white},
	    {"registered", white, white, white},
	    {"again", black, white, red},
	};
	for (const auto &c : cases) {
		const Image img = fire_test::ReadShot(dir.Path(), c.shot);
		ASSERT_EQ(img.w, 64) << c.shot << "\n" << log;
		const std::string shot = c.shot;
		fire_test::ExpectRgb(img.Rgb(10, 32), c.left, 8, shot + " left");
		fire_test::ExpectRgb(img.Rgb(32, 32), c.mid, 8, shot + " middle");
		fire_test::ExpectRgb(img.Rgb(54, 32), c.right, 8, shot + " right");
		fire_test::ExpectRgb(img.Rgb(32, 10), {0, 0, 255}, 8, shot + " the texture that stays");
		fire_test::ExpectRgb(img.Rgb(32, 60), {0, 255, 0}, 8, shot + " clear");
	}
}

} // namespace
