-- _fire.lua of the packed game (examples/pack/): this script itself is read from fire.mf.
-- What the archive holds is found by its bare name, as if it lay in the game folder: scripts,
-- textures, scenes, effects and shader files, Ogg sounds and videos. WAV sounds and language
-- files are read from disk only: they stay beside fire.mf.
_LibraryRegister("string_lua, math_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GfxSb, Snd, NewState")

function main()
	_App.ConsoleInit("packed", TOW("example.log"), 0, 0, 0, 0, 3)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("packed game", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 160, 120) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()
	_Snd.SetGlobalVolume(100, 100)

	_NewState.DoFile("packed_part.lua")          -- another script from the archive
	local crate = _Sys.Res_SetTexture({name = "crate", file = "scene_crate"}) -- the archive's PNG
	_Gfx.MaterialExCreate({name = "crate"}) -- the scene's material, made before it loads
	local cube = _Sys.Res_SetScene({name = "cube", file = "scene_cube.bmf"})  -- the archive's scene
	local blip = _Sys.Res_SetSound2d("blip", "sounds\\blip", 1)                -- a WAV on disk
	_Sys.Res_Load()
	DBGI(string.format("packed: part %s, texture %d, scene %d, sound %d\n", tostring(PACKED_PART),
		_Sys.Res_IsLoaded(crate), _Sys.Res_IsLoaded(cube), _Sys.Res_IsLoaded(blip)))
	_FrameMove_Update(1, 1, 1)
	return 0
end
