-- mesh_font.lua: mesh fonts. A font is a scene whose meshes are glyphs (game/scene_abecadlo.bmf
-- holds "A", "B" and "C"); _Gfx.AddObjWrite draws a text with it. The text size advances the
-- pen from glyph to glyph; the item's matrix scales the glyphs themselves. Run it from the
-- sample game's folder:
--   cd game && ../build/release/fire _START_ ../examples/mesh_font.lua
-- Three lines in screen pixels: size 40 at scale 40 (the glyphs touch), size 80 at scale 40
-- (the same glyphs, twice as far apart) and size 40 at scale 20 (half-size glyphs on the first
-- line's spacing). A screenshot goes to shots/mesh_font/.
_LibraryRegister("string_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb")

local W, H = 480, 240

function main()
	_App.ConsoleInit("mesh font", TOW("example.log"), 0, 0, 0, 0, 3)
	local headless = _App.CommandLineCheck("headless") > 0
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("mesh font", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, W, H) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()

	-- The glyph scene (no_bbox: its meshes need no bounds), then the font over it: glyph scale
	-- 1, spacing 0.1, and the characters its meshes stand for, in mesh order.
	_Sys.Res_SetScene({name = "glyphs", file = "scene_abecadlo.bmf", no_bbox = 1})
	_Sys.Res_SetFont("font", "glyphs", 1, 0.1, "ABC")
	_Sys.Res_Load()

	local layers = {{name = "text"}, {name = "end"}}
	_Gfx.LayerInsert(layers)
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert(layers)
	_Gfx.TargetAdd({order = "main", type = "normal", fixed_function_only = 1})
	_Gfx.TargetAdd({type = "present"})

	-- Screen pixels: x to the right, y up, from the lower left corner.
	_Gfx.LayerSetActive("text")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000000, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, W, H, 0, 1)
	local screen = _UD.MatrixCreate()
	_UD.MatrixOffCenterLH(screen, 0, W, 0, H, 0, 10)
	_Gfx.AddSetProjection(screen)
	_Gfx.AddCamera(_UD.MatrixCreate())
	_Gfx.AddTexturesNull()
	-- The glyph meshes carry no material of their own: the text brings one (white, unlit).
	local white = _UD.MaterialCreateTable({{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, 0})
	local material = _Gfx.MaterialExCreate({material = white})
	local text = _UD.StringCreate("ABCA")
	-- Alignment 0 starts the text at the matrix's position (1 centres it there, 2 ends it there).
	local lines = {{y = 200, size = 40, scale = 40}, {y = 120, size = 80, scale = 40}, {y = 40, size = 40, scale = 20}}
	for _, l in ipairs(lines) do
		_Gfx.AddObjWrite(text, "font", 0, _UD.MatrixCreateEx(40, l.y, 1, 0, 0, 0, l.scale, l.scale, 1),
			_UD.FloatTabCreate(1, {l.size}), material)
	end
	-- The scene ends in a layer of its own: in "text", behind the first visible item, it would
	-- never run ("RenderVisible not found:18" in the log, and every later BeginScene refused).
	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(0)

	local frames = headless and 3 or 300
	for frame = 1, frames do
		if uc_exit_from_app == 1 then break end
		_FrameMove_Update(1, 1, 1)
	end
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/mesh_font")
	_Gfx.SaveScreenShot(TOW("shots/mesh_font/"))
	return 0
end
