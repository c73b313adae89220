-- vid_demo.lua: the sample game's video. Load it with _NewState.DoFile("vid_demo.lua") and call
-- VidDemo() once the device runs: it opens vid_demo.ogv (made by scripts/make_game_video.sh)
-- into stream slot 0, binds decoder 0 to it with the texture "demo_video" as the screen, and
-- then, on every frame step, steps the decoder and copies each due picture into the texture.
-- The sound plays through the sound device and the pictures follow it. The texture is drawn as a
-- sprite in a layer added to render_demo.lua's order (RenderDemo runs first). The log gets the
-- video's size and rate, and at each end the number of pictures shown and the number the player
-- declared due (it drops a picture that comes late, so a busy machine has fewer due). VidDemoReplay
-- plays it again once it has ended.

_LibraryRegister("UD, Gfx, GfxSb")

local shown, due = 0, 0

-- Recorded into the "demo_video_states" state block: the video texture, opaque, unlit.
function VidDemoStates()
	_GfxSb.SetTexture(0, "demo_video")
	_GfxSb.SetTextureStageState(0, 1, 2) -- COLOROP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 2, 2) -- COLORARG1 = TEXTURE
	_GfxSb.SetRenderState(27, 0)          -- ALPHABLENDENABLE off
	_GfxSb.SetRenderState(137, 0)         -- LIGHTING off
	_GfxSb.SetRenderState(7, 0)           -- ZENABLE off
	return 0
end

local function VidDemoFrame()
	if not shown then
		return
	end
	local r = _Sys.VidDecodeFrame(0)
	if r == -1 then
		due = due + 1
		shown = shown + _Sys.VidDecodeFrameShow(0)
	elseif r == 2 then
		Cmn_Log(string.format("video: end, %d pictures shown of %d due\n", shown, due))
		_Sys.VidDecodeClose(0)
		_Sys.TStreamClose(0)
		shown = nil
	end
end

-- Opens the video into slot 0 and binds it to the texture; returns its size and rate, or nil.
local function VidDemoOpen(tex)
	if _Sys.TStreamOpen(0, TOW("vid_demo.ogv"), 1) ~= 0 then
		DBGE("video: vid_demo.ogv not found\n")
		return nil
	end
	local status, w, h, fps = _Sys.VidDecodeOpen(0, 0, 0)
	if status ~= 0 then
		DBGE("video: vid_demo.ogv does not open\n")
		_Sys.TStreamClose(0)
		return nil
	end
	_Sys.VidDecodeSetTexture(tex, 0)
	shown, due = 0, 0
	return w, h, fps
end

function VidDemo()
	_Sys.Res_SetId(5)
	local tex = _Sys.Res_SetTexture({name = "demo_video", file = "vid_screen.png", mip_maps = 1})
	_Sys.Res_SetStateBlock({name = "demo_video_states", lua_function = "VidDemoStates"})
	_Sys.Res_Load()
	local w, h, fps = VidDemoOpen(tex)
	if not w then
		shown = nil
		return
	end
	-- Plays the video again once it has ended (the tour of _fire.lua calls it while it shows it).
	function VidDemoReplay()
		if not shown and not VidDemoOpen(tex) then
			VidDemoReplay = nil
		end
	end

	-- A sprite of twice the picture's size near the upper right corner, in a layer of its own
	-- appended to render_demo.lua's order.
	local sw, sh = _App.GetScreenSize()
	_Gfx.LayerInsert({{name = "demo_video"}})
	_Gfx.OrderInsert({{name = "demo_video"}})
	_Gfx.LayerSetActive("demo_video")
	_GfxSb.AddStateBlock("demo_video_states")
	local screen = _UD.MatrixCreate()
	_UD.MatrixOffCenterLH(screen, 0, sw, 0, sh, 0, 10)
	_Gfx.AddSetProjection(screen)
	_Gfx.AddCamera(_UD.MatrixCreate())
	_Gfx.AddObjSprite(_UD.MatrixCreateEx(sw - w - 16, sh - h - 16, 1, 0, 0, 0, 2 * w, 2 * h, 1))
	Cmn_Log(string.format("video: %d x %d, %.2f pictures a second\n", w, h, fps))

	local frameMove = _FrameMove_Update
	function _FrameMove_Update(messages, sound, render)
		local result = frameMove(messages, sound, render)
		VidDemoFrame()
		return result
	end
end
