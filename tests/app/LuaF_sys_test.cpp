// LuaF_sys_test.cpp: the _Sys library on a plain lua_State: the parameter tables of the
// resource entries (texture colour keys and UV frames, scene flags, sound flag words), lookups,
// MD5 vectors, zip archives made by Info-ZIP's zip and by Python (traversal names refused), the
// in-memory zip self-test, the shell request through its seam and a real opener, the sound
// start settings, and calls with missing or wrong arguments, which must never raise.
#include "app/LuaF_sys.h"
#include "app/app_main.h"
#include "app/app_shell.h"
#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "gfx/g_texturRES.h"
#include "gfx/res_mngr.h"
#include "lua/LUA_libs.h"
#include "settings/sys_hdwset.h"
#include "sys/s_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace fire_test;

namespace {

std::vector<std::string> s_opened;

bool RecordOpen(const char *request)
{
	s_opened.push_back(request);
	return true;
}

class LuaSysTest : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		Run("function W(s) local t = {} for i = 1, #s do t[#t + 1] = s:sub(i, i) .. '\\0' end "
		    "return table.concat(t) end");
		g_resGroup = 0;
		g_resGroupBound = -1;
		base = g_resIdCounter; // ids keep growing over the process
	}
	// The id the n-th add of this test gets.
	std::string Id(int n) const { return std::to_string(base + n); }
	void TearDown() override
	{
		g_resManager.Destroy();
		g_resGroup = 0;
		g_resGroupBound = -1;
		APP_SetShellRunner(nullptr);
		APP_SetShellRequest(nullptr);
	}
	std::string Run(const std::string &chunk) { return lua.Run(chunk); }
	// Sets the global `name` to the UTF-16 bytes of `text`.
	void SetWide(const char *name, const std::u16string &text)
	{
		lua_pushlstring(lua.L, (const char *)text.data(), text.size() * 2);
		lua_setglobal(lua.L, name);
	}
	LuaHarness lua{{"Sys", "Io"}};
	lua_State *L = lua.L;
	uint32_t base = 0;
};

TEST_F(LuaSysTest, TextureTables)
{
	EXPECT_EQ(Id(1), Run("return _Sys.Res_SetTexture({name = 'red', file = 'r.png', color_key = {1, 0, 0, 1},"
	                     " Mip_Maps = 3, texture_type = 'my bumpmap', bumpines = 2.5, width = 32,"
	                     " uv_whxy = {{{0.5, 0.5, 0, 0}, {0.5, 0.5, 0.5, 0}}, {{1, 1, 0, 0}}},"
	                     " uv_xy = {{{0.25, 0.25, 0.75, 1}}}})"));
	const CResTexture *t = g_texManager.FindRawByName("red");
	ASSERT_NE(nullptr, t);
	EXPECT_EQ(0xFFFF0000u, t->params.colorKey);
	EXPECT_EQ(3u, t->params.mipLevels);
	EXPECT_EQ((uint32_t)G_TEX_BUMPMAP, t->params.type);
	EXPECT_FLOAT_EQ(2.5f, t->params.bumpiness);
	EXPECT_FLOAT_EQ(32.0f, t->params.width);
	ASSERT_NE(nullptr, t->texture);
	ASSERT_EQ(3, t->texture->FrameListCount());
	int frames = 0;
	for (int i = 0; i < 3; i++)
		frames += t->texture->FrameCount(i);
	EXPECT_EQ(4, frames);
	// Colour keys: unsigned arithmetic, channels clamped to their byte.
	EXPECT_EQ(Id(2), Run("return _Sys.Res_SetTexture({name = 'k', color_key = {0.5, 1, 0.25, 0.5}})"));
	EXPECT_EQ(0x7F7FFF3Fu, g_texManager.FindRawByName("k")->params.colorKey);
	// Defaults: bumpiness 1, mip levels -1, diffuse, no fake.
	const CResTexture *k = g_texManager.FindRawByName("k");
	EXPECT_FLOAT_EQ(1.0f, k->params.bumpiness);
	EXPECT_EQ(0xFFFFFFFFu, k->params.mipLevels);
	EXPECT_FALSE(k->fake);
	// A duplicate (any case) is refused and its frames go with it (a leak check sees them
	// otherwise); the id counter does not move.
	EXPECT_EQ("0", Run("return _Sys.Res_SetTexture({name = 'RED', uv_whxy = {{{1, 1, 0, 0}}}})"));
	EXPECT_EQ(Id(3), Run("return _Sys.Res_SetMesh('m', 'f', 1)"));
	// A path longer than 259 units is refused.
	EXPECT_EQ("0", Run("return _Sys.Res_SetTexture({name = 'long', file = string.rep('x', 300)})"));
	EXPECT_EQ("0", Run("return _Sys.Res_SetMesh('long', string.rep('x', 300), 1)"));
	// Image data in memory is copied into the record; a size beyond a loaded block is refused.
	TempDir dir;
	SetWide("IMG", WinPath(dir.Write("img.bin", std::string(40, 'x'))));
	Run("SIZE, PTR = _Io.FileLoadRawW(IMG)");
	EXPECT_EQ("0", Run("return _Sys.Res_SetTexture({name = 'm1', memory_ptr = PTR, memory_size = 41})"));
	EXPECT_EQ(Id(4), Run("return _Sys.Res_SetTexture({name = 'm1', memory_ptr = PTR, memory_size = 40})"));
	Run("_Io.FileClose(PTR)");
	EXPECT_EQ(40u, g_texManager.FindRawByName("m1")->imageSize);
	// A fake and its target name.
	EXPECT_EQ(Id(5), Run("return _Sys.Res_SetTexture({name = 'f', fake = 1, fake_name = 'red'})"));
	EXPECT_TRUE(g_texManager.FindRawByName("f")->fake);
	EXPECT_STREQ("red", g_texManager.FindRawByName("f")->targetName.Str());
}

TEST_F(LuaSysTest, SceneSoundAndOtherTables)
{
	Run("_Sys.Res_SetScene({name = 's1', file = 'a.bmf'})"
	    "_Sys.Res_SetScene({name = 's2', file = 'a.bmf', no_shadow = 1, no_bbox = 1})"
	    "_Sys.Res_SetScene({name = 's3', file = 'a.bmf', NO_HIDET = 1, no_optimize = 0})");
	EXPECT_EQ(0xFu, g_resManager.GetByName("s1", false)->flags);
	EXPECT_EQ(0x5u, g_resManager.GetByName("s2", false)->flags);
	EXPECT_EQ(0xEu, g_resManager.GetByName("s3", false)->flags);

	Run("_Sys.Res_SetSound('a', 'a.wav', 'use3d cpan stream virt_full virt_no', 100, 2, 20)"
	    "_Sys.Res_SetSound2d('b', 'b.ogg', 4) _Sys.Res_SetSound3d('c', 'c.wav', 2, 3, 30)");
	const CRes *a = g_resManager.GetByName("a", false), *b = g_resManager.GetByName("b", false),
	           *c = g_resManager.GetByName("c", false);
	ASSERT_TRUE(a && b && c);
	EXPECT_EQ(32u, a->sound.buffers);
	EXPECT_EQ(0x50u, a->sound.flags);
	EXPECT_TRUE(a->sound.use3d && a->sound.stream && !a->sound.music);
	EXPECT_EQ(3u, a->sound.algorithm); // later words win
	EXPECT_EQ(0xE0u, b->sound.flags);
	EXPECT_FLOAT_EQ(10.0f, b->sound.maxDistance);
	EXPECT_EQ(0xB8u, c->sound.flags);
	EXPECT_FLOAT_EQ(30.0f, c->sound.maxDistance);
	// Sounds do not load while the effects volume is off (no message, not loaded).
	g_hdwSet.fx = 0;
	Run("_Sys.Res_Load()");
	EXPECT_FALSE(a->loaded);
	g_hdwSet.fx = 1;

	EXPECT_EQ(Id(7), Run("return _Sys.Res_SetMesh({name = 'm', file = 'm.x', time = 1.5})"));
	EXPECT_EQ("0", Run("return _Sys.Res_SetEffect({name = 'e'})"));
	EXPECT_EQ(Id(8), Run("return _Sys.Res_SetEffect({name = 'e', file = 'e.fx', param = 1})"));
	Run("_Sys.Res_SetId(1)");
	EXPECT_EQ(Id(9), Run("return _Sys.Res_SetEffect({name = 'e2', file = 'e.fx'})"));
	Run("_Sys.Res_SetAlternateEffect('e', 'e2')");
	CRes *e = g_resManager.GetByName("e", false), *e2 = g_resManager.GetByName("e2", false);
	EXPECT_EQ(&e2->effect, e->effect.GetAlternate());
	EXPECT_EQ(&e2->effect, g_resManager.GetObj("e2", RES_EFFECT, false));
	EXPECT_EQ(nullptr, g_resManager.GetObj("e2", RES_SCENE, false)); // another kind: logged, null
	EXPECT_EQ(nullptr, g_resManager.GetObj("m", 0, false));          // meshes have no object
	// Removing the alternate clears the pointer to it.
	Run("_Sys.Res_Delete()");
	EXPECT_EQ(nullptr, e->effect.GetAlternate());
	Run("_Sys.Res_SetId(0) _Sys.Res_Delete()");
	EXPECT_EQ("0|0", Run("return _Sys.Res_GetId('e')"));

	EXPECT_EQ("-1", Run("return _Sys.Res_SetSceneGroup('g', 'nosuchscene', 'x', 0)"));
	EXPECT_EQ("4294967295", Run("return _Sys.Res_AddSceneGroup('g', 'x')"));
	EXPECT_EQ("0|0", Run("return _Sys.Res_GetId('g')"));
	EXPECT_EQ("", Run("return _Sys.Res_GetFirstGroupFromScene('s1')"));
	EXPECT_EQ("SYS_CResource::DbgFullInfo() 0\n", Run("return _Sys.Res_StatsStr()"));
	// The statistics text has no length limit.
	Run("_Sys.Res_SetMesh(string.rep('n', 3000), 'f', 1)");
	EXPECT_EQ("true", Run("return _Sys.Res_StatsStr():find(string.rep('n', 3000) .. ']', 1, true) ~= nil"));
}

TEST_F(LuaSysTest, FontAndEffectLoadFailures)
{
	// A font whose scene is not registered fails and makes the load report 1.
	Run("_Sys.Res_SetFont('f', 'nosuchscene', 10, 1, 'abc')");
	EXPECT_EQ("1", Run("return _Sys.Res_Load()"));
	EXPECT_NE(std::string::npos, lua.Log().find("eRR:Resorce FONT SCENE NOTFOUND [nosuchscene]"))
	    << lua.Log();
	EXPECT_EQ("0", Run("return _Sys.Res_IsLoaded(" + Id(1) + ")"));
	// Effects load only above quality 1; a failing one lowers the quality to 1, silently keeping
	// every later effect unloaded.
	const int quality = g_gfxDetail[GFXDETAIL_QUALITY];
	g_gfxDetail[GFXDETAIL_QUALITY] = 1;
	Run("_Sys.Res_SetEffect({name = 'e', file = 'missing.fx'})");
	Run("_Sys.Res_Load()");
	EXPECT_EQ(1, g_gfxDetail[GFXDETAIL_QUALITY]);
	g_gfxDetail[GFXDETAIL_QUALITY] = 3;
	Run("_Sys.Res_Load()");
	EXPECT_NE(std::string::npos, lua.Log().find("eRRoR::Loading effect file")) << lua.Log();
	EXPECT_EQ(1, g_gfxDetail[GFXDETAIL_QUALITY]);
	EXPECT_EQ("0", Run("return _Sys.Res_IsLoaded(" + Id(2) + ")"));
	g_gfxDetail[GFXDETAIL_QUALITY] = quality;
}

TEST(SysInterp, SamplingRules)
{
	float keys[11];
	for (int i = 0; i < 11; i++)
		keys[i] = (float)(i * 10);
	const float vec[6] = {1, 2, 3, 5, 7, 9};
	struct
	{
		const float *keys;
		int count, stride, c;
		double t;
		bool loop;
		float want;
	} cases[] = {
	    {keys, 11, 1, 0, 0.99, false, 90},                                      // no blending: key 9
	    {keys, 11, 1, 0, 7.0, false, 100},                                      // t above 1: the last key
	    {keys, 11, 1, 0, -3.0, false, 0},                                       // t below 0: the first key
	    {keys, 11, 1, 0, 1.25, true, 25},                                       // looped: phase 0.25 blended
	    {keys, 11, 1, 0, -0.25, true, 75},                                      // negative phases wrap
	    {keys, 11, 1, 0, 0.999, true, 99.9f}, {keys, 1, 1, 0, 0.7, true, 0},    // one key: that key
	    {keys + 3, 1, 1, 0, 0.7, false, 30},  {nullptr, 0, 1, 0, 0.5, true, 0}, // empty: 0
	    {vec, 2, 3, 1, 0.5, true, 4.5f}, // 3-vectors blend per component
	    {vec, 2, 3, 2, 1.0, false, 9},
	};
	for (const auto &c : cases)
		EXPECT_NEAR(c.want, SYS_InterpSample(c.keys, c.count, c.stride, c.c, c.t, c.loop), 1e-3)
		    << c.count << " keys at " << c.t << (c.loop ? " looped" : "");
}

TEST_F(LuaSysTest, Md5Vectors)
{
	struct
	{
		const char *text, *digest;
	} cases[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
	             {"a", "0cc175b9c0f1b6a831c399e269772661"},
	             {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
	             {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
	              "57edf4a22be3c955ac49da2e2107b67a"}};
	for (const auto &c : cases)
		EXPECT_EQ(c.digest, Run(std::string("return _Sys.CryptStr('") + c.text + "')"));
	EXPECT_EQ("93b885adfe0da089cdf634904fd59f71", Run("return _Sys.CryptStr('\\0')"));
}

TEST_F(LuaSysTest, UnzipFixturesAndTraversal)
{
	TempDir dir;
	dir.Write("src/top.txt", "top");
	dir.Write("src/sub/deep.bin", std::string("\0\1\2", 3));
	ASSERT_EQ(0, system(("cd '" + dir.Path() + "/src' && zip -qr ../good.zip top.txt sub").c_str()));
	// Info-ZIP keeps a leading "../" in the stored name.
	ASSERT_EQ(0, system(("cd '" + dir.Path() + "/src/sub' && zip -q ../../up.zip ../top.txt").c_str()));
	ASSERT_EQ(0, system(("cd '" + dir.Path() +
	                     "' && python3 -c \"import zipfile\n"
	                     "z = zipfile.ZipFile('bad.zip', 'w')\n"
	                     "z.writestr('ok.txt', 'fine')\n"
	                     "z.writestr('../escape.txt', 'no')\n"
	                     "z.writestr('/abs.txt', 'no')\n"
	                     "z.writestr('C:/drive.txt', 'no')\n"
	                     "z.writestr('a/../../up.txt', 'no')\n"
	                     "z.close()\"")
	                        .c_str()));
	const std::u16string out = WinPath(dir.Path() + "/out");
	const std::u16string out2 = WinPath(dir.Path() + "/out2");
	SetWide("OUT", out);
	SetWide("OUT2", out2);
	SetWide("GOOD", WinPath(dir.Path() + "/good.zip"));
	SetWide("BAD", WinPath(dir.Path() + "/bad.zip"));
	system(("mkdir -p '" + dir.Path() + "/out' '" + dir.Path() + "/out2'").c_str());

	EXPECT_EQ("0", Run("return _Sys.UnZipFile(GOOD, OUT)"));
	EXPECT_EQ("top", ReadFile(dir.Path() + "/out/top.txt"));
	EXPECT_EQ(std::string("\0\1\2", 3), ReadFile(dir.Path() + "/out/sub/deep.bin"));
	// Four hostile names: each skipped and counted; the good item is still written.
	EXPECT_EQ(std::to_string(4 * -102), Run("return _Sys.UnZipFile(BAD, OUT2)"));
	EXPECT_NE(std::string::npos, lua.Log().find("unzip: item skipped [../escape.txt]")) << lua.Log();
	EXPECT_EQ("fine", ReadFile(dir.Path() + "/out2/ok.txt"));
	EXPECT_EQ("", ReadFile(dir.Path() + "/escape.txt"));
	EXPECT_EQ("", ReadFile(dir.Path() + "/up.txt"));
	EXPECT_EQ("", ReadFile("/abs.txt"));
	SetWide("UP", WinPath(dir.Path() + "/up.zip"));
	EXPECT_EQ("-102", Run("return _Sys.UnZipFile(UP, OUT2)"));
	EXPECT_EQ("", ReadFile(dir.Path() + "/top.txt"));

	// From memory: the same archive loaded by _Io; never read past the loaded block.
	const std::string bytes = ReadFile(dir.Path() + "/good.zip");
	Run("MEMSIZE, MEM = _Io.FileLoadRawW(GOOD)");
	lua.SetPtr("FOREIGN", bytes.data());
	system(("rm -rf '" + dir.Path() + "/out'; mkdir '" + dir.Path() + "/out'").c_str());
	EXPECT_EQ("0", Run("return _Sys.UnZipMem(MEM, MEMSIZE, OUT)"));
	EXPECT_EQ("top", ReadFile(dir.Path() + "/out/top.txt"));
	EXPECT_NE("0", Run("return _Sys.UnZipMem(MEM, 10, OUT)")); // cut short
	EXPECT_EQ("-1", Run("return _Sys.UnZipMem(MEM, MEMSIZE + 1, OUT)"));
	// A pointer no library handed to scripts is refused, whatever it points to.
	EXPECT_EQ("-1", Run("return _Sys.UnZipMem(FOREIGN, " + std::to_string(bytes.size()) + ", OUT)"));
	EXPECT_NE(std::string::npos, lua.Log().find("UnZipMem: not a loaded block")) << lua.Log();
	Run("_Io.FileClose(MEM)");
	EXPECT_EQ("1", Run("return _Sys.ZipMem()"));
}

TEST_F(LuaSysTest, ShellRequestThroughTheSeamAndARealOpener)
{
	APP_SetShellRunner(RecordOpen);
	s_opened.clear();
	EXPECT_EQ("0", Run("return _Sys.ShellExecute(W('http://example.org/a b'))"));
	EXPECT_TRUE(s_opened.empty()); // deferred to the exit
	APP_RunShellRequest();
	EXPECT_EQ(std::vector<std::string>{"http://example.org/a b"}, s_opened);
	EXPECT_EQ("0", Run("return _Sys.ShellExecuteNow(W('file.txt'))"));
	EXPECT_NE(std::string::npos, lua.Log().find("webstart [[file.txt]]")) << lua.Log();
	EXPECT_NE(std::string::npos, lua.Log().find("se:OK")) << lua.Log();
	EXPECT_EQ("file.txt", s_opened.back());
	EXPECT_EQ(0, g_shellRequest[0]);    // cleared after running
	Run("_Sys.ShellExecute(W('abc'))"); // under four units: nothing runs
	APP_RunShellRequest();
	EXPECT_EQ(2u, s_opened.size());
	Run("_Sys.ShellExecute(W(string.rep('y', 400)))");
	EXPECT_EQ(259u, SYS_StrLenW(g_shellRequest));

	// The real opener: a program of ours standing in for xdg-open writes its argument.
	APP_SetShellRunner(nullptr);
	TempDir dir;
	const std::string opener =
	    dir.Write("opener.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n");
	system(("chmod +x '" + opener + "'").c_str());
	setenv("FIRE_SHELL_OPEN", opener.c_str(), 1);
	Run("_Sys.ShellExecuteNow(W('http://x/?q=1'))");
	for (int i = 0; i < 200 && ReadFile(dir.Path() + "/opened").empty(); i++)
		usleep(10000);
	EXPECT_EQ("http://x/?q=1", ReadFile(dir.Path() + "/opened"));
	setenv("FIRE_SHELL_OPEN", (dir.Path() + "/missing-program").c_str(), 1);
	APP_SetShellRequest(u"http://y");
	LogSink sink;
	APP_RunShellRequest(); // the opener cannot start: logged, nothing else happens
	EXPECT_TRUE(sink.Has("eRR:se:ERR")) << sink.Text();
	unsetenv("FIRE_SHELL_OPEN");
}

TEST_F(LuaSysTest, CursorSettingAndParticleSizes)
{
	Run("_Sys.ShowCursor(0)");
	EXPECT_EQ(0, g_bShowCursor);
	Run("_Sys.ShowCursor(5)");
	EXPECT_EQ(1, g_bShowCursor);
	Run("_Sys.SetInitParticleSize(12, 345)");
	EXPECT_EQ(12, g_sysParticleInit[0]);
	EXPECT_EQ(345, g_sysParticleInit[1]);
	g_sysParticleInit[0] = 45;
	g_sysParticleInit[1] = 1000;
}

TEST_F(LuaSysTest, SoundStartSettings)
{
	Run("_Sys.SetSndInit({FX_VOL = 33, fx = 0, music_vol = 44, music = 1, device = 2.9, dev0 = 'x', other = "
	    "5})");
	EXPECT_FLOAT_EQ(33.0f, g_hdwSet.fxVol);
	EXPECT_FLOAT_EQ(0.0f, g_hdwSet.fx);
	EXPECT_EQ(2u, g_hdwSet.soundDevice);
	Run("_Sys.GetSndInit()");
	EXPECT_EQ("33|0|44|1|2",
	          Run("local t = uc_snd_init return t.fx_vol, t.fx, t.music_vol, t.music, t.device"));
	Run("_Sys.CreateSndDevice({fx = 1})");
	EXPECT_FLOAT_EQ(1.0f, g_hdwSet.fx);
	g_hdwSet.SetDefaults();
}

TEST_F(LuaSysTest, MissingAndWrongArgumentsNeverRaise)
{
	ExpectNoRaise(
	    lua, {
	             {"return _Sys.Res_SetTexture()", "0"},
	             {"return _Sys.Res_SetTexture('x')", "0"},
	             {"return _Sys.Res_SetTexture({name = {}, file = 5, color_key = 'red', uv_whxy = 3})", "0"},
	             {"return _Sys.Res_SetTexture({name = 't', uv_xy = {1, {2}, {{'a'}}}, color_key = {}}) > 0",
	              "true"},
	             {"return _Sys.Res_SetSound()", "0"},
	             {"return _Sys.Res_SetSound2d({}, {})", "0"},
	             {"return _Sys.Res_SetFont()", "0"},
	             {"return _Sys.Res_SetMesh()", "0"},
	             {"return _Sys.Res_SetScene(5)", "0"},
	             {"return _Sys.Res_SetStateBlock()", "0"},
	             {"return _Sys.Res_SetEffect({file = {}})", "0"},
	             {"return _Sys.Res_GetId()", "0|0"},
	             {"return _Sys.Res_IsLoaded('x')", "0"},
	             {"return _Sys.Res_GetMeshFromScene()", ""},
	             {"return _Sys.Res_SetId()", ""},
	             {"return _Sys.Res_Load()", "0"},
	             {"return _Sys.InterpGet()", "0"},
	             {"return _Sys.InterpGetLoop3(nil, 0.5)", "0|0|0"},
	             {"return _Sys.InterpFind('none')", "nil"},
	             {"return _Sys.InterpLoad()", ""},
	             {"return _Sys.InterpLoad({type = 'color'})", ""},
	             {"return _Sys.TStreamOpen(-1, 5)", "1"},
	             {"return _Sys.TStreamClose(300)", "0"},
	             {"return _Sys.VidDecodeOpen(1, 999)", "1|0|0|0"},
	             {"return _Sys.VidDecodeFrame()", "0"},
	             {"return _Sys.VidDecodeFrameShow(-5)", "0"},
	             {"return _Sys.VidDecodeSetTexture(12345, 0)", "0"},
	             {"return _Sys.UnZipMem()", "-1"},
	             {"return _Sys.UnZipMem(nil, 5, 'x')", "-1"},
	             {"return _Sys.UnZipFile()", "-1"},
	             {"return _Sys.UnZipFile(W('nothere.zip'), W('x'))", "-1"},
	             {"return _Sys.CryptStr({})", "d41d8cd98f00b204e9800998ecf8427e"},
	             {"return _Sys.ShellExecute({})", "0"},
	             {"return _Sys.WindowMaxiRestore(5)", ""},
	             {"return _Sys.WindowFullScreenRestore(7, 1, 2, 3, 'last')", "last"},
	             {"return _Sys.WindowFullScreenRestore()", ""},
	             {"return _Sys.SetSndInit(5)", ""},
	             {"return _Sys.SetInitParticleSize('a')", ""},
	             {"return select('#', _Sys.MemInfoStatus())", "2"},
	             {"return _Sys.GetDesktopSize() ~= nil", "true"},
	             {"return #_Sys.GetCurrentTimeString()", "15"},
	             {"return #_Sys.GetCommandLine() % 2", "0"},
	             {"return _Sys.ShowOpenDialog()", "1|"},
	         });
}

} // namespace
