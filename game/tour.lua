-- tour.lua: the sample game's main loop after the demos have run. Two views take turns on the
-- screen, and a small menu (a dialog in the upper left corner) switches between them:
--   "Scene and sprites": the render demo's turning cube, its row of sprites and mesh-font text,
--     the particle demo's sprite on its track and the video in the lower right corner;
--   "HDR cube": the HDR demo's glowing cube with its bloom.
-- Keys (player 1 through _Inp): Left / Right arrows switch the view, X shows or hides the menu,
-- Escape quits (the input demo). The menu's Quit button quits too. The music, the blips and the
-- hum of the sound demo play all along.
-- Without a display the tour shows each view for a moment, saves a screenshot of each in
-- logs\pics\, and returns after `seconds`.

local MENU = "tour_menu"
local ID = {title = 1, keys = 2, view = 10, quit = 20}
local VIEWS = {
	{name = "Scene and sprites", order = "demo"},
	{name = "HDR cube", order = "hdr"},
}
local tour = {view = 0, menu = true, quit = false}

local function ShowView(v)
	if v == tour.view then return end
	tour.view = v
	_Gfx.TargetClear()
	_Gfx.TargetAdd({order = VIEWS[v].order, type = "normal", fixed_function_only = 1})
	_Gfx.TargetAdd({type = "present"})
	Cmn_Log("tour: view " .. VIEWS[v].name .. "\n")
end

local function ShowMenu(on)
	tour.menu = on
	_Gfx.Dlg({kind = 4, name = MENU, visible = on and 1 or 0})
	Cmn_Log("tour: menu " .. (on and "shown" or "hidden") .. "\n")
end

-- GUI events of the menu: (event code, control id, control).
function TourEvent(code, id, control)
	if code ~= 257 then return 0 end
	if id == ID.quit then
		Cmn_Log("tour: quit from the menu\n")
		tour.quit = true
	elseif id > ID.view and id <= ID.view + #VIEWS then
		ShowView(id - ID.view)
	end
	return 0
end

local function BuildMenu()
	local W_ = 190
	_Gfx.Dlg({kind = 1, name = MENU})
	_Gfx.Dlg({kind = 6, name = "TourEvent"})
	_Gfx.Dlg({kind = 10, width = W_, height = 78 + 36 * (#VIEWS + 1)})
	_Gfx.Dlg({kind = 11, x = 12, y = 12})
	_Gfx.Dlg({kind = 15, cAll = {r = 0.05, g = 0.05, b = 0.1, a = 0.6}})
	_Gfx.Dlg({kind = 101, ID = ID.title, Text = TOW("Fire tour"), x = 0, y = 4, width = W_, height = 20})
	_Gfx.Dlg({kind = 101, ID = ID.keys, Text = TOW("Left/Right: view   X: menu"), x = 0, y = 22, width = W_,
		height = 20})
	for i, v in ipairs(VIEWS) do
		_Gfx.Dlg({kind = 102, ID = ID.view + i, Text = TOW(v.name), x = 15, y = 14 + 36 * i, width = W_ - 30,
			height = 30})
	end
	_Gfx.Dlg({kind = 102, ID = ID.quit, Text = TOW("Quit (Esc)"), x = 15, y = 24 + 36 * (#VIEWS + 1),
		width = W_ - 30, height = 30})
end

local function Screenshot()
	_Io.Dir_Create("logs")
	_Io.Dir_Create("logs/pics")
	_Gfx.SaveScreenShot()
end

-- Runs frames until the window closes, Escape or Quit; headless, for `seconds` only, and with
-- `waitKeys` also until player 1 has changed the view and hidden the menu with keys. Returns the
-- number of frames.
function Tour(headless, seconds, waitKeys)
	BuildMenu()
	ShowView(1)
	local frames, started, shots = 0, _Sys.GetGlobalTime(), 0
	-- Headless, the wall clock ends the run even if the game's timer stops; generously, since a
	-- busy machine may take several times as long for the same game time.
	local wallStarted = os.time()
	local wallLimit = waitKeys and 600 or 3 * seconds + 20
	local keyedView, keyedMenu = false, false
	while uc_exit_from_app ~= 1 and not tour.quit do
		frames = frames + 1
		if RenderDemoStep then RenderDemoStep(90 + frames) end
		if PartDemoStep then PartDemoStep(frames) end
		if HdrDemoStep then HdrDemoStep(90 + frames) end
		if tour.view == 1 and VidDemoReplay then VidDemoReplay() end
		_FrameMove_Update(1, 1, 1)
		-- Player 1's keys pressed in this frame (several may come in one slow frame).
		if _Inp.Map_Pressed(0, 1) == 1 then ShowView(tour.view % #VIEWS + 1) keyedView = true end
		if _Inp.Map_Pressed(0, 0) == 1 then ShowView((tour.view - 2) % #VIEWS + 1) keyedView = true end
		if _Inp.Map_Pressed(0, 5) == 1 then ShowMenu(not tour.menu) keyedMenu = keyedMenu or not tour.menu end
		if headless then
			-- Half the time on each view, a screenshot of each, the next view through the menu.
			local t = _Sys.GetGlobalTime() - started
			if shots == 0 and t >= seconds * 0.4 then
				Screenshot()
				shots = 1
				TourEvent(257, ID.view + tour.view % #VIEWS + 1) -- the next view's button
			elseif shots == 1 and t >= seconds * 0.9 then
				Screenshot()
				shots = 2
			end
			local keysDone = not waitKeys or (keyedView and keyedMenu)
			if (t >= seconds and keysDone) or os.time() - wallStarted > wallLimit then break end
		end
	end
	_Gfx.Dlg({kind = 2, name = MENU})
	return frames
end
