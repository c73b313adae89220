// The _Sys video entries from a script run by `fire` headless: a clip into a texture, then bad
// slots, unknown decoders, missing textures and wrong arguments.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/firerun.h"
#include "vid_testfiles.h"

namespace {

// A clip played into a texture, then bad slots, unknown decoders, unknown textures and wrong
// arguments.
const char *const kPlayScript = R"(
    local tex = _Sys.Res_SetTexture({name = 'screen', file = 'screen.png'})
    _Sys.Res_Load()
    P('stream', _Sys.TStreamOpen(0, TOW('clip.ogv'), 1))
    local st, w, h, fps = _Sys.VidDecodeOpen(0, 5, 0)
    P('open', st, w, h, fps)
    P('texture', _Sys.VidDecodeSetTexture(tex, 5))
    local due, shown, r = 0, 0, 0
    local t0 = _Sys.GetGlobalTime()
    while r ~= 2 and _Sys.GetGlobalTime() - t0 < 60 do -- a bound only for a stuck player
      _FrameMove_Update(1, 1, 1)
      r = _Sys.VidDecodeFrame(5)
      if r == -1 then due = due + 1; shown = shown + _Sys.VidDecodeFrameShow(5) end
    end
    P('end', r, 'due', due, 'shown', shown)
    -- A decoder without a texture, bad slots, unknown decoders, unknown textures.
    local st6 = _Sys.VidDecodeOpen(0, 6, 1)
    local bad = {_Sys.VidDecodeFrameShow(6), _Sys.TStreamOpen(256, TOW('clip.ogv'), 1),
      _Sys.TStreamOpen(-1, TOW('clip.ogv'), 1), _Sys.TStreamOpen(1, TOW('nope.ogv'), 1),
      (_Sys.VidDecodeOpen(1, 7, 0)), (_Sys.VidDecodeOpen(0, 256, 0)), (_Sys.VidDecodeOpen(-3, 1, 0)),
      _Sys.VidDecodeFrame(9), _Sys.VidDecodeFrame(300), _Sys.VidDecodeFrameShow(9),
      _Sys.VidDecodeFrameShow(-1), _Sys.VidDecodeSetTexture(tex, 9), _Sys.VidDecodeSetTexture(99999, 5),
      _Sys.TStreamClose(-5), _Sys.TStreamClose(1)}
    P('six', st6, 'bad', table.concat(bad, ' '))
    _Sys.VidDecodeStop(5)
    _Sys.VidDecodeClose(5)
    P('closed', _Sys.VidDecodeFrame(5), _Sys.VidDecodeFrameShow(5))
    local n = CallBadly({_Sys.TStreamOpen, _Sys.TStreamClose, _Sys.VidDecodeOpen, _Sys.VidDecodeFrame,
      _Sys.VidDecodeFrameShow, _Sys.VidDecodeSetTexture, _Sys.VidDecodeStop, _Sys.VidDecodeClose},
      {-1, -1, -1, -1}, {6, 6, 6})
    _FrameMove_Update(1, 1, 1)
    P('survived', n)
)";

TEST(VidFire, ScriptPlaysAClipIntoATextureAndSurvivesBadCalls)
{
	fire_test::TempDir dir;
	ASSERT_FALSE(vid_test::PatternClip(dir.Path(), "clip.ogv", 64, 48, 25, 1, 2, 44100).empty());
	ASSERT_EQ(std::system(("convert -size 64x48 xc:black PNG24:'" + dir.Path() + "/screen.png'").c_str()), 0);
	const std::string log = fire_test::RunScript(
	    dir, fire_test::OutScript("vid test", kPlayScript, "_LibraryRegister('Snd')\n"), {}, "log.txt");
	const std::string out = fire_test::ReadFile(dir.Path() + "/out.txt");
	EXPECT_NE(out.find("stream 0\nopen 0 64 48 25\ntexture 1\n"), std::string::npos) << out;
	EXPECT_NE(out.find("end 2 due "), std::string::npos) << out;
	// The end was reached and every due picture was copied; how many were due depends on the
	// machine's speed (a late picture is dropped).
	const size_t at = out.find("due ");
	int due = 0, shown = 0;
	ASSERT_EQ(sscanf(out.c_str() + at, "due %d shown %d", &due, &shown), 2) << out;
	EXPECT_EQ(due, shown);
	EXPECT_GE(due, 1);
	EXPECT_NE(out.find("six 0 bad 0 1 1 1 1 1 1 0 0 0 0 0 0 0 0\n"), std::string::npos) << out;
	EXPECT_NE(out.find("closed 2 1\n"), std::string::npos) << out;
	EXPECT_NE(out.find("survived 8\n"), std::string::npos) << out;
	EXPECT_NE(log.find("nie ma textury wogole\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("can't load texture"), std::string::npos) << log;
}

// Three clips into an RGBA image's texture, a texture made without a file and an A4R4G4B4 one, then
// the first two drawn as sprites side by side.
const char *const kFormatsScript = R"(
  local rgba = _Sys.Res_SetTexture({name = 'rgba', file = 'rgba.png'})
  local blank = _Sys.Res_SetTexture({name = 'blank', width = 128, height = 128})
  local a4 = _Sys.Res_SetTexture({name = 'a4', width = 64, height = 64, format = 'A4R4G4B4'})
  _Sys.Res_SetStateBlock({name = 'sbops', lua_function = 'StageOps'})
  P('load', _Sys.Res_Load(), 'loaded', _Sys.Res_IsLoaded(blank) .. _Sys.Res_IsLoaded(a4))
  local slots = {{5, rgba}, {6, blank}, {7, a4}}
  for i, s in ipairs(slots) do
    _Sys.TStreamOpen(i, TOW('clip.ogv'), 1)
    _Sys.VidDecodeOpen(i, s[1], 0)
    _Sys.VidDecodeSetTexture(s[2], s[1])
  end
  local shown = {}
  for i, s in ipairs(slots) do
    local r, t0 = 0, _Sys.GetGlobalTime()
    while r ~= -1 and r ~= 2 and _Sys.GetGlobalTime() - t0 < 60 do -- a bound only for a stuck player
      _FrameMove_Update(1, 1, 1)
      r = _Sys.VidDecodeFrame(s[1])
    end
    shown[i] = _Sys.VidDecodeFrameShow(s[1]) .. _Sys.VidDecodeFrameShow(s[1])
  end
  P('shown', table.concat(shown, ' '))

  SpriteFrame(0xFF00FF00)
  _Gfx.AddObjSprite(_UD.MatrixCreateEx(16, 32, 1, 0, 0, 0, 32, 64, 1),
    _Gfx.MaterialExCreate({name = 'mrgba', map_diffuse = 'rgba', state_block = 'sbops'}))
  _Gfx.AddObjSprite(_UD.MatrixCreateEx(48, 32, 1, 0, 0, 0, 32, 64, 1),
    _Gfx.MaterialExCreate({name = 'mblank', map_diffuse = 'blank', state_block = 'sbops'}))
  Shot('both')
)";

// Pictures go into an RGBA image's texture (A8R8G8B8) and into a texture made without a file
// (cleared to black, sized by the record); a texture of a format the copy cannot fill gives 0 and
// one log line naming it. Read back from a screenshot of the two textures drawn as sprites.
TEST(VidFire, PicturesFillRgbaAndFilelessTexturesAndRefuseOtherFormats)
{
	fire_test::TempDir dir;
	ASSERT_FALSE(vid_test::ColourClip(dir.Path(), "clip.ogv", 64, 48, 4, "yuv444p", false).empty());
	ASSERT_EQ(std::system(("convert -size 32x32 xc:'rgba(0,0,255,0.5)' PNG32:'" + dir.Path() + "/rgba.png'").c_str()),
	          0);
	const std::string functions =
	    std::string(fire_test::kFrameLua) + "_LibraryRegister('os_lua, Io, UD, Gfx, GfxSb')\n";
	const std::string log =
	    fire_test::RunScript(dir, fire_test::OutScript("vid test", kFormatsScript, functions), {}, "log.txt");
	const std::string out = fire_test::ReadFile(dir.Path() + "/out.txt");
	EXPECT_NE(out.find("load 0 loaded 11\n"), std::string::npos) << out << log;
	EXPECT_NE(out.find("shown 11 11 00\n"), std::string::npos) << out << log;
	EXPECT_EQ(fire_test::Count(log, "VidDecodeFrameShow: texture a4 is A4R4G4B4"), 1) << log;
	EXPECT_EQ(log.find("not created"), std::string::npos) << log;

	const fire_test::Image shot = fire_test::ReadShot(dir.Path(), "both");
	ASSERT_EQ(shot.w, 64);
	// The RGBA texture (32 x 32, drawn larger: only level 0 of its mip chain, the level the copy
	// fills, is read) shows the clip's first picture, red, over the whole of its sprite.
	for (int y : {4, 32, 60})
		EXPECT_EQ(shot.Pixel(16, y) & 0xC0C0C0, 0xC00000) << std::hex << shot.Pixel(16, y) << std::dec << " at y " << y;
	// The 128 x 128 texture: the 64 x 48 picture in one corner, the rest black.
	int red = 0, black = 0;
	for (int y = 0; y < 64; y++)
		for (int x = 32; x < 64; x++) {
			const long p = shot.Pixel(x, y);
			red += (p & 0xC0C0C0) == 0xC00000;
			black += p == 0;
		}
	EXPECT_GT(red, 32 * 64 / 8);
	EXPECT_GT(black, 32 * 64 / 2);
	EXPECT_GT(red + black, 32 * 64 * 9 / 10); // the rest: filtered at the picture's edges
}

TEST(VidFire, SampleGamePlaysItsVideoToTheEnd)
{
	fire_test::TempDir dir;
	fire_test::CopyGame(dir);
	auto r = fire_test::RunFire(dir, {"headless", "linger"}); // the video ends on a busy machine too
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string log = fire_test::ReadFile(dir.Path() + "/fire.log");
	EXPECT_NE(log.find("video: 128 x 96, 25.00 pictures a second\n"), std::string::npos) << log;
	// The end is reached and every picture the player declared due was shown; how many were due
	// (of the 50) depends on how busy the machine is, since a late picture is dropped.
	int shown = 0, due = 0;
	const size_t at = log.find("video: end, ");
	ASSERT_NE(at, std::string::npos) << log;
	ASSERT_EQ(sscanf(log.c_str() + at, "video: end, %d pictures shown of %d due", &shown, &due), 2) << log;
	EXPECT_EQ(shown, due);
	EXPECT_GE(due, 1);
	EXPECT_LE(due, 50);
	EXPECT_EQ(log.find("RenderVisible not found"), std::string::npos) << log;
}

} // namespace
