-- render_demo.lua: the sample game's first frames through the render pipeline. The lit cube of
-- scene_demo.lua turns by _Gfx.SetObjMatrix, a row of sprites textured by a recorded state block
-- passes below it, a line of mesh-font text stands above it, and the picture fades in from black.
-- Layers begin, scene, sprites, text and end make one render order, drawn by a normal target and presented by a present target. The demo
-- runs its own frames for a moment (saving one screenshot in logs\pics\ when headless), then
-- leaves its layers to the main loop.

local FRAMES = 90

-- Recorded into the "demo_sprite_states" state block: the logo texture, alpha-blended, unlit.
function RenderDemoSpriteStates()
	_GfxSb.SetTexture(0, "demo_sprite")
	_GfxSb.SetTextureStageState(0, 1, 2) -- COLOROP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 2, 2) -- COLORARG1 = TEXTURE
	_GfxSb.SetTextureStageState(0, 4, 2) -- ALPHAOP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 5, 2) -- ALPHAARG1 = TEXTURE
	_GfxSb.SetRenderState(27, 1)          -- ALPHABLENDENABLE
	_GfxSb.SetRenderState(137, 0)         -- LIGHTING off
	_GfxSb.SetRenderState(7, 0)           -- ZENABLE off
	return 0
end

function RenderDemo(headless)
	_LibraryRegister("UD, Gfx, GfxSb")
	_Sys.Res_SetId(0)
	_Sys.Res_SetTexture({name = "demo_sprite", file = "res_demo.png"})
	_Sys.Res_SetStateBlock({name = "demo_sprite_states", lua_function = "RenderDemoSpriteStates"})
	_Sys.Res_Load()
	local w, h = _App.GetScreenSize()

	local layers = {{name = "demo_begin"}, {name = "demo_scene"}, {name = "demo_sprites"}, {name = "demo_text"},
		{name = "demo_end"}}
	_Gfx.LayerInsert(layers)
	_Gfx.OrderListAdd("demo")
	_Gfx.OrderInsert(layers)
	_Gfx.TargetAdd({order = "demo", type = "normal", fixed_function_only = 1})
	_Gfx.TargetAdd({type = "present"})

	-- Clear, the 3D camera and one directional light.
	_Gfx.LayerSetActive("demo_begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF203050, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default") -- undoes the sprite states of the frame before
	_Gfx.AddSetViewPort(0, 0, w, h, 0, 1)
	local proj = _UD.MatrixCreate()
	_UD.MatrixPerspectiveFovLH(proj, 0.9, w / h, 0.5, 100)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreateLookAt(0, 2, -6, 0, 0, 0, 0, 1, 0), _UD.Vec3Create(0, 2, -6))
	_Gfx.AddAllLightsClear()
	local sun = _UD.LightCreate()
	_UD.LightSetTable(sun, {3, {1, 0.95, 0.8, 1}, {0, 0, 0, 0}, {0.25, 0.25, 0.3, 1}, {0, 0, 0}, {-0.4, -0.6, 0.7},
		100, 1, 1, 0, 0, 0, 0})
	_Gfx.AddLight(0, 0, 0, sun)
	_Gfx.AddStateBlock("+lights")

	-- The cube of the scene demo.
	_Gfx.LayerSetActive("demo_scene")
	local cube = _UD.MatrixCreate()
	local cubeItem = _Gfx.AddObjSceneMesh("demo_cube", "Cube_01", cube)

	-- A row of sprites in screen pixels.
	_Gfx.LayerSetActive("demo_sprites")
	local screen = _UD.MatrixCreate()
	_UD.MatrixOffCenterLH(screen, 0, w, 0, h, 0, 10)
	_Gfx.AddSetProjection(screen)
	_Gfx.AddCamera(_UD.MatrixCreate())
	_GfxSb.AddStateBlock("demo_sprite_states")
	local sprites = {}
	for i = 1, 8 do
		sprites[i] = _UD.MatrixCreateEx(0, 0, 1, 0, 0, 0, 48, 48, 1)
		_Gfx.AddObjSprite(sprites[i])
	end
	-- A line of mesh-font text (the scene demo's glyphs, which carry no material of their own: the
	-- text gets one), centred near the top.
	_Gfx.LayerSetActive("demo_text")
	_Gfx.AddStateBlock("default")
	_Gfx.AddTexturesNull()
	local line = _UD.StringCreate("ABCABC")
	local gold = _UD.MaterialCreateTable({{1, 0.8, 0.3, 1}, {1, 0.8, 0.3, 1}, {0, 0, 0, 1}, {0.3, 0.2, 0, 1}, 0})
	local textAt = _UD.MatrixCreateEx(w / 2, h - 60, 1, 0, 0, 0, 40, 40, 1)
	local textItem = _Gfx.AddObjWrite(line, "demo_font", 1, textAt, _UD.FloatTabCreate(1, {40}),
		_Gfx.MaterialExCreate({material = gold}))

	_Gfx.LayerSetActive("demo_end")
	_Gfx.AddSceneEnd(0)

	-- Fade in from black over the whole screen.
	local black = {r = 0, g = 0, b = 0}
	_Gfx.SetFadeScreen(1, {alpha = 1, x = 0, y = 0, w = -20000, h = -20000, TopLeftColor = black,
		TopRightColor = black, BottomRightColor = black, BottomLeftColor = black})

	-- One step of the cube's turn and the sprites' run; the tour of _fire.lua keeps calling it.
	local turned = _UD.MatrixCreate()
	function RenderDemoStep(frame)
		_UD.MatrixSet(turned, 0, 0, 0, frame * 0.04, frame * 0.015, 0, 1, 1, 1)
		_Gfx.LayerSetActive("demo_scene")
		_Gfx.SetObjMatrix(cubeItem, turned)
		for i = 1, 8 do
			_UD.MatrixSetPos(sprites[i], (i * 80 + frame * 3) % (w + 48) - 24, 60 + 10 * math.sin(frame * 0.1 + i), 1)
		end
	end
	for frame = 1, FRAMES do
		if uc_exit_from_app == 1 then break end
		RenderDemoStep(frame)
		_Gfx.SetFadeScreen(1, math.max(0, 1 - frame / (FRAMES * 0.6)))
		_FrameMove_Update(1, 1, 1)
	end
	if headless then
		_Io.Dir_Create("logs")
		_Io.Dir_Create("logs/pics")
		_Gfx.SaveScreenShot()
	end
	Cmn_Log(string.format("render: cube item %d, text item %d, %d sprites, %d frames\n", cubeItem, textItem, #sprites,
		FRAMES))
end
