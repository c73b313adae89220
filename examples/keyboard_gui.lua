-- keyboard_gui.lua: keyboard and GUI together. A name box and a difficulty combo box, and player
-- 1 reading the standard keyboard. Run it from the sample game's folder (a window is needed:
-- the keys come from it):
--   cd game && ../build/release/fire _START_ ../examples/keyboard_gui.lua
-- Click the name box and type: the letters go into the box and, at the same time, into player
-- 1's action slots (Z, Enter or Space is action 4, X action 5, C action 6, the arrows 0 to 3).
-- Click the combo box, pick a line with the arrow keys and Enter: no event comes (the log shows
-- none), yet the selection changed; the script reads it. Escape quits.
_LibraryRegister("string_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, Input")

local ID = {name = 1, level = 2}
local W, H = 320, 240

-- GUI events of the dialog: (event code, control id, control); must return a number.
function OnGui(code, id)
	DBGI(string.format("keyboard_gui: event %d from control %d\n", code, id))
	return 0
end

function main()
	_App.ConsoleInit("keyboard and gui", TOW("example.log"), 0, 0, 0, 0, 3)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("keyboard and gui", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, W, H) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()

	-- Player 1 on the standard keyboard and mouse.
	_Inp.CheckDevices()
	_Inp.SetActiveDevice({start_device = 0})
	_Inp.Start()
	_Inp.SetRawDevice({player = 1, system = 0, device = 0})
	_Inp.SetPlayers(1)

	-- A scene with nothing in it but the clear, so the present target draws the dialog.
	_Gfx.LayerInsert({{name = "begin"}})
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert({{name = "begin"}})
	_Gfx.TargetAdd({order = "main", type = "normal"})
	_Gfx.TargetAdd({type = "present"})
	_Gfx.LayerSetActive("begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF203050, 1, 1.0, 0, 0)
	_Gfx.AddSceneEnd(0)

	_Gfx.Dlg({kind = 90})
	_Gfx.Dlg({kind = 1, name = "menu"})
	_Gfx.Dlg({kind = 6, name = "OnGui"})
	_Gfx.Dlg({kind = 10, width = W, height = H})
	_Gfx.Dlg({kind = 11, x = 0, y = 0})
	_Gfx.Dlg({kind = 107, ID = ID.name, Text = TOW(""), x = 20, y = 20, width = 200, height = 34})
	_Gfx.Dlg({kind = 105, ID = ID.level, x = 20, y = 80, width = 200, height = 30})
	for _, text in ipairs({"Easy", "Normal", "Hard"}) do
		_Gfx.Dlg({kind = 141, ID = ID.level, Text = TOW(text)})
	end
	DBGI("keyboard_gui: ready\n")

	local started = _Sys.GetGlobalTime()
	local level = _Gfx.Dlg({kind = 157, ID = ID.level})
	repeat
		_FrameMove_Update(1, 1, 1)
		local action = _Inp.Map_AnyPressed(0)
		if action >= 0 then
			DBGI(string.format("keyboard_gui: player 1 action %d\n", action))
		end
		-- The combo box's selection, read every frame: chosen by keyboard, it sends no event.
		local now = _Gfx.Dlg({kind = 157, ID = ID.level})
		if now ~= level then
			level = now
			DBGI(string.format("keyboard_gui: level %d (%s)\n", level, _Gfx.Dlg({kind = 158, ID = ID.level})))
		end
	until _Inp.Map_State(0, 7) >= 1 or uc_exit_from_app == 1 or _Sys.GetGlobalTime() - started > 120
	DBGI("keyboard_gui: name " .. _Gfx.Dlg({kind = 182, ID = ID.name}) .. "\n")
	_App.DXUTMainLoopEnd()
	return 0
end
