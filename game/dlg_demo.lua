-- dlg_demo.lua: the sample game's opening menu, built with _Gfx.Dlg. A title, Play, Settings
-- (the device-settings dialog "__d3dsettings") and Quit, a check box and a slider that change
-- the menu's background, an edit box for the player's name and a list box of levels. The controls
-- slide in, the cursor animates through the seven frames that make_dlg_cursor.sh draws, and
-- after Play a loading dialog counts the loading screen's calls while the menu's scene loads.
-- Without a display (headless) the menu presses its own controls as a player would and goes on.
-- DlgDemo returns "quit" when the player chose Quit.

local MENU, LOADING = "dlg_demo_menu", "dlg_demo_loading"
local W_, H_ = 360, 420
local ID = {title = 1, play = 2, settings = 3, quit = 4, dark = 5, bright = 6, name = 7, levels = 8,
	progress = 20}
local state = {done = false, quit = false, dark = false, bright = 60, shown = 0, step = 0}

-- The menu's background from the check box and the slider.
local function Background()
	local v = state.bright / 100
	local c = state.dark and {r = 0.05 * v, g = 0.05 * v, b = 0.12 * v, a = 0.9}
		or {r = 0.25 * v, g = 0.4 * v, b = 0.75 * v, a = 0.9}
	_Gfx.Dlg({kind = 5, name = MENU})
	_Gfx.Dlg({kind = 15, cAll = c})
end

-- GUI events of the menu: (event code, control id, control).
function DlgDemoEvent(code, id, control)
	if code == 257 and id == ID.play then
		state.done = true
	elseif code == 257 and id == ID.settings then
		_Gfx.Dlg({kind = 1, name = "__d3dsettings"})
	elseif code == 257 and id == ID.quit then
		state.quit, state.done = true, true
	elseif code == 1025 and id == ID.dark then
		state.dark = _Gfx.Dlg({kind = 121, ID = ID.dark}) == 1
		Background()
	elseif code == 1281 and id == ID.bright then
		state.bright = _Gfx.Dlg({kind = 113, ID = ID.bright})
		Background()
	elseif (code == 1537 or code == 1538) and id == ID.name then
		Cmn_Log("dialogs: player name " .. _Gfx.Dlg({kind = 182, ID = ID.name}) .. "\n")
	elseif code == 1794 and id == ID.levels then
		Cmn_Log("dialogs: level " .. _Gfx.Dlg({kind = 223, ID = ID.levels}) .. "\n")
	end
	return 0
end

-- Called by the loading screen at most every 0.1 s while resources load.
function ucLoadingScreenInfo()
	state.shown = state.shown + 1
	_Gfx.Dlg({kind = 5, name = LOADING})
	_Gfx.Dlg({kind = 117, ID = ID.progress, Text = TOW("Loading" .. string.rep(".", state.shown))})
	return 0
end

function DlgDemoReset()
	Cmn_Log("dialogs: device reset\n")
end

local function Add(t)
	_Gfx.Dlg(t)
	_Gfx.Dlg({kind = 177, ID = t.ID, x = 7, y = 2, speed = 2}) -- slide in from off the edge
end

local function BuildMenu(w, h)
	_Gfx.Dlg({kind = 90})
	_Gfx.Dlg({kind = 1, name = MENU})
	_Gfx.Dlg({kind = 6, name = "DlgDemoEvent"})
	_Gfx.Dlg({kind = 7, name = "DlgDemoReset"})
	_Gfx.Dlg({kind = 10, width = W_, height = H_})
	_Gfx.Dlg({kind = 11, x = (w - W_) / 2, y = (h - H_) / 2})
	_Gfx.Dlg({kind = 9, index = 1, font = TOW("Arial"), height = 36, weight = 700})
	Background()
	_Gfx.Dlg({kind = 101, ID = ID.title, Text = TOW("Fire"), x = 0, y = 10, width = W_, height = 44})
	_Gfx.Dlg({kind = 118, ID = ID.title, Element = 0, index = 1, TextFormat = 5}) -- centred
	Add({kind = 102, ID = ID.play, Text = TOW("Play"), x = 80, y = 70, width = 200, height = 32, IsDefault = 1})
	Add({kind = 102, ID = ID.settings, Text = TOW("Settings"), x = 80, y = 110, width = 200, height = 32})
	Add({kind = 102, ID = ID.quit, Text = TOW("Quit"), x = 80, y = 150, width = 200, height = 32})
	Add({kind = 103, ID = ID.dark, Text = TOW("Dark background"), x = 80, y = 195, width = 200, height = 22})
	Add({kind = 106, ID = ID.bright, x = 80, y = 225, width = 200, height = 22, min = 10, max = 100,
		value = state.bright})
	Add({kind = 107, ID = ID.name, Text = TOW("Player"), x = 80, y = 255, width = 200, height = 34})
	Add({kind = 109, ID = ID.levels, x = 80, y = 300, width = 200, height = 100})
	for _, level in ipairs({"Meadow", "Forest", "Mountain", "Volcano"}) do
		_Gfx.Dlg({kind = 216, ID = ID.levels, Text = TOW(level)})
	end
end

-- Without a display nobody clicks: the menu presses its controls itself, a moment of game time
-- apart (after the half second the controls take to slide in), and saves one screenshot in
-- logs\pics\. Game time, not the processor's: a busy machine runs the same frames, only slower.
local steps = {
	function()
		_Gfx.Dlg({kind = 120, ID = ID.dark, Checked = 1})
		DlgDemoEvent(1025, ID.dark)
	end,
	function()
		_Gfx.Dlg({kind = 114, ID = ID.bright, value = 95})
		DlgDemoEvent(1281, ID.bright)
	end,
	function()
		_Gfx.Dlg({kind = 181, ID = ID.name, Text = TOW("Headless")})
		DlgDemoEvent(1537, ID.name)
	end,
	function() _Gfx.Dlg({kind = 225, ID = ID.levels, index = 2}) end,
	function()
		_Io.Dir_Create("logs")
		_Io.Dir_Create("logs/pics")
		_Gfx.SaveScreenShot()
		DlgDemoEvent(257, ID.play)
	end,
}
local function PressAll(started)
	local due = math.floor((_Sys.GetGlobalTime() - started - 0.6) / 0.15) + 1
	while state.step < due and state.step < #steps do
		state.step = state.step + 1
		steps[state.step]()
	end
end

function DlgDemo(headless)
	_LibraryRegister("UD, Gfx")
	local w, h = _App.GetScreenSize()
	_Sys.Res_SetId(6)
	for i = 0, 6 do
		_Sys.Res_SetTexture({name = "dlg_cursor" .. i, file = "dlg_cursor" .. i .. ".png"})
	end
	_Sys.Res_Load()

	_Gfx.LayerInsert({{name = "dlg_demo_begin"}})
	_Gfx.OrderListAdd("dlg_demo")
	_Gfx.OrderInsert({{name = "dlg_demo_begin"}})
	_Gfx.TargetAdd({order = "dlg_demo", type = "normal"})
	_Gfx.TargetAdd({type = "present"})
	_Gfx.LayerSetActive("dlg_demo_begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF101820, 1, 1.0, 0, 0)
	_Gfx.AddSceneEnd(0)

	BuildMenu(w, h)
	_Gfx.CursorShow(1)
	local frame, started = 0, _Sys.GetGlobalTime()
	while not state.done and uc_exit_from_app ~= 1 do
		frame = frame + 1
		if headless then PressAll(started) end
		_FrameMove_Update(1, 1, 1)
	end
	_Gfx.Dlg({kind = 2, name = MENU})
	if state.quit then
		Cmn_Log("dialogs: quit from the menu\n")
		_Gfx.TargetClear()
		return "quit"
	end

	-- The loading dialog, updated by ucLoadingScreenInfo while the scene loads.
	_Gfx.Dlg({kind = 1, name = LOADING})
	_Gfx.Dlg({kind = 10, width = 300, height = 60})
	_Gfx.Dlg({kind = 11, x = (w - 300) / 2, y = (h - 60) / 2})
	_Gfx.Dlg({kind = 15, cAll = {r = 0, g = 0, b = 0, a = 0.7}})
	_Gfx.Dlg({kind = 101, ID = ID.progress, Text = TOW("Loading"), x = 0, y = 0, width = 300, height = 60})
	_Gfx.LoadingScreenInfoState(1)
	_Sys.Res_SetId(6)
	_Gfx.MaterialExCreate({name = "crate"}) -- the cube's material, made before its scene loads
	_Sys.Res_SetScene({name = "dlg_demo_scene", file = "scene_cube.bmf"})
	_Sys.Res_SetStateBlock({name = "dlg_demo_states", lua_function = "DlgDemoStates"})
	_Sys.Res_Load()
	_Gfx.Dlg({kind = 2, name = LOADING})
	_Gfx.TargetClear()
	Cmn_Log(string.format("dialogs: menu done after %d frames, loading screen shown %d times\n", frame,
		state.shown))
end

function DlgDemoStates()
	return 0
end
