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
	_App.ConsoleInit("t", TOW("fire.log"), 0, 0, 0, 0, 2)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("objects test", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()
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
	dir.Write("_fire.lua", kScript);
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
	dir.Write("_fire.lua", R"(
_LibraryRegister("string_lua, table_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, GO, GoL")
function main()
	_App.ConsoleInit("t", TOW("fire.log"), 0, 0, 0, 0, 2)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("objects removal test", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()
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
)");
	dir.Write("balls.bmf", BallsScene());
	const auto r = fire_test::RunFire(dir);
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(r.exitCode, 0) << r.output << log;
	EXPECT_EQ(r.output.find("AddressSanitizer"), std::string::npos) << r.output;
	EXPECT_NE(log.find("after removal: "), std::string::npos) << log;
}

} // namespace
