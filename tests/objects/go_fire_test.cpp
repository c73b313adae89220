// go_fire_test.cpp: game objects made by a script that `fire` runs headless, on a scene file from
// the scene writer: group creation and its numbering (hidden meshes skipped), ucObjCreate, the
// scene, group and mesh messages, and keyed objects moved by _GoL.FrameMove over real frames.
#include "common/firerun.h"
#include "common/scene_writer.h"

#include <gtest/gtest.h>

#include <string>

using namespace fire_test;

namespace {

std::string BallsScene()
{
	SceneWriter w;
	SceneMaterial m;
	m.name = "white";
	const uint32_t mat = w.Material(m);
	const struct
	{
		const char *name;
		uint32_t hidden;
	} meshes[] = {{"BallA", 0}, {"BallH", 1}, {"BallB", 0}, {"Box", 0}, {"BallC", 0}};
	float x = -30;
	for (const auto &mesh : meshes) {
		SceneObject o;
		o.name = mesh.name;
		o.hidden = mesh.hidden;
		o.render = w.Quad(x, -1, x + 2, 1);
		o.materials = {mat};
		w.Object(o);
		x += 10;
	}
	return w.Finish();
}

const char *const kScript = R"(
_LibraryRegister("string_lua, table_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, GO, GoL")
made = {}
nested = false
function ucObjCreate(o, mesh)
	made[#made + 1] = _GO.GetTableNum(o) .. ":" .. mesh
	if nested then
		-- A creation inside a group's creation: the group's own placement stays for its meshes.
		made[#made] = made[#made] .. "@" .. _GO.Get(o, 61)
		_GO.Create({modif_emat = {p = {x = 9}}})
	end
end
steps = 0
function count(o, n, dt) steps = steps + 1 return 0 end

function main()
	if not OpenDevice("objects test") then return 1 end
	_Sys.Res_SetScene({name = "balls", file = "balls.bmf"})
	_Sys.Res_Load()
	_Sys.Res_SetSceneGroup("grp", "balls", "Ball", 0)
	_Gfx.LayerInsert({{name = "scene"}})

	local none = _GO.Create({o = {t = "group_at_once", mesh = "balls", s = "grp", la = "scene"}})
	DBGI("group: " .. tostring(none) .. " " .. table.concat(made, ",") .. "\n")
	made = {}
	_GO.Create({o = {t = "group_at_once", mesh = "balls", s = "grp", lu = 10}})
	DBGI("numbered: " .. table.concat(made, ",") .. "\n")
	made = {}
	nested = true
	_GO.Create({o = {t = "group_at_once", mesh = "balls", s = "grp", lu = 20}, modif_emat = {p = {x = 5}}})
	nested = false
	DBGI("nested: " .. table.concat(made, ",") .. "\n")
	made = {}
	box = _GO.Create({o = {t = "scene_mesh", mesh = "balls", s = "Box", la = "scene", lu = 7, co = "bsphere"},
	                  g = {collide = 1, f = "count"}})
	DBGI("box: " .. table.concat(made, ",") .. " " .. _GO.Get(box, 4) .. "\n")
	clone = _GO.Create("A", box, {})
	_GO.Create({o = {t = "s", mesh = "balls", s = "Nope"}})
	_GO.Create({o = {t = "group_at_once", mesh = "balls", s = "nogrp"}})
	_GO.Create({o = {t = "s", mesh = "nosuch"}})

	local frames = 0
	while frames < 5 do
		_FrameMove_Update(0, 0, 1)
		_GoL.FrameMove(1)
		frames = frames + 1
	end
	DBGI("steps: " .. (steps > 0 and "some" or "none") .. "\n")
	DBGI("clone: " .. _GO.Get(clone, 4) .. "\n")
	_GoL.Destroy()
	return 0
end
)";

TEST(GoFire, GroupCreationMessagesAndFrames)
{
	TempDir dir;
	dir.Write("_fire.lua", kOpenDeviceLua + std::string(kScript));
	dir.Write("balls.bmf", BallsScene());
	const auto r = fire_test::RunFire(dir);
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(r.exitCode, 0) << r.output << log;
	// Without a first number the first mesh's object gets 0 (no call); hidden meshes take none.
	EXPECT_NE(log.find("group: nil 1:BallB,2:BallC\n"), std::string::npos) << log;
	EXPECT_NE(log.find("numbered: 10:BallA,11:BallB,12:BallC\n"), std::string::npos) << log;
	// The box quad spans x 0..2: its bounding centre follows the mesh.
	EXPECT_NE(log.find("nested: 20:BallA@5,21:BallB@5,22:BallC@5\n"), std::string::npos) << log;
	EXPECT_NE(log.find("box: 7:Box 1\n"), std::string::npos) << log;
	EXPECT_NE(log.find("clone: 1\n"), std::string::npos) << "the clone's bounds after its first step" << log;
	EXPECT_NE(log.find("Sub Mesh Not found Nope\n"), std::string::npos) << log;
	EXPECT_NE(log.find("SCENE Group nogrp NOT FOUND \n"), std::string::npos) << log;
	EXPECT_NE(log.find("SCENE nosuch NOT FOUND \n"), std::string::npos) << log;
	EXPECT_NE(log.find("steps: some\n"), std::string::npos) << log;
}

// Objects made from a scene and from a scene group whose records a script removes: they let go of
// the scene (no read of the freed records under ASan), keep moving and draw nothing.
TEST(GoFire, ObjectsLetGoOfRemovedScenesAndGroups)
{
	TempDir dir;
	dir.Write("_fire.lua", kOpenDeviceLua + std::string(R"(
_LibraryRegister("string_lua, table_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, GO, GoL")
function main()
	if not OpenDevice("objects removal test") then return 1 end
	_Sys.Res_SetId(5) _Sys.Res_SetScene({name = "balls", file = "balls.bmf"})
	_Sys.Res_Load()
	_Sys.Res_SetId(6) _Sys.Res_SetSceneGroup("grp", "balls", "Ball", 0)
	_Gfx.LayerInsert({{name = "scene"}})
	_GO.Create({o = {t = "group_at_once", mesh = "balls", s = "grp", la = "scene", lu = 1}})
	box = _GO.Create({o = {t = "scene_mesh", mesh = "balls", s = "Box", la = "scene", lu = 7, co = "bsphere"},
	                  modif_emat = {p = {x = 1}}})
	_FrameMove_Update(0, 0, 1) _GoL.FrameMove(1)
	_Sys.Res_SetId(6, 7) _Sys.Res_Delete()
	_FrameMove_Update(0, 0, 1) _GoL.FrameMove(1)
	_Sys.Res_SetId(5, 6) _Sys.Res_Delete()
	for i = 1, 3 do _FrameMove_Update(0, 0, 1) _GoL.FrameMove(1) end
	DBGI("after removal: " .. tostring(_GO.Get(box, 4)) .. "\n")
	_GoL.Destroy()
	return 0
end
)"));
	dir.Write("balls.bmf", BallsScene());
	const auto r = fire_test::RunFire(dir);
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(r.exitCode, 0) << r.output << log;
	EXPECT_EQ(r.output.find("AddressSanitizer"), std::string::npos) << r.output;
	EXPECT_NE(log.find("after removal: "), std::string::npos) << log;
}

// Pointers a script hands _GO are checked against the handle set like every other library's: a
// block where a material or a particle description belongs, a destroyed material, a description
// freed with the state that made it. Each is refused with a log line (no write through it under
// ASan) and the engine goes on; the right handles are still taken.
TEST(GoFire, ObjectPointersCheckedAgainstTheHandleSet)
{
	TempDir dir;
	dir.Write("inner.lua", R"(
_LibraryRegister("UD")
function main()
	_UD.LudInsert("desc", _UD.ParticleCreateTab({emit_per_sec = {5}, kill_time = {1}}))
	return 0
end
)");
	dir.Write("_fire.lua", kOpenDeviceLua + std::string(R"(
_LibraryRegister("string_lua, table_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, GO, GoL, NewState")
function main()
	if not OpenDevice("object pointers test") then return 1 end
	_Gfx.LayerInsert({{name = "scene"}})
	local block = _UD.MatrixCreate()
	local desc = _UD.ParticleCreateTab({emit_per_sec = {5}, kill_time = {1}})
	local mat = _Gfx.MaterialExCreate({})

	DBGI("[1]\n")
	local bad = _GO.Create({o = {la = "scene", mat = block}})
	DBGI("block as material: " .. tostring(bad ~= nil) .. "\n")
	DBGI("[2]\n")
	bad = _GO.Create({o = {la = "scene"}, particle = {p = {0, 0, 0}, s = block}})
	DBGI("block as description: " .. tostring(bad) .. "\n")
	DBGI("[3]\n")
	local plain = _GO.Create({o = {la = "scene"}})
	_GO.Set(plain, 80, block)
	_GO.Set(plain, 80, mat)
	_GO.Set(plain, 80, nil)
	DBGI("[4]\n")
	local spark = _GO.Create({o = {la = "scene", mat = mat}, particle = {p = {0, 0, 0}, s = desc}})
	DBGI("particle made: " .. tostring(spark ~= nil) .. "\n")
	local clone = _GO.Create("A", spark, {})
	DBGI("clone made: " .. tostring(clone ~= nil) .. "\n")
	DBGI("[5]\n")
	_NewState.Exec("inner.lua")
	bad = _GO.Create({o = {la = "scene"}, particle = {p = {0, 0, 0}, s = _UD.LudGet("desc")}})
	DBGI("freed description: " .. tostring(bad) .. "\n")
	for i = 1, 3 do _FrameMove_Update(0, 0, 1) _GoL.FrameMove(1) end
	_GoL.Destroy()
	DBGI("went on\n")
	return 0
end
)"));
	const auto r = fire_test::RunFire(dir, {}, {}, 60);
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(r.exitCode, 0) << r.output << log;
	EXPECT_EQ(r.output.find("AddressSanitizer"), std::string::npos) << r.output;
	auto part = [&](int n) {
		const size_t a = log.find("[" + std::to_string(n) + "]"), b = log.find("[" + std::to_string(n + 1) + "]");
		return a == std::string::npos ? std::string() : log.substr(a, b == std::string::npos ? std::string::npos : b - a);
	};
	// A block is no material: the object is made without one.
	EXPECT_NE(part(1).find("_GO.Create: the material"), std::string::npos) << log;
	EXPECT_NE(part(1).find("block as material: true"), std::string::npos) << log;
	// A block is no particle description: no emitter is started from it.
	EXPECT_NE(part(2).find("_GO.Create: the particle description"), std::string::npos) << log;
	EXPECT_NE(part(2).find("block as description: nil"), std::string::npos) << log;
	EXPECT_NE(part(3).find("_GO.Set: "), std::string::npos) << log;
	EXPECT_EQ(part(3).find("_GO.Set: ", part(3).find("_GO.Set: ") + 1), std::string::npos)
	    << "only the block is refused" << log;
	EXPECT_NE(part(4).find("particle made: true"), std::string::npos) << log;
	EXPECT_NE(part(4).find("clone made: true"), std::string::npos) << log;
	EXPECT_EQ(part(4).find("eRR"), std::string::npos) << "the live material and description are taken" << log;
	EXPECT_NE(part(5).find("_GO.Create: the particle description"), std::string::npos) << log;
	EXPECT_NE(part(5).find("freed description: nil"), std::string::npos) << log;
	EXPECT_NE(log.find("went on\n"), std::string::npos) << log;
}

// Blocks that other libraries hand to scripts are read and written through _UD with their own
// sizes: an image converted in memory (back to disk as a whole BMP), an object's base matrix;
// nothing past their ends, nothing once they are given back.
TEST(GoFire, BlocksOfOtherLibrariesReadThroughUDWithTheirSizes)
{
	TempDir dir;
	dir.Write("checker.png", ReadFile(std::string(FIRE_TEST_DATA) + "/render/checker.png"));
	dir.Write("_fire.lua", kOpenDeviceLua + std::string(R"(
_LibraryRegister("string_lua, table_lua, math_lua, Single, App, Io, Dbg, UD, Gfx, GO, GoL")
local function L(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
	DBGI(table.concat(t, ' ') .. '\n') end
function main()
	if not OpenDevice("blocks test") then return 1 end
	_Gfx.LayerInsert({{name = "scene"}})
	local size, png = _Io.FileLoadRaw("checker.png")
	local ok, n, img = _Gfx.StartConvertImgInMemory(png, size, 16, 0, 0)
	L("image", ok, n == 54 + 16 * 16 * 3 or n, _UD.ToString(img, 2), _UD.FloatTabRead(img, n / 4 - 1) ~= nil)
	L("image past", _UD.ToString(img, n + 1))
	L("image saved", _Io.FileSaveRaw("conv.bmp", img, n))
	_Gfx.StopConvertImgInMemory(img)
	L("image freed", _UD.ToString(img, 2))
	_Io.FileClose(png)
	local o = _GO.Create({o = {la = "scene"}})
	local base = _GO.Get(o, 58)
	_UD.MatrixSetPos(base, 4, 5, 6)
	L("matrix", _UD.FloatTabRead(base, 0), _UD.FloatTabRead(base, 12), _UD.FloatTabRead(base, 14),
		#_UD.ToString(base, 64))
	_UD.FloatTabWrite(base, 13, 7)
	L("matrix pos", _UD.MatrixGetPos(base))
	L("matrix past", _UD.FloatTabRead(base, 16))
	_GoL.Destroy()
	return 0
end
)"));
	const auto r = fire_test::RunFire(dir, {}, {}, 120);
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	ASSERT_EQ(r.exitCode, 0) << r.output << log;
	EXPECT_EQ(r.output.find("AddressSanitizer"), std::string::npos) << r.output;
	EXPECT_TRUE(Has(log, "image 1 true BM true\n")) << log;
	EXPECT_TRUE(Has(log, "_UD.ToString: 823 bytes asked of a block of 822")) << log;
	EXPECT_TRUE(Has(log, "image past\n")) << log;
	EXPECT_TRUE(Has(log, "image saved 0\n")) << log;
	const Image bmp = ReadBmp(ReadFile(dir.Path() + "/conv.bmp"));
	EXPECT_EQ(16, bmp.w);
	EXPECT_EQ(16, bmp.h);
	EXPECT_TRUE(Has(log, "_UD.ToString: 2 bytes asked of a block of 0")) << log << "a freed image";
	EXPECT_TRUE(Has(log, "image freed\n")) << log;
	EXPECT_TRUE(Has(log, "matrix 1 4 6 0\n")) << log << "the matrix starts with a zero byte";
	EXPECT_TRUE(Has(log, "matrix pos 4 7 6\n")) << log;
	EXPECT_TRUE(Has(log, "index 16 outside a table of 16 floats")) << log;
	EXPECT_TRUE(Has(log, "matrix past\n")) << log;
}

} // namespace
