-- first_scene.lua: a first 3D scene. The sample game's lit cube seen by a camera, and a small
-- dialog drawn over it. Run it from the sample game's folder (it uses game/scene_cube.bmf):
--   cd game && ../build/release/fire _START_ ../examples/first_scene.lua
-- It draws a few seconds (a few frames headless), saves a screenshot in shots/first_scene/ and
-- logs "first_scene: ..." lines to example.log.
_LibraryRegister("string_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb")

local W, H = 320, 240

-- Recorded once into the "textured" state block (and again after a device reset): texture stage 0
-- on, its texture times the lit colour. The "default" block turns every stage off.
function TexturedStates()
	_GfxSb.SetTextureStageState(0, 1, 4) -- COLOROP = MODULATE
	_GfxSb.SetTextureStageState(0, 2, 2) -- COLORARG1 = TEXTURE
	_GfxSb.SetTextureStageState(0, 3, 0) -- COLORARG2 = DIFFUSE
	return 0
end

function main()
	_App.ConsoleInit("first scene", TOW("example.log"), 0, 0, 0, 0, 3)
	local headless = _App.CommandLineCheck("headless") > 0
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("first scene", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, W, H) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()

	-- Resources: registered by name, then loaded together. A scene's materials are linked by
	-- name to the materials the script made before it loads (the cube's is "crate"); one made
	-- with no settings keeps the file's own colours and texture, and without it the load logs
	-- "material:[crate] NOT found in matmap".
	_Gfx.MaterialExCreate({name = "crate"})
	_Sys.Res_SetScene({name = "cube", file = "scene_cube.bmf"})
	_Sys.Res_SetStateBlock({name = "textured", lua_function = "TexturedStates"})
	_Sys.Res_Load()

	-- Layers hold items; an order lists layers; a target draws an order. The "present" target
	-- draws the dialogs and shows the frame, so it comes last. A target whose meshes draw
	-- without effects says fixed_function_only: only then are its lights set on the device.
	local layers = {{name = "begin"}, {name = "scene"}, {name = "end"}}
	_Gfx.LayerInsert(layers)
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert(layers)
	_Gfx.TargetAdd({order = "main", type = "normal", fixed_function_only = 1})
	_Gfx.TargetAdd({type = "present"})

	-- "begin": the scene begins, then clear, states, viewport (before the camera: the camera
	-- takes its aspect from it), projection, camera and lights. Lights are cleared and set
	-- again every frame the layer draws.
	_Gfx.LayerSetActive("begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF203050, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, W, H, 0, 1)
	local proj = _UD.MatrixCreate()
	_UD.MatrixPerspectiveFovLH(proj, 0.9, W / H, 0.5, 100)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreateLookAt(0, 2, -5, 0, 0, 0, 0, 1, 0), _UD.Vec3Create(0, 2, -5))
	_Gfx.AddAllLightsClear()
	local sun = _UD.LightCreate()
	-- type 3 (directional), diffuse, specular, ambient, position, direction, range, falloff,
	-- attenuation 0..2, theta, phi
	_UD.LightSetTable(sun, {3, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.3, 0.3, 0.3, 1}, {0, 0, 0}, {-0.4, -0.6, 0.7},
		100, 1, 1, 0, 0, 0, 0})
	_Gfx.AddLight(0, 0, 0, sun)
	_Gfx.AddStateBlock("+lights")
	_GfxSb.AddStateBlock("textured")

	-- "scene": the visible items.
	_Gfx.LayerSetActive("scene")
	local world = _UD.MatrixCreate()
	local cube = _Gfx.AddObjSceneMesh("cube", "Cube_01", world)

	-- "end": the scene ends in a layer of its own. A helper item placed after the first visible
	-- item of a layer never runs: an AddSceneEnd behind the cube in "scene" would leave the
	-- scene open, and the dialogs (drawn by the present target) would not show.
	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(0)

	-- A dialog: a plain orange box in the upper left corner (kind 90 readies the GUI's device
	-- objects, 1 makes the dialog, 10 sizes it, 11 places it, 15 colours its background).
	_Gfx.Dlg({kind = 90})
	_Gfx.Dlg({kind = 1, name = "box"})
	_Gfx.Dlg({kind = 10, width = 60, height = 40})
	_Gfx.Dlg({kind = 11, x = 10, y = 10})
	_Gfx.Dlg({kind = 15, cAll = {r = 1, g = 0.5, b = 0, a = 1}})

	local frames = headless and 5 or 300
	for frame = 1, frames do
		if uc_exit_from_app == 1 then break end
		_UD.MatrixSet(world, 0, 0, 0, 0, frame * 0.02, 0, 1, 1, 1) -- position, angles, scale
		_Gfx.SetObjMatrix(cube, world)
		_FrameMove_Update(1, 1, 1)
	end
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/first_scene")
	_Gfx.SaveScreenShot(TOW("shots/first_scene/"))
	DBGI(string.format("first_scene: cube item %d, loaded %d\n", cube, _Sys.Res_IsLoaded(_Sys.Res_GetId("cube"))))
	return 0
end
