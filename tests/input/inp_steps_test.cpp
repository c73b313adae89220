// inp_steps_test.cpp: key presses that arrive while objects move in fixed steps, read by a script
// through _Inp: the shell's real message step, the object group's real step loop, keys and mouse
// buttons through the shell's callbacks. A press is seen once, in the next frame, with
// Map_Pressed 1 (a tap released within the same message step too); a key held over frames counts
// one per frame, not one per step.
#include "app/app_main.h"
#include "common/luatest.h"
#include "input/inp_main.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_state.h"
#include "objects/go_group.h"
#include "platform/win32/win_msg.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Z, or the left mouse button (through the shell's mouse callback), down or up.
void PressZ(bool down)
{
	APP_KeyboardProc('Z', down, false, nullptr);
}
void PressLeftButton(bool down)
{
	APP_OnMouse(down, false, false, false, false, 0, 10, 10, nullptr);
}

// What the pump does at each of its calls between the steps of one frame: press at the first,
// let go at the second (a tap inside the steps) unless `hold`.
int s_pumpCalls = 0;
bool s_hold = false;
bool keepReleasing = false; // the first press is released within the same message step
void (*s_press)(bool down) = PressZ;
void KeyPump(int clearKeyQueue)
{
	if (s_pumpCalls == 0) {
		s_press(true);
		if (keepReleasing)
			s_press(false);
	} else if (s_pumpCalls == 1 && !s_hold)
		s_press(false);
	s_pumpCalls++;
	APP_ProcessMessagesAndInput(clearKeyQueue);
}

class InpSteps : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_TRUE(LUA_Open(0));
		L = LUA_GetState();
		luaL_openlibs(L);
		LUA_OpenEngineLibrary(L, "Input");
		lua = std::make_unique<fire_test::LuaHarness>(L);
		g_input.Start(false, false, true); // the standard keyboard for player 0
		g_input.nPlayers = 1;
		g_input.playerDevice[0] = {};
		keep = g_goGroup.pump;
		g_goGroup.pump = KeyPump;
		s_pumpCalls = 0;
		APP_ProcessMessagesAndInput(1);
	}
	void TearDown() override
	{
		PressZ(false);
		PressLeftButton(false);
		APP_ProcessMessagesAndInput(1);
		g_goGroup.pump = keep;
		s_press = PressZ;
		lua.reset();
		LUA_CloseAll();
	}
	// One frame as a game runs it: the frame step's messages, the script's reading, the objects'
	// fixed steps (0.05 s: five steps, four message steps between them), and the script again.
	std::string Frame()
	{
		APP_ProcessMessagesAndInput(1);
		const std::string seen = lua->Run("return _Inp.IsKeyDownNow(90), _Inp.Map_Pressed(0, 4)");
		g_goGroup.FrameStep(1, 0.05f, L);
		const std::string during = lua->Run("return _Inp.IsKeyDownNow(90), _Inp.Map_Pressed(0, 4)");
		EXPECT_EQ(during, seen) << "nothing changes for the script inside its frame";
		return seen;
	}

	lua_State *L = nullptr;
	std::unique_ptr<fire_test::LuaHarness> lua;
	void (*keep)(int) = nullptr;
};

TEST_F(InpSteps, ATapDuringTheStepsIsSeenOnceInTheNextFrame)
{
	s_pumpCalls = 99; // no key in the first frame
	EXPECT_EQ(Frame(), "0|0");
	s_pumpCalls = 0;
	EXPECT_EQ(Frame(), "0|0"); // pressed and released inside this frame's steps
	s_pumpCalls = 99;
	EXPECT_EQ(Frame(), "1|1") << "the tap, in the next frame: in the key queue and as a new press";
	EXPECT_EQ(Frame(), "0|0") << "once";
}

// A press and its release that reach one message step between the steps together (a tap
// shorter than a step) count as a press: seen in the next frame, with its slot's counter at 1
// (a key queued too), once; a key for the keyboard player, the left button for the mouse player.
// (The frame's own message step: the Xvfb test of fire.)
TEST_F(InpSteps, ATapWithinOneMessageStepCountsOnce)
{
	const struct
	{
		const char *name;
		void (*press)(bool);
		uint32_t device;
		const char *seen;
	} cases[] = {
	    {"Z key", PressZ, 0, "1|1"},
	    {"left button", PressLeftButton, 1, "0|1"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		s_press = c.press;
		g_input.playerDevice[0].device = c.device;
		s_pumpCalls = 99;
		EXPECT_EQ(Frame(), "0|0");
		s_hold = true;          // the pump never releases at its second call...
		keepReleasing = true;   // ...the press goes up within its first
		s_pumpCalls = 0;
		EXPECT_EQ(Frame(), "0|0");
		keepReleasing = false;
		s_pumpCalls = 99;
		EXPECT_EQ(Frame(), c.seen);
		EXPECT_EQ(Frame(), "0|0");
		s_hold = false;
	}
}

TEST_F(InpSteps, AKeyHeldFromTheStepsCountsOneAFrame)
{
	s_hold = true;
	s_pumpCalls = 99;
	Frame();
	s_pumpCalls = 0;
	EXPECT_EQ(Frame(), "0|0");
	s_pumpCalls = 99;
	EXPECT_EQ(Frame(), "1|1");
	EXPECT_EQ(Frame(), "0|2");
	EXPECT_EQ(Frame(), "0|3");
	s_hold = false;
}

} // namespace
