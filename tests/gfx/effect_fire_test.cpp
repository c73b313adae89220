// effect_fire_test.cpp: effect resources through the real `fire`, headless: they load at
// graphics quality 2 and stay unloaded at 1; a broken effect file logs its lines and lowers the
// quality. The quality comes from a "hdw4.set" written here field by field.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using fire_test::ReadFile;
using fire_test::TempDir;

namespace {

// A hardware-settings record whose detail value 0 (the quality) is `quality`.
std::string HdwSet(int32_t quality)
{
	std::string b(188, '\0');
	const uint32_t guard = 0xBABABEBE;
	for (size_t at : {0u, 168u, 172u, 176u, 180u, 184u})
		memcpy(&b[at], &guard, 4);
	memcpy(&b[108], &quality, 4);
	return b;
}

std::string RunWithQuality(int quality, const std::string &effects)
{
	TempDir dir;
	dir.Write("fxtest/hdw4.set", HdwSet(quality));
	dir.Write("good.fx", ReadFile(std::string(FIRE_TEST_DATA) + "/fx/auto.fx"));
	dir.Write("bad.fx", "float4 PS() : COLOR0 { return g_Missing; }\n"
	                    "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n");
	dir.Write("_fire.lua",
	          "_LibraryRegister('string_lua, table_lua, math_lua, io_lua, Single, App, Sys, Io')\n"
	          "_App.ConsoleInit('t', TOW('log.txt'), 0, 0, 0, 0, 2)\n"
	          "function main()\n"
	          "  local out = {}\n"
	          "  _App.DXUTInit(1, 1, 0)\n"
	          "  _App.DXUTCreateWindow('fx test', 0, 0, 0x00CA0000)\n"
	          "  if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then return 1 end\n"
	          "  _App.DXUTMainLoopStart()\n"
	          "  _Io.Dir_UserInit('fxtest')\n"
	          "  _Sys.LoadHdwSet()\n"
	          "  local ids = {}\n"
	          "  for _, name in ipairs({" + effects + "}) do\n"
	          "    ids[#ids + 1] = _Sys.Res_SetEffect({name = name, file = name .. '.fx'})\n"
	          "  end\n"
	          "  _Sys.Res_Load()\n"
	          "  for i, id in ipairs(ids) do out[#out + 1] = 'loaded ' .. _Sys.Res_IsLoaded(id) end\n"
	          "  local f = io.open('out.txt', 'w') f:write(table.concat(out, '\\n'), '\\n') f:close()\n"
	          "  _App.DXUTMainLoopEnd()\n"
	          "  return 0\n"
	          "end\n");
	const fire_test::RunResult r = fire_test::RunFire(dir);
	EXPECT_EQ(0, r.exitCode) << r.output;
	return ReadFile(dir.Path() + "/out.txt") + "--log--\n" + ReadFile(dir.Path() + "/log.txt");
}

} // namespace

TEST(EffectFire, LoadsAtQualityTwoOnly)
{
	EXPECT_NE(std::string::npos, RunWithQuality(2, "'good'").find("loaded 1\n"));
	EXPECT_NE(std::string::npos, RunWithQuality(1, "'good'").find("loaded 0\n"));
}

TEST(EffectFire, BrokenFileLogsAndLowersTheQuality)
{
	// The broken file comes first: the quality drops to 1, so the good one stays unloaded.
	const std::string text = RunWithQuality(2, "'bad', 'good'");
	EXPECT_NE(std::string::npos, text.find("loaded 0\nloaded 0\n")) << text;
	for (const char *line : {"CreateEffect[", "bad.fx]::error", "hr = 0x80004005", "g_Missing",
	                         "CreateEffect::error END", "Loading effect file"})
		EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
}
