-- scene_demo.lua: the sample game's scenes. Registers a scene file (a textured cube on a
-- rotation track, a key light and a camera looking at the cube), a glyph scene with a font on
-- it and a scene group, loads them and logs their meshes, groups and the font. Drawing them
-- comes with the render pipeline.

local function SceneList(get, scene)
	local t = {}
	local name = get(scene)
	while name do
		t[#t + 1] = name
		name = _Sys.Res_GetNextGroupFromScene(scene)
	end
	return table.concat(t, ", ")
end

local function MeshList(scene)
	local t = {}
	local i = 0
	local name = _Sys.Res_GetMeshFromScene(scene, 0)
	while name do
		t[#t + 1] = name
		i = i + 1
		name = _Sys.Res_GetMeshFromScene(scene, i)
	end
	return table.concat(t, ", ")
end

function SceneDemo()
	_Sys.Res_SetId(3)
	-- The cube's material is named "crate": a material of that name made before the scene loads
	-- is the one its meshes take (made empty, it keeps the file's colours and texture). The menu
	-- of dlg_demo.lua made it already; a second make of the same name gives the same material.
	_LibraryRegister("Gfx")
	_Gfx.MaterialExCreate({name = "crate"})
	local cube = _Sys.Res_SetScene({name = "demo_cube", file = "scene_cube.bmf"})
	local glyphs = _Sys.Res_SetScene({name = "demo_glyphs", file = "scene_abecadlo.bmf", no_bbox = 1})
	local font = _Sys.Res_SetFont("demo_font", "demo_glyphs", 1, 0.1, "ABC")
	_Sys.Res_SetSceneGroup("demo_cubes", "demo_cube", "Cube", 0)
	_Sys.Res_Load()
	Cmn_Log(string.format("scene: cube id %d loaded %d, meshes: %s\n", cube, _Sys.Res_IsLoaded(cube), MeshList("demo_cube")))
	Cmn_Log("scene: groups: " .. SceneList(_Sys.Res_GetFirstGroupFromScene, "demo_cube") .. "\n")
	Cmn_Log(string.format("scene: glyphs id %d loaded %d, meshes: %s\n", glyphs, _Sys.Res_IsLoaded(glyphs),
		MeshList("demo_glyphs")))
	Cmn_Log(string.format("scene: font id %d loaded %d\n", font, _Sys.Res_IsLoaded(font)))
end
