// inp_steps_fire_test.cpp: key presses that reach `fire` while objects move in fixed steps. A
// game runs _GoL.FrameMove(1) with frames of 0.1 s (ten fixed steps, message steps between them)
// in a real window under Xvfb; xdotool presses Z. The script logs what it reads each frame and
// what an object's step function sees, and the test reads those lines: a press that arrived
// during the steps is seen in the next frame, once, with Map_Pressed 1, a held key counts one a
// frame, and a tap is never lost. Nothing here races the clock: the test waits for the script's
// own lines and presses again until a press has landed during the steps.
#include "common/firerun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace fire_test;

namespace {

const std::string kScript = std::string(kOpenDeviceLua) + R"(
_LibraryRegister("string_lua, table_lua, math_lua, os_lua, io_lua, Single, App, Sys, Io, Dbg, UD, Gfx, GO, GoL, Input")
frame = 0
downAtStart = 0
seenInSteps = -1
-- Each fixed step takes a little processor time, so that most of a frame's time is spent in
-- the steps and a key press is likely to arrive during them.
function Step(o, n, dt)
	local t = os.clock()
	while os.clock() - t < 0.003 do end
	if downAtStart == 0 and seenInSteps ~= frame and _Inp.IsKeyDown(90) == 1 then
		seenInSteps = frame
		DBGI("S " .. frame .. "\n")
	end
	return 0
end
function main()
	if not OpenDevice("keys in steps", 160, 120) then return 1 end
	_Inp.SetActiveDevice({start_device = 0})
	_Inp.Start()
	_Inp.SetPlayers(1)
	if not _GO.Create({o = {t = "none"}, g = {collide = 1, f = "Step"}}) then DBGI("no object\n") return 1 end
	local started = os.time() -- a bound only for a test that never says stop
	local last = ""
	DBGI("ready\n")
	while os.time() - started < 900 do
		_FrameMove_Update(1, 1, 1)
		frame = frame + 1
		local now, pressed, down = _Inp.IsKeyDownNow(90), _Inp.Map_Pressed(0, 4), _Inp.IsKeyDown(90)
		local line = now .. " " .. pressed .. " " .. down
		if line ~= "0 0 0" or last ~= "0 0 0" then DBGI("F " .. frame .. " " .. line .. "\n") end
		last = line
		if frame % 20 == 0 then
			DBGI("T " .. frame .. "\n")
			local f = io.open("stop")
			if f then f:close() break end
		end
		downAtStart = down
		_GoL.FrameMove(1)
	end
	DBGI("bye\n")
	_App.DXUTMainLoopEnd()
	return 0
end
)";

// One line of the script's log: kind 'F' (a frame: key queued, hold counter, key down), 'S' (a
// step saw the key go down in that frame) or 'T' (a heartbeat).
struct Line
{
	char kind;
	int frame, now = 0, pressed = 0, down = 0;
};

std::vector<Line> Lines(const std::string &log)
{
	std::vector<Line> out;
	std::istringstream in(log);
	std::string text;
	while (std::getline(in, text)) {
		if (text.size() < 3 || text[1] != ' ' || (text[0] != 'F' && text[0] != 'S' && text[0] != 'T'))
			continue;
		std::istringstream w(text.substr(2));
		Line l{text[0], 0};
		w >> l.frame;
		if (l.kind == 'F')
			w >> l.now >> l.pressed >> l.down;
		if (w)
			out.push_back(l);
	}
	return out;
}

// What one press looked like to the script, from the lines at and after `from`.
struct Press
{
	bool found = false;
	bool inSteps = false;  // a step saw it first
	int stepFrame = -1;    // the frame whose steps saw it
	int firstFrame = -1;   // the first frame line with the key down or queued
	std::vector<Line> held; // the frame lines from firstFrame while the key is down
};

Press FindPress(const std::vector<Line> &lines, size_t from)
{
	Press p;
	for (size_t i = from; i < lines.size(); i++) {
		const Line &l = lines[i];
		if (!p.found && l.kind == 'S') {
			p.inSteps = true;
			p.stepFrame = l.frame;
		}
		if (l.kind != 'F')
			continue;
		if (!p.found && (l.now || l.down || l.pressed)) {
			p.found = true;
			p.firstFrame = l.frame;
		}
		if (p.found) {
			if (!l.down && !l.pressed && !l.now)
				break;
			p.held.push_back(l);
		}
	}
	return p;
}

TEST(InpStepsFire, APressDuringTheStepsIsSeenOnceInTheNextFrame)
{
	XdoDisplay x(301, 370);
	if (!x.Installed())
		GTEST_SKIP() << XdoDisplay::kMissing;
	ASSERT_TRUE(x.Up()) << "Xvfb did not start";
	TempDir dir;
	dir.Write("_fire.lua", kScript);
	std::vector<std::string> env = x.FireEnv();
	env.push_back("FIRE_FRAME_TIME=0.1");
	std::atomic<bool> ended{false};
	std::string typed;
	std::vector<size_t> pressStarts; // where each held press's lines begin
	size_t tapsFrom = 0;
	int taps = 0;

	std::thread keys([&] {
		const std::string id = x.FireWindow(&ended);
		typed += id;
		auto log = [&] { return ReadFile(dir.Path() + "/fire.log"); };
		// Waits for the script's lines to satisfy `done`; false when the program ended first.
		auto waitFor = [&](auto done) {
			while (!ended) {
				if (done(Lines(log())))
					return true;
				usleep(50000);
			}
			return false;
		};
		auto send = [&](const char *what) {
			x.Xdo({"windowfocus", id});
			typed += x.Xdo({what, "--window", id, "z"});
		};
		auto heartbeat = [](const std::vector<Line> &l) {
			for (size_t i = l.size(); i-- > 0;)
				if (l[i].kind == 'T')
					return l[i].frame;
			return 0;
		};
		if (!waitFor([&](const std::vector<Line> &l) { return heartbeat(l) >= 20; }))
			return;
		// Held presses until one has arrived during the steps (most do).
		for (int attempt = 0; attempt < 20 && !ended; attempt++) {
			const size_t from = Lines(log()).size();
			pressStarts.push_back(from);
			send("keydown");
			// Held until the script has seen four frames of it.
			waitFor([&](const std::vector<Line> &l) { return FindPress(l, from).held.size() >= 4; });
			send("keyup");
			waitFor([&](const std::vector<Line> &l) {
				const Press p = FindPress(l, from);
				for (size_t i = from; i < l.size(); i++)
					if (l[i].kind == 'F' && l[i].frame > p.firstFrame && !l[i].down && !l[i].pressed && !l[i].now)
						return true;
				return false;
			});
			if (FindPress(Lines(log()), from).inSteps)
				break;
		}
		// Taps: press and release at once, each waited for in the script's lines (or for 60 frames
		// of the script's after it: then it was lost), then 20 frames apart.
		tapsFrom = Lines(log()).size();
		for (; taps < 3 && !ended; taps++) {
			const std::vector<Line> before = Lines(log());
			const int beat = heartbeat(before);
			send("key");
			waitFor([&](const std::vector<Line> &l) {
				for (size_t i = before.size(); i < l.size(); i++)
					if (l[i].kind == 'F' && l[i].now)
						return true;
				return heartbeat(l) >= beat + 60;
			});
			const int seen = heartbeat(Lines(log()));
			waitFor([&](const std::vector<Line> &l) { return heartbeat(l) >= seen + 20; });
		}
		dir.Write("stop", "");
	});
	const RunResult r = RunFire(dir, {}, env, 1200);
	ended = true;
	keys.join();
	const std::string logText = ReadFile(dir.Path() + "/fire.log");
	ASSERT_EQ(0, r.exitCode) << r.output << logText;
	ASSERT_TRUE(Has(logText, "bye\n")) << logText << "\nxdotool: " << typed;
	const std::vector<Line> lines = Lines(logText);

	// Every held press: first seen once, with Map_Pressed 1, then counted one a frame; when a step
	// saw it go down, the first frame that shows it is the next one.
	bool oneInSteps = false;
	ASSERT_FALSE(pressStarts.empty());
	for (size_t k = 0; k < pressStarts.size(); k++) {
		SCOPED_TRACE("press " + std::to_string(k));
		const Press p = FindPress(lines, pressStarts[k]);
		ASSERT_TRUE(p.found) << logText;
		ASSERT_GE(p.held.size(), 4u) << logText;
		EXPECT_EQ(p.held[0].now, 1) << logText;
		EXPECT_EQ(p.held[0].pressed, 1) << logText;
		for (size_t i = 1; i < p.held.size(); i++) {
			EXPECT_EQ(p.held[i].frame, p.held[i - 1].frame + 1) << logText;
			// (a release during the steps still counts in the next frame)
			if (p.held[i].pressed) {
				EXPECT_EQ(p.held[i].pressed, p.held[i - 1].pressed + 1) << "one a frame\n" << logText;
			}
		}
		if (p.inSteps) {
			oneInSteps = true;
			EXPECT_EQ(p.firstFrame, p.stepFrame + 1) << logText;
		}
	}
	EXPECT_TRUE(oneInSteps) << "no press arrived during the steps in " << pressStarts.size() << " tries\n"
	                        << logText;

	// Every tap is seen: one frame with the key queued and Map_Pressed 1 for each, however short
	// it was (a press and its release within one message step count too).
	int queued = 0;
	for (size_t i = tapsFrom; i < lines.size(); i++)
		if (lines[i].kind == 'F' && lines[i].now) {
			queued++;
			EXPECT_EQ(lines[i].pressed, 1) << "frame " << lines[i].frame << "\n" << logText;
		}
	EXPECT_EQ(queued, taps) << logText << "\nxdotool: " << typed;
}

} // namespace
