-- particles_sprites.lua: particles and sprites. A fountain of textured particles from a game
-- object in the middle, and a textured sprite in the lower left corner, both showing the crate
-- texture of the sample game. Run it from the sample game's folder:
--   cd game && ../build/release/fire _START_ ../examples/particles_sprites.lua
-- A screenshot goes to shots/particles_sprites/.
--
-- Both draw with the states the device has when their item comes: the "default" state block
-- turns every texture stage off, so each of them brings a state block that turns stage 0 on.
-- A recorded state block stays applied for every later item (of this layer and the next ones,
-- until another block changes those states), so each drawable brings all the states it needs
-- rather than counting on what an earlier item left.
_LibraryRegister("string_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, GO, GoL")

local W, H = 320, 240

-- The sprite's states: its texture on stage 0 as it is, unlit, no depth test.
function SpriteStates()
	_GfxSb.SetTexture(0, "crate")
	_GfxSb.SetTextureStageState(0, 1, 2) -- COLOROP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 2, 2) -- COLORARG1 = TEXTURE
	_GfxSb.SetTextureStageState(0, 4, 2) -- ALPHAOP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 5, 2) -- ALPHAARG1 = TEXTURE
	_GfxSb.SetRenderState(137, 0)         -- LIGHTING off
	_GfxSb.SetRenderState(7, 0)           -- ZENABLE off
	return 0
end

-- The particles' states: the material's texture times each particle's colour, unlit, no depth.
function ParticleStates()
	_GfxSb.SetTextureStageState(0, 1, 4) -- COLOROP = MODULATE
	_GfxSb.SetTextureStageState(0, 2, 2) -- COLORARG1 = TEXTURE
	_GfxSb.SetTextureStageState(0, 3, 0) -- COLORARG2 = DIFFUSE (the particle's colour)
	_GfxSb.SetTextureStageState(0, 4, 2) -- ALPHAOP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 5, 0) -- ALPHAARG1 = DIFFUSE
	_GfxSb.SetRenderState(137, 0)         -- LIGHTING off
	_GfxSb.SetRenderState(7, 0)           -- ZENABLE off
	return 0
end

function main()
	_App.ConsoleInit("particles and sprites", TOW("example.log"), 0, 0, 0, 0, 3)
	local headless = _App.CommandLineCheck("headless") > 0
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("particles and sprites", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, W, H) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()

	_Sys.Res_SetTexture({name = "crate", file = "scene_crate.png"})
	_Sys.Res_SetStateBlock({name = "sprite_states", lua_function = "SpriteStates"})
	_Sys.Res_SetStateBlock({name = "particle_states", lua_function = "ParticleStates"})
	_Sys.Res_Load()

	local layers = {{name = "begin"}, {name = "particles"}, {name = "sprites"}, {name = "end"}}
	_Gfx.LayerInsert(layers)
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert(layers)
	_Gfx.TargetAdd({order = "main", type = "normal", fixed_function_only = 1})
	_Gfx.TargetAdd({type = "present"})

	_Gfx.LayerSetActive("begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000000, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, W, H, 0, 1)
	local proj = _UD.MatrixCreate()
	_UD.MatrixPerspectiveFovLH(proj, 0.9, W / H, 0.5, 100)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreateLookAt(0, 0, -5, 0, 0, 0, 0, 1, 0), _UD.Vec3Create(0, 0, -5))

	-- Particles: a description (its "texture" gives the particles their texture coordinates,
	-- not their look), and a game object that runs an emitter with it in the "particles" layer.
	-- What the particles look like comes from the object's material: its diffuse map and its
	-- state block, which turns stage 0 on.
	local fountain = _UD.ParticleCreateTab({
		type = "continuous",
		texture = "crate",
		emit_per_sec = {value_start = {40}},
		emiter_direction = {value_start = {{90, 0, 0}, {30, 360, 0}}, start_random = "component"},
		speed = {value_start = {1}},
		size = {value_start = {0.6}},
		color = {value_start = {{1, 1, 1, 1}}},
		kill = "time", kill_time = {value_start = {1.5}},
	})
	local look = _Gfx.MaterialExCreate({map_diffuse = "crate", state_block = "particle_states"})
	_GO.Create({o = {la = "particles", mat = look}, particle = {p = {0, -0.5, 0}, s = fountain}})

	-- A sprite: the unit square scaled by its matrix, here in screen pixels (origin lower left).
	_Gfx.LayerSetActive("sprites")
	local screen = _UD.MatrixCreate()
	_UD.MatrixOffCenterLH(screen, 0, W, 0, H, 0, 10)
	_Gfx.AddSetProjection(screen)
	_Gfx.AddCamera(_UD.MatrixCreate())
	_GfxSb.AddStateBlock("sprite_states")
	_Gfx.AddObjSprite(_UD.MatrixCreateEx(40, 40, 1, 0, 0, 0, 64, 64, 1)) -- centre, angles, size

	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(0)

	local frames = headless and 30 or 600
	for frame = 1, frames do
		if uc_exit_from_app == 1 then break end
		_FrameMove_Update(1, 1, 1)
		_GoL.FrameMove(1)
	end
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/particles_sprites")
	_Gfx.SaveScreenShot(TOW("shots/particles_sprites/"))
	_GoL.Destroy()
	return 0
end
