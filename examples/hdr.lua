-- hdr.lua: HDR. The scene is drawn into a half-float texture, its average luminance measured,
-- its bright parts blurred into a bloom, and the picture composed with an exposure, through the
-- game's own three pixel-shader files (FinalPass.psh, Luminance.psh, PostProcessing.psh, found
-- like any file: game folder, search paths or archive). Run it from the sample game's folder:
--   cd game && ../build/release/fire _START_ ../examples/hdr.lua
-- The scene here is a flat grey (64 of 255) so the result can be worked out by hand: with the
-- sample shaders, exposure 1.1 and luminance 64/255 give 64 * 1.1 / (64 + 0.26) per channel
-- before the curve x / (1 + x): 133 of 255. A screenshot goes to shots/hdr/.
_LibraryRegister("string_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb")

local W, H = 320, 240

function main()
	_App.ConsoleInit("hdr", TOW("example.log"), 0, 0, 0, 0, 3)
	local headless = _App.CommandLineCheck("headless") > 0
	-- The HDR targets are made at every device reset when the quality is 2 or more: ask for it
	-- before the device is created.
	_Gfx.SetGfxDetail({quality = 2})
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("hdr", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, W, H) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()
	_Gfx.GetMaxGfxDetail() -- fills uc_gfx_caps
	DBGI(string.format("hdr: hdr_support %d\n", uc_gfx_caps.hdr_support))
	_Gfx.HdrApply(1)
	_Gfx.HdrParam({exposure = 1.1})

	local layers = {{name = "begin"}, {name = "scene"}, {name = "end"}}
	_Gfx.LayerInsert(layers)
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert(layers)
	_Gfx.TargetAdd({order = "main", type = "normal", fixed_function_only = 1})
	_Gfx.TargetAdd({type = "present"})

	-- AddSceneBegin(1) draws what follows into the HDR texture ...
	_Gfx.LayerSetActive("begin")
	_Gfx.AddSceneBegin(1)
	_Gfx.AddClearScreen(1, 0xFF404040, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, W, H, 0, 1)

	-- ... the scene's items go here ...
	_Gfx.LayerSetActive("scene")

	-- ... AddSceneEnd(1) ends it, and AddSceneHdrToSurf measures, blooms and composes the picture
	-- into the back buffer. Both in a layer of their own, after the scene's layers.
	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(1)
	_Gfx.AddSceneHdrToSurf()

	local frames = headless and 10 or 300
	for frame = 1, frames do
		if uc_exit_from_app == 1 then break end
		_FrameMove_Update(1, 1, 1)
	end
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/hdr")
	_Gfx.SaveScreenShot(TOW("shots/hdr/"))
	return 0
end
