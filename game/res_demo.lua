-- res_demo.lua: the sample game's resources. Registers a texture with two UV frames in group 1,
-- a fake standing for it and a recorded state block in group 2, loads both groups and logs what
-- it got and the resource statistics, converts a GIF to a BMP next to it, then frees group 1
-- (the fake in group 2 loses its target). Drawing them comes with the render pipeline.

function ResDemoStates(n)
	return 0
end

function ResDemo()
	_Sys.Res_SetId(1)
	local logo = _Sys.Res_SetTexture({name = "demo_logo", file = "res_demo.png",
		uv_whxy = {{{0.5, 1, 0, 0}, {0.5, 1, 0.5, 0}}}})
	_Sys.Res_SetId(2)
	local alias = _Sys.Res_SetTexture({name = "demo_alias", fake = 1, fake_name = "demo_logo"})
	local states = _Sys.Res_SetStateBlock({name = "demo_states", lua_function = "ResDemoStates"})
	_Sys.Res_SetId(1, 2)
	_Sys.Res_Load()
	Cmn_Log(string.format("res: logo id %d loaded %d, alias id %d loaded %d, states id %d loaded %d\n",
		logo, _Sys.Res_IsLoaded(logo), alias, _Sys.Res_IsLoaded(alias), states, _Sys.Res_IsLoaded(states)))
	Cmn_Log(_Sys.Res_StatsStr())

	local converted = _App.GifConvert("res_demo.gif", "res_demo.bmp")
	Cmn_Log("res: GIF converted: " .. converted .. "\n")

	_Sys.Res_SetId(1)
	_Sys.Res_Delete()
	local id, loaded = _Sys.Res_GetId("demo_alias")
	Cmn_Log(string.format("res: group 1 freed; logo id %d, alias loaded %d\n", (_Sys.Res_GetId("demo_logo")), loaded))
end
