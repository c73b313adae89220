// virtual_pad.h: SDL virtual joysticks for input tests: a game controller (or a plain joystick)
// whose axes and buttons a test moves; SDL then reports the changes as from a real device.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace fire_test {

// Starts SDL's joystick support (SDL_INIT_GAMECONTROLLER) once; false when it cannot start.
bool StartJoysticks();

class VirtualPad
{
  public:
	// A game controller with every standard axis and button, or a joystick with `axes` axes and
	// `buttons` buttons. Attached at once; detached by the destructor (or Detach).
	explicit VirtualPad(bool controller = true, const char *name = "Fire Test Pad", uint16_t vendor = 0x1234,
	                    uint16_t product = 0x5678, int axes = 2, int buttons = 4);
	~VirtualPad();
	VirtualPad(const VirtualPad &) = delete;
	VirtualPad &operator=(const VirtualPad &) = delete;

	bool Attached() const { return m_joy != nullptr; }
	// Controller axis / button numbers for a controller, joystick ones otherwise. The change
	// reaches SDL's event queue at the next SDL_PumpEvents / SDL_JoystickUpdate.
	void Axis(int axis, int16_t value);
	void Button(int button, bool down);
	void Detach();

  private:
	SDL_Joystick *m_joy = nullptr;
	SDL_JoystickID m_id = -1;
};

} // namespace fire_test
