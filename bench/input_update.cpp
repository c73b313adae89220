// input_update.cpp: one frame of input for four players on four SDL virtual game controllers:
// each iteration moves an axis and a button per controller, pumps SDL and runs the input
// object's update with DirectInput started (four players, layout 0, the full action format).
// Anchor in the same run: a minimal SDL2 loop on the same controllers that pumps, then reads the
// same two axes and three buttons of each into four players' twelve floats.
#include "app/app_main.h"
#include "input/inp_di.h"
#include "input/inp_main.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_sdl.h"
#include "platform/win32/win_window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

struct Pads
{
	SDL_Joystick *joy[4] = {};
	SDL_GameController *pad[4] = {};
	HWND hwnd = nullptr;
	bool ok = false;
};

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return DefWindowProcW(h, m, w, l);
}

Pads &Setup()
{
	static Pads p;
	static bool done = false;
	if (done)
		return p;
	done = true;
	setenv("SDL_VIDEODRIVER", "offscreen", 1);
	if (!WIN_SdlStartVideo())
		return p;
	SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
	if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
		return p;
	for (int i = 0; i < 4; i++) {
		SDL_VirtualJoystickDesc d;
		SDL_zero(d);
		d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
		d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
		d.naxes = SDL_CONTROLLER_AXIS_MAX;
		d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
		d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
		d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
		d.vendor_id = 0x1234;
		d.product_id = 0x5678;
		d.name = "Bench Pad";
		const int index = SDL_JoystickAttachVirtualEx(&d);
		p.joy[i] = SDL_JoystickOpen(index);
		p.pad[i] = SDL_GameControllerOpen(index);
	}
	WNDCLASSEXW wc = {};
	wc.cbSize = sizeof wc;
	wc.lpfnWndProc = Proc;
	wc.lpszClassName = u"InputBench";
	RegisterClassExW(&wc);
	p.hwnd = CreateWindowExW(0, u"InputBench", u"bench", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr,
	                         nullptr);
	g_frame.hWndMain = p.hwnd;
	uint32_t created = 0;
	g_input.CreateInputObjects(&created, p.hwnd, 0);
	g_input.bDiCreated = 1;
	g_input.bDiOn = 1;
	g_input.bDiOk = (uint8_t)created;
	g_input.bStandardOn = 0;
	g_input.nPlayers = 4;
	for (uint32_t i = 0; i < 4; i++)
		g_input.playerDevice[i] = {1, i, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
	p.ok = created && g_diInput.players == 4;
	return p;
}

void Move(Pads &p, int64_t i)
{
	for (int k = 0; k < 4; k++) {
		SDL_JoystickSetVirtualAxis(p.joy[k], SDL_CONTROLLER_AXIS_LEFTX, (Sint16)((i & 1) ? 30000 : -30000));
		SDL_JoystickSetVirtualButton(p.joy[k], SDL_CONTROLLER_BUTTON_A, (Uint8)(i & 1));
	}
}

void BM_InputUpdateDirectInput(benchmark::State &st)
{
	Pads &p = Setup();
	if (!p.ok) {
		st.SkipWithError("no virtual controllers or DirectInput objects");
		return;
	}
	int64_t i = 0;
	// The first update acquires the devices; the next ones read what arrived since.
	for (int warm = 0; warm < 3; warm++) {
		Move(p, i++);
		WIN_PumpSdlEvents();
		g_input.Update();
	}
	if (g_input.state[0][11] == 0.0f)
		st.SkipWithError("the controllers did not reach the players");
	for (auto _ : st) {
		Move(p, i++);
		WIN_PumpSdlEvents();
		g_input.Update();
		benchmark::DoNotOptimize(g_input.state[3][11]);
	}
}

void BM_MinimalSdlLoop(benchmark::State &st)
{
	Pads &p = Setup();
	if (!p.ok) {
		st.SkipWithError("no virtual controllers");
		return;
	}
	static float slots[4][12];
	int64_t i = 0;
	for (auto _ : st) {
		Move(p, i++);
		SDL_PumpEvents();
		SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
		for (int k = 0; k < 4; k++) {
			float *s = slots[k];
			s[11] = SDL_GameControllerGetAxis(p.pad[k], SDL_CONTROLLER_AXIS_LEFTX) / 32767.0f;
			s[10] = -SDL_GameControllerGetAxis(p.pad[k], SDL_CONTROLLER_AXIS_LEFTY) / 32767.0f;
			s[4] = SDL_GameControllerGetButton(p.pad[k], SDL_CONTROLLER_BUTTON_A);
			s[5] = SDL_GameControllerGetButton(p.pad[k], SDL_CONTROLLER_BUTTON_B);
			s[7] = SDL_GameControllerGetButton(p.pad[k], SDL_CONTROLLER_BUTTON_START);
		}
		benchmark::DoNotOptimize(slots[3][11]);
	}
}

BENCHMARK(BM_InputUpdateDirectInput);
BENCHMARK(BM_MinimalSdlLoop);

} // namespace

BENCHMARK_MAIN();
