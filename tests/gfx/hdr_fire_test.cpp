// hdr_fire_test.cpp: HDR frames drawn by scripts run by the real `fire` headless with the sample
// game's pixel-shader files, saved with _Gfx.SaveScreenShot: a uniform scene drawn into the HDR
// target comes out with the exposure and luminance of the final pass, a white one with bloom;
// without HDR apply, at quality 1, without the luminance shaders or without the final pass the
// frame is drawn as the scene is; shaders from an archive; a resolution change rebuilds it all; a
// final pass whose samplers and constant are bound to registers on its parameters.
#include "common/firerun.h"
#include "common/mf_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using fire_test::ReadFile;
using fire_test::RunScript;
using fire_test::TempDir;

namespace {

// The red, green and blue of the centre pixel of the screenshot in shots/<name> (-1 when none).
std::vector<int> Centre(const TempDir &dir, const std::string &name)
{
	const fire_test::Image shot = fire_test::FirstBmp(dir.Path() + "/shots/" + name);
	const long rgb = shot.Pixel(shot.w / 2, shot.h / 2);
	if (rgb < 0)
		return {-1, -1, -1};
	return {(int)(rgb >> 16 & 255), (int)(rgb >> 8 & 255), (int)(rgb & 255)};
}

std::string GameFile(const std::string &name)
{
	return ReadFile(std::string(FIRE_SOURCE_DIR) + "/game/" + name);
}

// Shot(name, colour) draws one frame of a full clear of `colour`, into the HDR target when
// `hdr` is 1, composed by the HDR frame item, and saves it in shots/<name>/.
const std::string kPrelude = R"(
_LibraryRegister("string_lua, table_lua, math_lua, os_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb")

function Shot(name, colour, hdr)
	_Gfx.LayerSetActive("begin")
	_Gfx.LayerClear()
	_Gfx.AddSceneBegin(hdr)
	_Gfx.AddClearScreen(1, colour, 0, 1.0, 0, 0)
	_Gfx.LayerSetActive("end")
	_Gfx.LayerClear()
	_Gfx.AddSceneEnd(hdr)
	_Gfx.AddSceneHdrToSurf()
	_FrameMove_Update(0, 0, 1)
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/" .. name)
	_Gfx.SaveScreenShot(TOW("shots/" .. name .. "/"))
end

function OpenDevice(quality, w, h)
	_App.ConsoleInit("t", TOW("fire.log"), 0, 0, 0, 0, 2)
	if MOUNT then DBGI("mount " .. _Io.FileSearchAddMultiFile(MOUNT) .. "\n") end
	_Gfx.SetGfxDetail({quality = quality})
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("hdr test", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, w or 64, h or 64) ~= 1 then return false end
	_App.DXUTMainLoopStart()
	_Gfx.LayerInsert({{name = "begin"}, {name = "end"}})
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert({{name = "begin"}, {name = "end"}})
	_Gfx.TargetAdd({order = "main", type = "normal"})
	_Gfx.TargetAdd({type = "present"})
	return true
end
)";

std::vector<std::pair<std::string, std::string>> ShaderFiles()
{
	return {{"FinalPass.psh", GameFile("FinalPass.psh")},
	        {"PostProcessing.psh", GameFile("PostProcessing.psh")},
	        {"Luminance.psh", GameFile("Luminance.psh")}};
}

void ExpectGrey(const std::vector<int> &got, int want, int tol, const char *what)
{
	for (int c = 0; c < 3; c++)
		EXPECT_NEAR(got[c], want, tol) << what << " channel " << c;
}

// Exposure e over a uniform grey g (0..1) with the luminance g: g e / (g + 0.001), then x / (1 + x).
int Composed(double g, double exposure)
{
	const double lp = g * exposure / (g + 0.001);
	return (int)(lp / (1 + lp) * 255 + 0.5);
}

} // namespace

TEST(HdrFire, UniformSceneFollowsExposureAndApply)
{
	TempDir dir;
	const std::string log = RunScript(dir, kPrelude + R"(
function main()
	if not OpenDevice(2) then return 1 end
	_Gfx.GetMaxGfxDetail()
	DBGI("caps " .. uc_gfx_caps.hdr_support .. " " .. uc_gfx_caps.hdr_cubemap .. "\n")
	Shot("off", 0xFF404040, 1)
	_Gfx.HdrApply(1)
	Shot("grey", 0xFF404040, 1)
	_Gfx.HdrParam({exposure = 2.0})
	Shot("exposure", 0xFF404040, 1)
	_Gfx.HdrParam({exposure = 1.1})
	Shot("white", 0xFFFFFFFF, 1)
	_Gfx.HdrParam({hdr_stddev = 0})
	Shot("nobloom", 0xFFFFFFFF, 1)
	return 0
end
)",
	                                  ShaderFiles());
	EXPECT_NE(log.find("caps 1 1"), std::string::npos) << log;
	EXPECT_NE(log.find("Create HDR"), std::string::npos) << log;
	EXPECT_NE(log.find("HDRScene::CreateResources() - Texture Created 64x64"), std::string::npos) << log;
	ExpectGrey(Centre(dir, "off"), 64, 0, "apply 0");
	ExpectGrey(Centre(dir, "grey"), 133, 1, "apply 1");
	EXPECT_EQ(Composed(64 / 255.0, 1.1), 133);
	ExpectGrey(Centre(dir, "exposure"), Composed(64 / 255.0, 2.0), 1, "exposure 2");
	// White: 1 - 0.8 passes the bright pass and is blurred twice by weights summing to 1.347.
	const double bloom = 0.2 * 1.3473 * 1.3473;
	const int white = (int)((1.1 / 1.001 / (1 + 1.1 / 1.001) + bloom) * 255 + 0.5);
	ExpectGrey(Centre(dir, "white"), white, 3, "white with bloom");
	ExpectGrey(Centre(dir, "nobloom"), Composed(1.0, 1.1), 1, "bloom deviation 0");
	EXPECT_EQ(log.find("nan"), std::string::npos);
}

TEST(HdrFire, BlendingLeftOnByTheLayersDoesNotReachTheMeasurement)
{
	// A layer's states (additive blending set before every frame) stay the layers' own: the
	// luminance of a flat grey scene is measured afresh each frame, so the picture stays put.
	TempDir dir;
	RunScript(dir, kPrelude + R"(
function main()
	if not OpenDevice(2) then return 1 end
	_Gfx.HdrApply(1)
	for frame = 1, 10 do
		_GfxSb.SetRenderState(27, 1) -- alpha blending on
		_GfxSb.SetRenderState(19, 2) -- source: one
		_GfxSb.SetRenderState(20, 2) -- destination: one
		Shot("frame" .. frame, 0xFF404040, 1)
	end
	return 0
end
)",
	          ShaderFiles());
	for (const char *frame : {"frame1", "frame2", "frame10"})
		ExpectGrey(Centre(dir, frame), 133, 1, frame);
}

TEST(HdrFire, DrawsPlainlyWithoutTheResources)
{
	// Quality 1: no HDR resources; no luminance shaders: the creation fails; no final pass: the
	// composition shows the scene as it is.
	TempDir q1, noLum, noFinal;
	const std::string script = R"(
function main()
	if not OpenDevice(QUALITY) then return 1 end
	_Gfx.HdrApply(1)
	Shot("grey", 0xFF404040, 1)
	return 0
end
)";
	auto files = ShaderFiles();
	std::string log = RunScript(q1, kPrelude + "QUALITY = 1\n" + script, files);
	EXPECT_EQ(log.find("Create HDR"), std::string::npos) << log;
	ExpectGrey(Centre(q1, "grey"), 64, 0, "quality 1");

	log = RunScript(noLum, kPrelude + "QUALITY = 2\n" + script, {files[0], files[1]});
	EXPECT_NE(log.find("Luminance::CreateResources() - Compiling of 'LuminanceDisplay' from 'Luminance.psh' "
	                   "failed!"),
	          std::string::npos)
	    << log;
	ExpectGrey(Centre(noLum, "grey"), 64, 0, "failed creation");

	log = RunScript(noFinal, kPrelude + "QUALITY = 2\n" + script, {files[1], files[2]});
	EXPECT_NE(log.find("Texture Created 64x64"), std::string::npos) << log;
	ExpectGrey(Centre(noFinal, "grey"), 64, 1, "no final pass");
}

TEST(HdrFire, ShadersFromAnArchiveAndAResolutionChange)
{
	TempDir dir;
	fire_test::MfWriter mf;
	for (const auto &f : ShaderFiles())
		mf.Add(fire_test::U16(f.first), f.second);
	ASSERT_TRUE(mf.Save(dir.Path() + "/shaders.mf"));
	const std::string log = RunScript(dir, kPrelude + R"(
MOUNT = "shaders.mf"
function main()
	if not OpenDevice(2) then return 1 end
	_Gfx.HdrApply(1)
	Shot("before", 0xFF404040, 1)
	_Sys.WindowFullScreenRestore(1, 0, 0, 96, 80)
	_Gfx.HdrApply(0)
	Shot("plainafter", 0xFF404040, 1)
	_Gfx.HdrApply(1)
	Shot("after", 0xFF404040, 1)
	return 0
end
)",
	                                  {});
	EXPECT_NE(log.find("Texture Created 64x64"), std::string::npos) << log;
	EXPECT_NE(log.find("Texture Created 96x80"), std::string::npos) << log;
	ExpectGrey(Centre(dir, "before"), 133, 1, "archive shaders");
	ExpectGrey(Centre(dir, "plainafter"), 64, 0, "after the reset without HDR");
	ExpectGrey(Centre(dir, "after"), 133, 1, "after the reset");
	EXPECT_EQ(log.find("eRR"), std::string::npos) << log;
}

TEST(HdrFire, FinalPassWithRegistersOnItsParameters)
{
	// Samplers bound to registers on the entry's parameters, declared out of register order (one
	// after a semantic), its exposure a parameter too, and a flat table in the body: the engine puts
	// the scene, luminance and bloom on stages 0, 1 and 2, so the frame is the stock one only when
	// each sampler reads its own register.
	TempDir dir;
	auto files = ShaderFiles();
	files[0].second = R"(
float4 main(float2 t : TEXCOORD0,
            uniform sampler2D bloom : register(s2),
            uniform sampler2D luminance : LUMINANCE : register(s1),
            uniform sampler2D original_scene : register(s0),
            uniform float fExposure : register(c3)) : COLOR0
{
	float2 taps[4] = { 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 };
	float l = 0.0f;
	for (int i = 0; i < 4; i++)
		l += 0.25f * tex2D(luminance, taps[i]).r;
	float3 Lp = tex2D(original_scene, t).rgb * fExposure / (l + 0.001f);
	return float4(Lp / (1.0f + Lp) + tex2D(bloom, t).rgb, 1.0f);
}
)";
	const std::string log = RunScript(dir, kPrelude + R"(
function main()
	if not OpenDevice(2) then return 1 end
	_Gfx.HdrApply(1)
	_Gfx.HdrParam({exposure = 2.0})
	Shot("exposure", 0xFF404040, 1)
	return 0
end
)",
	                                  files);
	EXPECT_NE(log.find("Texture Created 64x64"), std::string::npos) << log;
	EXPECT_EQ(log.find("cannot follow"), std::string::npos) << log;
	ExpectGrey(Centre(dir, "exposure"), Composed(64 / 255.0, 2.0), 1, "register-bound exposure 2");
}
