-- fx_demo.lua: the sample game's effect and recorded states. Registers the effect of fx\demo.fx
-- and a state-block resource whose function logs each recording (at load and again after every
-- device reset), loads them and logs what it got. The effect loads only at graphics quality 2
-- and above; drawing with it comes with the render pipeline.

local recordings = 0

function FxDemoStates(n)
	recordings = recordings + 1
	Cmn_Log(string.format("fx: state block recorded (%s)\n", recordings == 1 and "load" or "after a reset"))
	return 0
end

function FxDemo()
	_Sys.Res_SetId(3)
	local effect = _Sys.Res_SetEffect({name = "fx_demo", file = "fx\\demo.fx"})
	local states = _Sys.Res_SetStateBlock({name = "fx_demo_states", lua_function = "FxDemoStates"})
	_Sys.Res_Load()
	Cmn_Log(string.format("fx: effect id %d loaded %d (quality 2 loads it), states id %d loaded %d\n",
		effect, _Sys.Res_IsLoaded(effect), states, _Sys.Res_IsLoaded(states)))
	Cmn_Log(_Sys.Res_StatsStr())
end
