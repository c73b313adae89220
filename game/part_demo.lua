-- part_demo.lua: interpolation tracks and particle descriptions in the sample game. Loads the
-- interpolation table part_demo.bmf, lists its tracks, moves one sprite of the render demo's
-- sprite layer along the "f3_path" track while the "f1_fade" track grows and shrinks it, and
-- builds the particle descriptions the game's emitters start from (sparks and smoke; the
-- emitters show once game objects spawn them).

local FRAMES = 60

function PartDemo()
	_LibraryRegister("UD, Gfx")
	_Sys.InterpLoad({name = "part_demo.bmf", type = "f3"})
	_Sys.InitInterpolatorsTabs()
	local function names(t)
		local out, i = {}, 1
		while t[tostring(i)] do out[#out + 1] = t[tostring(i)] i = i + 1 end
		return table.concat(out, ", ")
	end
	Cmn_Log("uc_interp_f1: " .. names(uc_interp_f1) .. "\n")
	Cmn_Log("uc_interp_f3: " .. names(uc_interp_f3) .. "\n")

	PART_SPARKS = _UD.ParticleCreateTab({
		type = "blast",
		emit_at_once = {value_start = {40}},
		emiter_direction = {value_start = {{-60, 0, 0}, {120, 360, 0}}, start_random = "component"},
		speed = {time = {0.6}, value_start = {3, 2}, value_fin = {0}},
		size = {time = {0.6}, value_interp = "f1_spark_size", value_start = {0.1}},
		color = {value_start = {{1, 0.8, 0.3, 1}}},
		gravity = {value_start = {{0, -2, 0}}},
		kill = "time", kill_time = {value_start = {0.6}},
	})
	PART_SMOKE = _UD.ParticleCreateTab({
		type = "continuous",
		emit_per_sec = {value_start = {12}},
		emiter_time = {value_start = {4}},
		emiter_direction = {value_start = {{80, 0, 0}, {20, 360, 0}}, start_random = "component"},
		speed = {value_start = {0.4}},
		size = {time = {2}, value_start = {0.2}, value_fin = {0.6}},
		color = {time = {2}, value_start = {{0.5, 0.5, 0.5, 0.6}}, value_fin = {{0.2, 0.2, 0.2, 0}}},
		depend = "size_on_time col_on_time",
		kill = "time", kill_time = {value_start = {2, 1}},
	})
	Cmn_Log(string.format("particles: sparks %s, smoke %s\n", tostring(PART_SPARKS ~= nil), tostring(PART_SMOKE ~= nil)))

	local path, fade = _Sys.InterpFind("f3_path"), _Sys.InterpFind("f1_fade")
	if not path or not fade then
		DBGE("part_demo.bmf: tracks missing\n")
		return
	end
	_Gfx.LayerSetActive("demo_sprites")
	local sprite = _UD.MatrixCreateEx(0, 0, 1, 0, 0, 0, 48, 48, 1)
	_Gfx.AddObjSprite(sprite)
	-- One step along the tracks (looping); the tour of _fire.lua keeps calling it.
	function PartDemoStep(frame)
		local t = frame / FRAMES
		local x, y = _Sys.InterpGetLoop3(path, t)
		local s = 16 + 48 * _Sys.InterpGetLoop(fade, t)
		_UD.MatrixSet(sprite, x, y, 1, 0, 0, 0, s, s, 1)
	end
	for frame = 0, FRAMES do
		if uc_exit_from_app == 1 then break end
		PartDemoStep(frame)
		_FrameMove_Update(1, 1, 1)
	end
	local x, y = _Sys.InterpGet3(path, 1)
	Cmn_Log(string.format("interp: path ends at %d, %d after %d frames\n", x, y, FRAMES))
end
