// virtual_pad.cpp: SDL virtual joysticks for input tests (see virtual_pad.h).
#include "virtual_pad.h"

namespace fire_test {

bool StartJoysticks()
{
	// Without this hint SDL drops joystick input while no window of the program has focus.
	SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
	return SDL_WasInit(SDL_INIT_GAMECONTROLLER) || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

VirtualPad::VirtualPad(bool controller, const char *name, uint16_t vendor, uint16_t product, int axes, int buttons)
{
	if (!StartJoysticks())
		return;
	SDL_VirtualJoystickDesc d;
	SDL_zero(d);
	d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
	d.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_ARCADE_STICK;
	d.naxes = (Uint16)(controller ? SDL_CONTROLLER_AXIS_MAX : axes);
	d.nbuttons = (Uint16)(controller ? SDL_CONTROLLER_BUTTON_MAX : buttons);
	if (controller) {
		// One bit per standard button, and likewise per axis below: six axes give (1 << 6) - 1 =
		// 0x3F.
		d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
		d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
	}
	d.vendor_id = vendor;
	d.product_id = product;
	d.name = name;
	const int index = SDL_JoystickAttachVirtualEx(&d);
	// m_joy stays null here, which makes Axis, Button and Detach do nothing and Attached return
	// false.
	if (index < 0)
		return;
	m_joy = SDL_JoystickOpen(index);
	m_id = m_joy ? SDL_JoystickInstanceID(m_joy) : -1;
}

VirtualPad::~VirtualPad()
{
	Detach();
}

void VirtualPad::Axis(int axis, int16_t value)
{
	if (m_joy)
		SDL_JoystickSetVirtualAxis(m_joy, axis, value);
}

void VirtualPad::Button(int button, bool down)
{
	if (m_joy)
		SDL_JoystickSetVirtualButton(m_joy, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualPad::Detach()
{
	if (!m_joy)
		return;
	// Device indexes shift as joysticks come and go, while the instance id stays, so the current
	// index is looked up by id.
	for (int i = 0; i < SDL_NumJoysticks(); i++)
		if (SDL_JoystickGetDeviceInstanceID(i) == m_id) {
			SDL_JoystickDetachVirtual(i);
			break;
		}
	SDL_JoystickClose(m_joy);
	// Makes the destructor's Detach harmless after a test has already detached the pad.
	m_joy = nullptr;
}

} // namespace fire_test
