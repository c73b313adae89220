-- snd_demo.lua: the sample game's sound. Load it with _NewState.DoFile("snd_demo.lua") and call
-- SndDemo() once the device runs: it registers three sounds of game/sounds/ (made by
-- scripts/make_game_sounds.sh) in resource group 4, starts the music streamed from Ogg in a loop
-- and a hum in 3D, and then, on every frame step,
-- moves the hum round the listener, plays a 2D blip every SND_DEMO_BLIP_SECONDS (panned from
-- side to side) and logs _Snd.StatsStrShort every SND_DEMO_STATS_SECONDS. The frame work rides
-- on _FrameMove_Update, which the demo wraps, so the game's own loop needs no change.

_LibraryRegister("Snd")

local SND_DEMO_BLIP_SECONDS = 1.5
local SND_DEMO_STATS_SECONDS = 2.0
local SND_DEMO_ORBIT_SECONDS = 4.0
local SND_DEMO_ORBIT_RADIUS = 6.0

local hum, t0, nextBlip, nextStats
local blips = 0

-- One frame of the demo: the hum's orbit (the listener looks along +y with -z up, so the
-- circle lies in the x-y plane), the blip timer and the statistics.
local function SndDemoFrame()
	local now = _Sys.GetGlobalTime()
	local a = 2 * math.pi * (now - t0) / SND_DEMO_ORBIT_SECONDS
	_Snd.AdjustNotePos(hum, 0, SND_DEMO_ORBIT_RADIUS * math.cos(a), SND_DEMO_ORBIT_RADIUS * math.sin(a), 0)
	if now >= nextBlip then
		blips = blips + 1
		local pan = (blips % 3) - 1
		_Snd.Play2DEx("demo_blip", 0, 0, 0.8, -1, pan)
		nextBlip = now + SND_DEMO_BLIP_SECONDS
	end
	if now >= nextStats then
		Cmn_Log("sound notes:\n" .. (_Snd.StatsStrShort() or "(none)\n"))
		nextStats = now + SND_DEMO_STATS_SECONDS
	end
end

function SndDemo()
	_Sys.Res_SetId(4)
	_Sys.Res_SetSound("demo_music", "sounds\\music", "cvol stream music", 1, 1, 10)
	_Sys.Res_SetSound2d("demo_blip", "sounds\\blip", 4)
	_Sys.Res_SetSound3d("demo_hum", "sounds\\hum", 1, 2, 40)
	_Sys.Res_Load()

	local music = _Snd.Play2D("demo_music", 0, 1)
	hum = _Snd.Play3DEx("demo_hum", 0, 1, SND_DEMO_ORBIT_RADIUS, 0, 0)
	Cmn_Log(string.format("sound: music %d, hum %d, music length %.2f s\n", music, hum,
		_Snd.GetSampleTime("demo_music")))
	t0 = _Sys.GetGlobalTime()
	nextBlip = t0 + 0.5
	nextStats = t0 + SND_DEMO_STATS_SECONDS

	local frameMove = _FrameMove_Update
	function _FrameMove_Update(messages, sound, render)
		local result = frameMove(messages, sound, render)
		SndDemoFrame()
		return result
	end
end
