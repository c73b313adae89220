-- _fire.lua: the boot script of the sample game.
-- Opens the console and the log file, creates the window and the device, runs the demos, then
-- shows their views in turn until the window is closed (tour.lua). Started with the word
-- "headless" (./run.sh does so without a display) it quits by itself after a few seconds (12 with
-- the word "linger"; with "waitkeys" not before player 1 has changed the view and hidden the menu
-- with keys, for a test that types them on a machine of any speed, ten minutes at most). On the way it shows the shell's services: the user folder and the hardware
-- settings, a language file, and a setting kept in the registry.

_LibraryRegister("string_lua, table_lua, math_lua, os_lua, Single, App, Sys, Io, Dbg, NewState, Net, Common")

local HEADLESS_SECONDS = 3

-- The APP keys of the language file (UTF-16 texts), filled by _Sys.SetLang.
LANG = {}
function uc_LangSet(key, value)
	LANG[key] = value
	return 0
end

function main()
	local headless = _App.CommandLineCheck("headless") > 0
	if _App.CommandLineCheck("linger") > 0 then
		HEADLESS_SECONDS = 12 -- a slow or busy machine still sees every view
	end
	local waitKeys = _App.CommandLineCheck("waitkeys") > 0
	_App.ConsoleInit("Fire console", TOW("fire.log"), 0, 0, 640, 400, 3)
	Cmn_Log("Fire sample game, started " .. _App.GetStartTime() .. "\n")
	if headless then
		Cmn_Log("headless: quitting after " .. HEADLESS_SECONDS .. " s\n")
	end

	-- The user folder holds "hdw4.set"; the language file is found through the search list
	-- (common\ is on it) and hands its APP keys to uc_LangSet.
	_Io.Dir_UserInit("FireSample")
	_Sys.LoadHdwSet()
	_Sys.SetLang("lang_en.txt")
	Cmn_Log("language: " .. WTOU8(LANG.game_title or "") .. "\n")

	-- A setting that lives between runs: how many times the game has started.
	_App.RegSetSubKey("Software\\Fire\\Sample")
	local runs = _App.RegReadInt(0, "runs") + 1
	_App.RegWriteInt(0, "runs", runs)
	Cmn_Log("run number " .. runs .. " (kept in the registry)\n")

	_NewState.DoFile("hdr_demo.lua") -- graphics quality 2 for HDR (not with "nohdr")
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("Fire sample game", 100, 100, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 640, 480) ~= 1 then
		DBGE("The device could not be created.\n")
		return 1
	end
	local w, h = _App.GetScreenSize()
	Cmn_Log(string.format("device: %d x %d\n", w, h))
	_App.DXUTMainLoopStart()
	_NewState.DoFile("dlg_demo.lua") if DlgDemo(headless) == "quit" then _App.DXUTMainLoopEnd() return 0 end
	_NewState.DoFile("res_demo.lua") ResDemo()
	_NewState.DoFile("scene_demo.lua") SceneDemo()
	_NewState.DoFile("render_demo.lua") RenderDemo(headless)
	_NewState.DoFile("fx_demo.lua") FxDemo()
	_NewState.DoFile("snd_demo.lua") SndDemo()
	_NewState.DoFile("part_demo.lua") PartDemo()
	_NewState.DoFile("go_demo.lua") GoDemo()
	_NewState.DoFile("vid_demo.lua") VidDemo()
	HdrDemo(headless)

	-- With a URL on the command line (./run.sh http://127.0.0.1:8000/), post a small form to it.
	_NewState.DoFile("net_demo.lua")
	NetDemo()
	_NewState.DoFile("inp_demo.lua") InpDemo() -- "di" or "raw" on the command line; Escape quits

	-- The tour: the views in turn, a menu to switch them and the keys (see tour.lua).
	local started = os.time()
	_NewState.DoFile("tour.lua")
	local frames = Tour(headless, HEADLESS_SECONDS, waitKeys)

	_App.DXUTMainLoopEnd()
	Cmn_Log(string.format("%d frames in %d s; bye\n", frames, os.time() - started))
	return 0
end
