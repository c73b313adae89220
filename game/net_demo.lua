-- net_demo.lua: posts a small form to a URL given on the command line and logs the answer.
-- Load it with _NewState.DoFile("net_demo.lua") and call NetDemo() once the device runs: it
-- looks for a token starting with "http://" or "https://" on the command line (or takes the
-- URL given to it), queues the post with _Net.HTTPPost, keeps the frames running while it polls
-- _Net.Option(25, id) once per frame, then logs the result. Without a URL it does nothing.

_LibraryRegister("Net")

local NET_DEMO_MAX_SECONDS = 30

-- The first command-line token that looks like an HTTP URL, or nil.
function NetDemoUrl()
	for i = 1, _App.CommandLineSize() do
		local token = _App.CommandLineGet(i)
		if token and (string.sub(token, 1, 7) == "http://" or string.sub(token, 1, 8) == "https://") then
			return token
		end
	end
	return nil
end

-- Posts to `url` (default: NetDemoUrl()). Returns the request's status (1 done, 2 failed, 0 when
-- it did not end in time or the window closed first) or nil without a URL.
function NetDemo(url)
	url = url or NetDemoUrl()
	if not url then
		return nil
	end
	local id = _Net.HTTPPost({
		kind = 1,
		url = url,
		use_http_post = 1,
		{ typ = 2, form_name = "game", buffer_name = "fire sample" },
		{ typ = 2, form_name = "started", buffer_name = _App.GetStartTime() },
	})
	Cmn_Log("net: posting to " .. url .. " (request " .. id .. ")\n")

	local started = os.time()
	local status = 0
	local frames = 0
	while uc_exit_from_app ~= 1 and os.time() - started < NET_DEMO_MAX_SECONDS do
		_FrameMove_Update(1, 1, 1)
		frames = frames + 1
		status = _Net.Option(25, id) or 2
		if status ~= 0 then
			break
		end
	end

	local result, reply, size = _Net.Option(22, id)
	if status == 1 then
		Cmn_Log(string.format("net: request %d done after %d frames, %d bytes:\n%s\n", id, frames, size, reply))
	elseif status == 2 then
		Cmn_Log(string.format("net: request %d failed, code %d\n", id, result or -1))
	else
		Cmn_Log(string.format("net: request %d still running after %d frames; given up\n", id, frames))
	end
	_Net.Option(23, id)
	return status
end
