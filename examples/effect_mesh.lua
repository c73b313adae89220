-- effect_mesh.lua: an effect on a scene mesh. The sample game's cube is drawn with the effect of
-- game/fx/demo.fx, tinted by a colour the script sets while it runs. Run it from the sample
-- game's folder:
--   cd game && ../build/release/fire _START_ ../examples/effect_mesh.lua
-- Screenshots: shots/effect_red/ (tint red) and shots/effect_green/ (tint changed to green).
_LibraryRegister("string_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb")

local W, H = 320, 240

local function Shot(name)
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/" .. name)
	_Gfx.SaveScreenShot(TOW("shots/" .. name .. "/"))
end

function main()
	_App.ConsoleInit("effect", TOW("example.log"), 0, 0, 0, 0, 3)
	local headless = _App.CommandLineCheck("headless") > 0
	_Gfx.SetGfxDetail({quality = 2}) -- effects load from quality 2 on
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("effect on a mesh", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, W, H) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()

	-- The effect first, loaded, so the material can bind it.
	_Sys.Res_SetEffect({name = "demo_fx", file = "fx\\demo.fx"})
	_Sys.Res_Load()

	-- The scene file's material is named "crate" (its diffuse map, key "_DiifF_mAp_", is the
	-- crate texture). A material made with that name before the scene loads is the one the scene's
	-- meshes take: every scene material whose name begins with it ("crate", "crate_01" ...).
	-- effect_param hands the effect a script block by parameter name; the effect reads the block
	-- at every draw, so changing the block changes the picture.
	local tint = _UD.FloatTabCreate(4, {1, 0, 0, 1})
	_Gfx.MaterialExCreate({name = "crate", effect = "demo_fx", effect_tech = "Unlit",
		effect_param = {g_vTint = tint}})
	_Sys.Res_SetScene({name = "cube", file = "scene_cube.bmf"})
	_Sys.Res_Load()

	-- No fixed_function_only on this target: with it, meshes draw without their effects.
	local layers = {{name = "begin"}, {name = "scene"}, {name = "end"}}
	_Gfx.LayerInsert(layers)
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert(layers)
	_Gfx.TargetAdd({order = "main", type = "normal"})
	_Gfx.TargetAdd({type = "present"})

	_Gfx.LayerSetActive("begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF203050, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, W, H, 0, 1)
	local proj = _UD.MatrixCreate()
	_UD.MatrixPerspectiveFovLH(proj, 0.9, W / H, 0.5, 100)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreateLookAt(0, 2, -5, 0, 0, 0, 0, 1, 0), _UD.Vec3Create(0, 2, -5))

	_Gfx.LayerSetActive("scene")
	local world = _UD.MatrixCreate()
	local cube = _Gfx.AddObjSceneMesh("cube", "Cube_01", world)

	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(0)

	local frames = headless and 4 or 300
	for frame = 1, frames do
		if uc_exit_from_app == 1 then break end
		_FrameMove_Update(1, 1, 1)
	end
	Shot("effect_red")
	_UD.FloatTabSet(tint, 0, 1, 0, 1) -- green
	for frame = 1, frames do
		if uc_exit_from_app == 1 then break end
		_FrameMove_Update(1, 1, 1)
	end
	Shot("effect_green")
	DBGI(string.format("effect_mesh: cube item %d\n", cube))
	return 0
end
