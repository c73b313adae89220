-- packed_part.lua: a second script of the packed game, loaded from fire.mf by _NewState.DoFile.
PACKED_PART = "loaded"
