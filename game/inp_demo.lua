-- inp_demo.lua: the sample game's input. Load it with _NewState.DoFile("inp_demo.lua") and call
-- InpDemo() once the device runs: it checks the devices (logging uc_inp_init), starts the kind
-- named on the command line ("di": DirectInput game controllers, one per player; "raw": raw
-- keyboards when there are any; otherwise the standard keyboard and mouse), then, every frame,
-- logs each player's newly pressed action and ends the main loop when player 1 presses escape
-- (Escape, or a pad's Start).

_LibraryRegister("Input")

-- The kind asked for on the command line: 1 DirectInput, 2 raw input, 0 standard.
local function InpDemoKind()
	if _App.CommandLineCheck("di") > 0 then
		return 1
	end
	if _App.CommandLineCheck("raw") > 0 and uc_inp_init.rawi_keyboard > 0 then
		return 2
	end
	return 0
end

-- Starts input and gives every player its device; returns the number of players.
function InpDemoStart()
	_Inp.CheckDevices()
	Cmn_Log(string.format("input: di_devices=%d rawi_devices=%d rawi_mouse=%d rawi_keyboard=%d\n",
		uc_inp_init.di_devices, uc_inp_init.rawi_devices, uc_inp_init.rawi_mouse, uc_inp_init.rawi_keyboard))
	local kind = InpDemoKind()
	_Inp.SetActiveDevice({start_device = kind})
	_Inp.Start()
	local players = _Inp.GetMaxPlayers()
	if kind == 0 then
		players = 1
	end
	for p = 1, players do
		if kind == 1 then
			_Inp.SetRawDevice({player = p, system = 1, device = p - 1})
		elseif kind == 2 then
			-- Arrows, Enter / X / C and Escape on keyboard p.
			_Inp.SetRawDevice({player = p, system = 2, device = p - 1, raw_typ = 0,
				kl = 37, kr = 39, ku = 38, kd = 40, kf1 = 13, kf2 = 88, kf3 = 67, esc = 27})
		else
			_Inp.SetRawDevice({player = p, system = 0, device = 0})
		end
	end
	_Inp.SetPlayers(players)
	Cmn_Log(string.format("input: kind %d, %d player(s)\n", kind, players))
	return players
end

-- Starts input and puts the demo's check after every frame step: each player's newly pressed
-- action is logged, and player 1's escape ends the main loop (uc_exit_from_app = 1).
function InpDemo()
	local players = InpDemoStart()
	local frameUpdate = _FrameMove_Update
	function _FrameMove_Update(messages, sound, render)
		frameUpdate(messages, sound, render)
		for p = 0, players - 1 do
			local action = _Inp.Map_AnyPressed(p)
			if action >= 0 then
				Cmn_Log(string.format("input: player %d pressed action %d\n", p + 1, action))
			end
		end
		if _Inp.Map_State(0, 7) >= 1 and uc_exit_from_app ~= 1 then
			Cmn_Log("input: player 1 escape: quitting\n")
			uc_exit_from_app = 1
		end
	end
end
