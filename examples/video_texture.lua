-- video_texture.lua: a video playing into a texture drawn as a sprite. The texture is made
-- without an image file, at the video's size; game/vid_demo.ogv (ffmpeg's test pattern, 128 x
-- 96, 25 pictures a second, with a tone) plays into it. Run it from the sample game's folder:
--   cd game && ../build/release/fire _START_ ../examples/video_texture.lua
-- A screenshot goes to shots/video_texture/; the log counts the pictures shown.
_LibraryRegister("string_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, Snd")

local W, H = 320, 240

-- The sprite's states: the video texture on stage 0 as it is, opaque, unlit, no depth test.
function ScreenStates()
	_GfxSb.SetTexture(0, "screen")
	_GfxSb.SetTextureStageState(0, 1, 2) -- COLOROP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 2, 2) -- COLORARG1 = TEXTURE
	_GfxSb.SetRenderState(27, 0)          -- ALPHABLENDENABLE off
	_GfxSb.SetRenderState(137, 0)         -- LIGHTING off
	_GfxSb.SetRenderState(7, 0)           -- ZENABLE off
	return 0
end

function main()
	_App.ConsoleInit("video", TOW("example.log"), 0, 0, 0, 0, 3)
	local headless = _App.CommandLineCheck("headless") > 0
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("video into a texture", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, W, H) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()

	-- A texture made without a file: its size (and, optionally, "format"), cleared to black.
	-- The pictures are copied into X8R8G8B8 or A8R8G8B8 textures (alpha made opaque).
	local screen = _Sys.Res_SetTexture({name = "screen", width = 128, height = 96})
	_Sys.Res_SetStateBlock({name = "screen_states", lua_function = "ScreenStates"})
	_Sys.Res_Load()

	-- Stream slot 0 reads the file (from disk or an archive); decoder 0 decodes it, its sound
	-- plays through the sound device, and its pictures go into the texture.
	if _Sys.TStreamOpen(0, TOW("vid_demo.ogv"), 1) ~= 0 then
		DBGE("video_texture: vid_demo.ogv not found\n")
		return 1
	end
	local status, vw, vh, fps = _Sys.VidDecodeOpen(0, 0, 0)
	if status ~= 0 then
		DBGE("video_texture: the video does not open\n")
		return 1
	end
	_Sys.VidDecodeSetTexture(screen, 0)
	DBGI(string.format("video_texture: %d x %d at %d pictures a second\n", vw, vh, fps))

	local layers = {{name = "screen"}, {name = "end"}}
	_Gfx.LayerInsert(layers)
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert(layers)
	_Gfx.TargetAdd({order = "main", type = "normal", fixed_function_only = 1})
	_Gfx.TargetAdd({type = "present"})
	_Gfx.LayerSetActive("screen")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000000, 1, 1.0, 0, 0)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, W, H, 0, 1)
	local pixels = _UD.MatrixCreate()
	_UD.MatrixOffCenterLH(pixels, 0, W, 0, H, 0, 10)
	_Gfx.AddSetProjection(pixels)
	_Gfx.AddCamera(_UD.MatrixCreate())
	_GfxSb.AddStateBlock("screen_states")
	_Gfx.AddObjSprite(_UD.MatrixCreateEx(W / 2, H / 2, 1, 0, 0, 0, 2 * vw, 2 * vh, 1))
	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(0)

	-- Each frame: step the decoder; -1 means a picture is due: copy it into the texture
	-- (VidDecodeFrameShow gives 1 when it did). 2 means the video has ended.
	local shown, due = 0, 0
	local frames = 0
	repeat
		_FrameMove_Update(1, 1, 1)
		frames = frames + 1
		local r = _Sys.VidDecodeFrame(0)
		if r == -1 then
			due = due + 1
			shown = shown + _Sys.VidDecodeFrameShow(0)
		end
		if headless and shown >= 5 then break end
	until r == 2 or uc_exit_from_app == 1 or frames > 100000
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/video_texture")
	_Gfx.SaveScreenShot(TOW("shots/video_texture/"))
	_Sys.VidDecodeClose(0)
	_Sys.TStreamClose(0)
	DBGI(string.format("video_texture: %d pictures shown of %d due\n", shown, due))
	return 0
end
