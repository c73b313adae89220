-- _fire.lua: the boot script of the sample game.
-- Opens the console and the log file, creates the window and the device, runs frames until the
-- window is closed. Started with the word "headless" (./run.sh does so without a display) it
-- quits by itself after a few seconds.

_LibraryRegister("string_lua, table_lua, math_lua, os_lua, Single, App, Dbg, NewState, Net, Common")

local HEADLESS_SECONDS = 3

function main()
	local headless = _App.CommandLineCheck("headless") > 0
	_App.ConsoleInit("Fire console", TOW("fire.log"), 0, 0, 640, 400, 3)
	Cmn_Log("Fire sample game, started " .. _App.GetStartTime() .. "\n")
	if headless then
		Cmn_Log("headless: quitting after " .. HEADLESS_SECONDS .. " s\n")
	end

	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("Fire sample game", 100, 100, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 640, 480) ~= 1 then
		DBGE("The device could not be created.\n")
		return 1
	end
	local w, h = _App.GetScreenSize()
	Cmn_Log(string.format("device: %d x %d\n", w, h))
	_App.DXUTMainLoopStart()

	-- With a URL on the command line (./run.sh http://127.0.0.1:8000/), post a small form to it.
	_NewState.DoFile("net_demo.lua")
	NetDemo()

	local started = os.time()
	local frames = 0
	while uc_exit_from_app ~= 1 do
		_FrameMove_Update(1, 1, 1)
		frames = frames + 1
		if headless and os.time() - started >= HEADLESS_SECONDS then
			break
		end
	end

	_App.DXUTMainLoopEnd()
	Cmn_Log(string.format("%d frames in %d s; bye\n", frames, os.time() - started))
	return 0
end
