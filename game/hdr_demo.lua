-- hdr_demo.lua: the sample game's HDR frames. Loaded before the device is created, it asks for
-- graphics quality 2 so that every device reset makes the HDR targets (the run with the word
-- "nohdr" keeps the quality and draws the same scene plainly). HdrDemo then draws the lit cube
-- of scene_demo.lua, turning, in front of a dark sky into the half-float scene texture (AddSceneBegin(1) ..
-- AddSceneEnd(1)); AddSceneHdrToSurf measures its luminance, blurs its bright faces into a bloom
-- and composes the picture through FinalPass.psh, Luminance.psh and PostProcessing.psh. The
-- exposure rises over the demo's frames; the main loop keeps drawing it afterwards.

local FRAMES = 90
local useHdr = _App.CommandLineCheck("nohdr") == 0

_LibraryRegister("UD, Gfx, GfxSb")
if useHdr then
	_Gfx.SetGfxDetail({quality = 2})
end

function HdrDemo(headless)
	_Gfx.GetMaxGfxDetail()
	Cmn_Log(string.format("hdr: hdr_support %d, hdr_cubemap %d, %s\n", uc_gfx_caps.hdr_support,
		uc_gfx_caps.hdr_cubemap, useHdr and "HDR applied" or "drawn without HDR (nohdr)"))
	local wish = useHdr and 1 or 0
	_Gfx.HdrApply(wish)
	-- Keys are told apart by their eighth letter: "exposure" (e), "bloom_sddev" (d: the spread).
	_Gfx.HdrParam({exposure = 0.3, bloom_sddev = 0.8})
	local w, h = _App.GetScreenSize()

	-- Its own order: begin (into the HDR target), the cube, end.
	_Gfx.TargetClear()
	_Gfx.LayerInsert({{name = "hdr_begin"}, {name = "hdr_scene"}, {name = "hdr_end"}})
	_Gfx.OrderListAdd("hdr")
	_Gfx.OrderInsert({{name = "hdr_begin"}, {name = "hdr_scene"}, {name = "hdr_end"}})
	_Gfx.TargetAdd({order = "hdr", type = "normal", fixed_function_only = 1})
	_Gfx.TargetAdd({type = "present"})

	_Gfx.LayerSetActive("hdr_begin")
	_Gfx.AddSceneBegin(wish)
	_Gfx.AddClearScreen(1, 0xFF101828, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, w, h, 0, 1)
	local proj = _UD.MatrixCreate()
	_UD.MatrixPerspectiveFovLH(proj, 0.9, w / h, 0.5, 100)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreateLookAt(0, 1.5, -4.5, 0, 0, 0, 0, 1, 0), _UD.Vec3Create(0, 1.5, -4.5))
	_Gfx.AddAllLightsClear()
	local sun = _UD.LightCreate()
	_UD.LightSetTable(sun, {3, {1, 1, 1, 1}, {0, 0, 0, 0}, {0.3, 0.3, 0.35, 1}, {0, 0, 0}, {-0.3, -0.5, 0.8},
		100, 1, 1, 0, 0, 0, 0})
	_Gfx.AddLight(0, 0, 0, sun)
	_Gfx.AddStateBlock("+lights")

	_Gfx.LayerSetActive("hdr_scene")
	local turned = _UD.MatrixCreate()
	local cube = _Gfx.AddObjSceneMesh("demo_cube", "Cube_01", turned)

	_Gfx.LayerSetActive("hdr_end")
	_Gfx.AddSceneEnd(wish)
	_Gfx.AddSceneHdrToSurf()

	-- One step of the cube's turn; the tour of _fire.lua keeps calling it.
	function HdrDemoStep(frame)
		_UD.MatrixSet(turned, 0, 0, 0, frame * 0.03, 0.6 + frame * 0.01, 0, 1, 1, 1)
		_Gfx.LayerSetActive("hdr_scene")
		_Gfx.SetObjMatrix(cube, turned)
	end
	for frame = 1, FRAMES do
		if uc_exit_from_app == 1 then break end
		_Gfx.HdrParam({exposure = 0.3 + 0.6 * frame / FRAMES})
		HdrDemoStep(frame)
		_FrameMove_Update(1, 1, 1)
	end
	if headless then
		_Io.Dir_Create("logs")
		_Io.Dir_Create("logs/pics")
		_Gfx.SaveScreenShot()
	end
	Cmn_Log(string.format("hdr: %d frames, exposure 0.3 to 0.9\n", FRAMES))
end
