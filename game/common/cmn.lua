-- cmn.lua: the helpers every script of the game shares ("Common" library).

-- A line in the log, in the information colour.
function Cmn_Log(text)
	DBGI(text)
end

-- Runs a line typed in the console as script code; reports what goes wrong.
function Cmn_ExecuteString(text)
	local chunk, err = loadstring(text, "console")
	if not chunk then
		DBGE(err .. "\n")
		return
	end
	local ok, msg = pcall(chunk)
	if not ok then
		DBGE(tostring(msg) .. "\n")
	end
end
