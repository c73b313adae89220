// di_device.cpp: DirectInput device objects over SDL joysticks, controllers, keyboard and mouse.
// Platform layer (dinput). Events reach a device through DI_RouteEvent (di_main.cpp) and are
// buffered only while it is acquired, as DirectInput's buffered data is.
#include "platform/dinput/di_local.h"

#include "platform/d3dx/d3dx9unknown.h"

#include "platform/win32/win_keymap.h"
#include "platform/win32/win_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One control taken from the action map: its object id, and the caller's value that Push returns
// with each of its events.
struct MapEntry
{
	DWORD objId;
	UINT_PTR appData;
};

class CDiDevice;
// Every device between its constructor and destructor, for DI_RouteEvent. The pointers own
// nothing; the destructor must take its own out.
std::vector<CDiDevice *> liveDevices;
// Shared by all devices, so that events read from different devices can be put in order.
DWORD nextSequence = 1;

// SetActionMap chooses the controls, Acquire opens the gate, OnEvent filters SDL events and passes
// them through Axis or Push into m_buffer, and GetDeviceData empties it. A new object starts with
// one reference and goes away with the last Release.
class CDiDevice final : public D3DX_CUnknown<IDirectInputDevice8W, IID_IDirectInputDevice8W>
{
  public:
	explicit CDiDevice(const DI_DeviceInfo &info) : m_kind(info.kind), m_inst(info.inst)
	{
		if (m_kind == DI_KIND_PAD) {
			// The joystick handle obtained from a controller belongs to that controller and must
			// not be closed by itself; see the destructor.
			m_pad = SDL_GameControllerOpen(info.sdlIndex);
			m_joy = m_pad ? SDL_GameControllerGetJoystick(m_pad) : nullptr;
		} else if (m_kind == DI_KIND_JOYSTICK) {
			m_joy = SDL_JoystickOpen(info.sdlIndex);
		}
		if (m_joy) {
			m_joyId = SDL_JoystickInstanceID(m_joy);
			// A pad uses SDL's fixed controller layout, so its counts are SDL's maximums and not
			// what the hardware has.
			m_numAxes = m_kind == DI_KIND_PAD ? SDL_CONTROLLER_AXIS_MAX : SDL_JoystickNumAxes(m_joy);
			m_numButtons = m_kind == DI_KIND_PAD ? SDL_CONTROLLER_BUTTON_MAX : SDL_JoystickNumButtons(m_joy);
		} else if (m_kind == DI_KIND_PAD || m_kind == DI_KIND_JOYSTICK) {
			m_unplugged = true; // gone between the listing and the opening
		}
		liveDevices.push_back(this);
	}

	HRESULT GetDeviceInfo(DIDEVICEINSTANCEW *p) override
	{
		if (!p || p->dwSize != sizeof(DIDEVICEINSTANCEW))
			return DIERR_INVALIDPARAM;
		*p = m_inst;
		return DI_OK;
	}

	HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override
	{
		// Exactly one flag of each pair is required: neither or both is an error.
		const DWORD excl = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
		const DWORD fore = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
		if (!hwnd || !IsWindow(hwnd) || !excl || excl == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE) || !fore ||
		    fore == (DISCL_FOREGROUND | DISCL_BACKGROUND))
			return DIERR_INVALIDPARAM;
		if (m_acquired)
			return DIERR_ACQUIRED;
		m_coopWnd = hwnd;
		m_coopFlags = flags;
		return DI_OK;
	}

	HRESULT SetProperty(REFGUID_PROP prop, const DIPROPHEADER *h) override
	{
		if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER))
			return DIERR_INVALIDPARAM;
		if (prop == DIPROP_DEADZONE || prop == DIPROP_BUFFERSIZE) {
			if (h->dwSize != sizeof(DIPROPDWORD))
				return DIERR_INVALIDPARAM;
			const DWORD v = ((const DIPROPDWORD *)h)->dwData;
			// The buffer size is fixed while the device is acquired; the dead zone below may
			// change at any time.
			if (prop == DIPROP_BUFFERSIZE) {
				if (m_acquired)
					return DIERR_ACQUIRED;
				m_bufferSize = v;
				return DI_OK;
			}
			// Dead zones are in ten-thousandths of the travel from the centre, so 2000 means 20
			// percent.
			if (v > 10000)
				return DIERR_INVALIDPARAM;
			if (h->dwHow == DIPH_DEVICE) {
				m_deadZone = v;
				// -1 makes an axis follow m_deadZone, so a device-wide setting cancels the earlier
				// settings of single axes.
				std::fill(std::begin(m_axisDeadZone), std::end(m_axisDeadZone), -1);
				return DI_OK;
			}
			const int axis = AxisOfObject(h->dwHow, h->dwObj);
			if (axis < 0)
				return DIERR_INVALIDPARAM;
			m_axisDeadZone[axis] = (int)v;
			return DI_OK;
		}
		return DIERR_UNSUPPORTED;
	}

	HRESULT GetProperty(REFGUID_PROP prop, DIPROPHEADER *h) override
	{
		if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER))
			return DIERR_INVALIDPARAM;
		if (prop == DIPROP_AXISMODE || prop == DIPROP_DEADZONE || prop == DIPROP_BUFFERSIZE) {
			if (h->dwSize != sizeof(DIPROPDWORD))
				return DIERR_INVALIDPARAM;
			DWORD &out = ((DIPROPDWORD *)h)->dwData;
			if (prop == DIPROP_AXISMODE)
				out = m_kind == DI_KIND_MOUSE ? DIPROPAXISMODE_REL : DIPROPAXISMODE_ABS;
			else if (prop == DIPROP_BUFFERSIZE)
				out = m_bufferSize;
			else
				out = m_deadZone;
			return DI_OK;
		}
		if (prop == DIPROP_RANGE) {
			if (h->dwSize != sizeof(DIPROPRANGE))
				return DIERR_INVALIDPARAM;
			((DIPROPRANGE *)h)->lMin = m_min;
			((DIPROPRANGE *)h)->lMax = m_max;
			return DI_OK;
		}
		if (prop == DIPROP_USERNAME) {
			if (h->dwSize != sizeof(DIPROPSTRING))
				return DIERR_INVALIDPARAM;
			WCHAR *out = ((DIPROPSTRING *)h)->wsz;
			// Cut to MAX_PATH - 1 units to leave room for the terminator.
			const size_t n = std::min(m_userName.size(), (size_t)MAX_PATH - 1);
			std::copy(m_userName.begin(), m_userName.begin() + n, out);
			out[n] = 0;
			// S_FALSE still passes SUCCEEDED; the caller then has an empty string.
			return m_userName.empty() ? S_FALSE : DI_OK;
		}
		return DIERR_UNSUPPORTED;
	}

	HRESULT Acquire() override
	{
		if (m_unplugged)
			return DIERR_UNPLUGGED;
		// SetActionMap is what sets m_hasMap, so it must succeed once before the first Acquire.
		if (!m_hasMap)
			return DIERR_INVALIDPARAM; // no data format yet
		if (!DI_Focused(m_coopWnd, m_coopFlags))
			return DIERR_OTHERAPPHASPRIO;
		if (m_acquired)
			return S_FALSE;
		m_acquired = true;
		return DI_OK;
	}

	HRESULT Unacquire() override
	{
		// Unread events and the overflow mark go with the acquisition, so nothing old turns up
		// after the next Acquire.
		if (!m_acquired)
			return DI_NOEFFECT;
		m_acquired = false;
		m_buffer.clear();
		m_overflow = false;
		return DI_OK;
	}

	HRESULT Poll() override
	{
		// Waiting joystick events are taken in first, so that a removal among them already shows
		// in the result of Readable.
		DI_DrainJoystickEvents();
		return Readable();
	}

	HRESULT GetDeviceData(DWORD cb, LPDIDEVICEOBJECTDATA out, DWORD *inOut, DWORD flags) override
	{
		// Any flag is refused, DIGDD_PEEK included, so reading always removes the events.
		if (cb != sizeof(DIDEVICEOBJECTDATA) || !inOut || flags != 0)
			return DIERR_INVALIDPARAM;
		DI_DrainJoystickEvents();
		const HRESULT hr = Readable();
		if (FAILED(hr)) {
			*inOut = 0;
			return hr;
		}
		const DWORD n = std::min<DWORD>(*inOut, (DWORD)m_buffer.size());
		// With a null out the events are dropped but still counted, which lets a caller flush the
		// buffer.
		for (DWORD i = 0; i < n; i++) {
			if (out)
				out[i] = m_buffer.front();
			m_buffer.pop_front();
		}
		*inOut = n;
		// An overflow is reported once, along with the events that were kept; DI_BUFFEROVERFLOW is
		// a success code, so *inOut is valid.
		const bool lost = m_overflow;
		m_overflow = false;
		return lost ? DI_BUFFEROVERFLOW : DI_OK;
	}

	// Fills in the caller's format and leaves the device unchanged; the mapping takes effect when
	// the format is passed to SetActionMap.
	HRESULT BuildActionMap(LPDIACTIONFORMATW f, LPCWSTR user, DWORD flags) override
	{
		if (!ValidFormat(f))
			return DIERR_INVALIDPARAM;
		bool any = false;
		for (DWORD i = 0; i < f->dwNumActions; i++) {
			DIACTIONW &a = f->rgoAction[i];
			DWORD objId = 0;
			if (DI_MapSemantic(m_kind, m_numAxes, m_numButtons, a.dwSemantic, &objId)) {
				a.guidInstance = m_inst.guidInstance;
				a.dwObjID = objId;
				a.dwHow = (flags & DIDBAM_HWDEFAULTS) ? DIAH_HWDEFAULT : DIAH_DEFAULT;
				// Actions this device cannot serve are cleared, unless DIDBAM_PRESERVE is set and
				// the action belongs to another device.
				any = true;
			} else if (a.guidInstance == m_inst.guidInstance || !(flags & DIDBAM_PRESERVE)) {
				a.guidInstance = GUID{};
				a.dwObjID = 0;
				a.dwHow = DIAH_UNMAPPED;
			}
		}
		return any ? DI_OK : DI_NOEFFECT;
	}

	HRESULT SetActionMap(LPDIACTIONFORMATW f, LPCWSTR user, DWORD flags) override
	{
		if (!ValidFormat(f))
			return DIERR_INVALIDPARAM;
		if (m_acquired)
			return DIERR_ACQUIRED;
		m_map.clear();
		for (DWORD i = 0; i < f->dwNumActions; i++) {
			const DIACTIONW &a = f->rgoAction[i];
			// A format can be shared by several devices; each takes just the actions that carry
			// its own instance id.
			if (a.dwHow != DIAH_UNMAPPED && a.guidInstance == m_inst.guidInstance)
				m_map.push_back({a.dwObjID, a.uAppData});
		}
		m_hasMap = true;
		// Replaces any size set earlier through DIPROP_BUFFERSIZE; a size of 0 means that no
		// events are kept.
		m_bufferSize = f->dwBufferSize;
		// An empty or reversed range is ignored and the previous one stays.
		if (f->lAxisMin < f->lAxisMax) {
			m_min = f->lAxisMin;
			m_max = f->lAxisMax;
		}
		// DIDSAM_NOUSER wins over a name passed with it; a null name without the flag keeps the
		// old one.
		if (flags & DIDSAM_NOUSER)
			m_userName.clear();
		else if (user)
			m_userName = user;
		return DI_OK;
	}

	// One SDL event; only events of this device matter.
	void OnEvent(const SDL_Event &e)
	{
		switch (e.type) {
		// SDL reports a game controller through its joystick events as well, so the kind tests
		// here and below keep a pad's input from being counted twice. which is the instance id,
		// not the index the device was opened with.
		case SDL_CONTROLLERAXISMOTION:
			if (m_kind == DI_KIND_PAD && e.caxis.which == m_joyId)
				Axis(e.caxis.axis, e.caxis.value, e.caxis.timestamp);
			break;
		case SDL_CONTROLLERBUTTONDOWN:
		case SDL_CONTROLLERBUTTONUP:
			if (m_kind == DI_KIND_PAD && e.cbutton.which == m_joyId)
				Push(DI_JOY_BUTTON0 + e.cbutton.button, DIDFT_PSHBUTTON,
				     e.cbutton.state == SDL_PRESSED ? 0x80 : 0, e.cbutton.timestamp);
			break;
		case SDL_JOYAXISMOTION:
			if (m_kind == DI_KIND_JOYSTICK && e.jaxis.which == m_joyId)
				Axis(e.jaxis.axis, e.jaxis.value, e.jaxis.timestamp);
			break;
		case SDL_JOYBUTTONDOWN:
		case SDL_JOYBUTTONUP:
			if (m_kind == DI_KIND_JOYSTICK && e.jbutton.which == m_joyId)
				Push(DI_JOY_BUTTON0 + e.jbutton.button, DIDFT_PSHBUTTON, e.jbutton.state == SDL_PRESSED ? 0x80 : 0,
				     e.jbutton.timestamp);
			break;
		// Nothing clears m_unplugged again: after a removal this object stays dead, and a device
		// plugged back in needs a new one.
		case SDL_JOYDEVICEREMOVED:
			if ((m_kind == DI_KIND_PAD || m_kind == DI_KIND_JOYSTICK) && e.jdevice.which == m_joyId) {
				m_unplugged = true;
				m_acquired = false;
				m_buffer.clear();
			}
			break;
		case SDL_KEYDOWN:
		case SDL_KEYUP:
			// Changes only: DirectInput knows no auto-repeat.
			if (m_kind == DI_KIND_KEYBOARD && !e.key.repeat) {
				const WIN_KeyInfo k = WIN_KeyFromSdl(e.key.keysym);
				// The offset is the scan code with the top bit marking extended keys: scan 0x1D
				// gives 0x1D, and 0x9D when extended. Keys without a scan code are skipped.
				if (k.scan)
					Push((k.scan & 0x7F) | (k.extended ? 0x80 : 0), DIDFT_PSHBUTTON,
					     e.type == SDL_KEYDOWN ? 0x80 : 0, e.key.timestamp);
			}
			break;
		case SDL_MOUSEMOTION:
			if (m_kind == DI_KIND_MOUSE) {
				// Axes that did not move send nothing. Offsets 0 and 4 are X and Y; a negative
				// step keeps its bits in the DWORD, and the reader casts it back to LONG.
				if (e.motion.xrel)
					Push(0, DIDFT_RELAXIS, (DWORD)e.motion.xrel, e.motion.timestamp);
				if (e.motion.yrel)
					Push(4, DIDFT_RELAXIS, (DWORD)e.motion.yrel, e.motion.timestamp);
			}
			break;
		case SDL_MOUSEWHEEL:
			// One wheel notch counts as 120, the WHEEL_DELTA of Windows.
			if (m_kind == DI_KIND_MOUSE && e.wheel.y)
				Push(DI_MOUSE_WHEEL, DIDFT_RELAXIS, (DWORD)(e.wheel.y * 120), e.wheel.timestamp);
			break;
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
			if (m_kind == DI_KIND_MOUSE) {
				// SDL numbers left 1, middle 2, right 3; DirectInput left 0, right 1, middle 2.
				static const int order[] = {-1, 0, 2, 1, 3, 4};
				// SDL's 3 (right) becomes order[3] = 1; from 6 up the number just drops by one.
				// Button 0 gives -1 and is rejected below.
				const int b = e.button.button < 6 ? order[e.button.button] : e.button.button - 1;
				if (b >= 0 && b < 8)
					Push(DI_MOUSE_BUTTON0 + b, DIDFT_PSHBUTTON, e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0,
					     e.button.timestamp);
			}
			break;
		case SDL_WINDOWEVENT:
			// Foreground devices lose acquisition with the focus.
			if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && m_acquired && !DI_Focused(m_coopWnd, m_coopFlags))
				Unacquire();
			break;
		default:
			break;
		}
	}

  protected:
	~CDiDevice() override
	{
		liveDevices.erase(std::remove(liveDevices.begin(), liveDevices.end(), this), liveDevices.end());
		// Closing the controller also gives up its joystick, so only one of the two is closed.
		if (m_pad)
			SDL_GameControllerClose(m_pad);
		else if (m_joy)
			SDL_JoystickClose(m_joy);
	}

	bool ValidFormat(const DIACTIONFORMATW *f) const
	{
		// GAP: the format's sizes are those of this build (64-bit), not the 32-bit ones.
		return f && f->dwSize == sizeof(DIACTIONFORMATW) && f->dwActionSize == sizeof(DIACTIONW) &&
		       (f->rgoAction || f->dwNumActions == 0);
	}

	// The gate for Poll and GetDeviceData. Lost focus ends the acquisition here even if no focus
	// event has arrived, and the caller must Acquire again.
	HRESULT Readable()
	{
		if (m_unplugged)
			return DIERR_INPUTLOST;
		if (!m_acquired)
			return DIERR_NOTACQUIRED;
		if (!DI_Focused(m_coopWnd, m_coopFlags)) {
			Unacquire();
			return DIERR_INPUTLOST;
		}
		return DI_OK;
	}

	int AxisOfObject(DWORD how, DWORD obj) const
	{
		// Axes lie 4 bytes apart, so offset 8 is axis 2. Any other way of naming the object yields
		// 0xFFFF, which is no multiple of 4 and is refused.
		const DWORD ofs = how == DIPH_BYID ? DIDFT_GETINSTANCE(obj) : how == DIPH_BYOFFSET ? obj : 0xFFFF;
		if (ofs % 4 || ofs / 4 >= 8 || (int)(ofs / 4) >= m_numAxes)
			return -1;
		return (int)(ofs / 4);
	}

	// An absolute axis: SDL's -32768..32767 through the dead zone onto the range.
	void Axis(int axis, int value, Uint32 time)
	{
		// Keeps the index inside m_axisDeadZone; further axes are not reported.
		if (axis < 0 || axis >= 8)
			return;
		// Separate divisors let both ends reach exactly -1 and 1. What lies beyond the dead zone
		// is stretched over the full travel, so there is no jump at its edge: with 0.2, a
		// deflection of 0.6 becomes 0.4 / 0.8 = 0.5.
		double n = value < 0 ? value / 32768.0 : value / 32767.0;
		const int dzUnits = m_axisDeadZone[axis] >= 0 ? m_axisDeadZone[axis] : (int)m_deadZone;
		const double dz = dzUnits / 10000.0;
		const double mag = std::fabs(n);
		if (mag <= dz)
			n = 0.0;
		else if (dz < 1.0)
			n = (n < 0 ? -1.0 : 1.0) * (mag - dz) / (1.0 - dz);
		// Over the default range, 0.5 gives 1.5 * 0.5 * 65535 = 49151.25, sent as 49151. The
		// subtraction is done in doubles because a wide range could overflow a LONG.
		const double v = m_min + (n + 1.0) * 0.5 * ((double)m_max - (double)m_min);
		Push(4 * axis, DIDFT_ABSAXIS, (DWORD)(LONG)std::lround(v), time);
	}

	void Push(DWORD ofs, DWORD type, DWORD data, Uint32 time)
	{
		if (!m_acquired)
			return;
		// Offset and type must both match, since an axis and a button can share a number. The
		// first match wins, so a control mapped to two actions reports the first one's value.
		const auto it = std::find_if(m_map.begin(), m_map.end(), [&](const MapEntry &m) {
			return DIDFT_GETINSTANCE(m.objId) == ofs && (m.objId & type) != 0;
		});
		if (it == m_map.end())
			return; // only the controls the action map uses are reported
		if (m_bufferSize == 0)
			return;
		// A full buffer loses its oldest events and keeps the newest: with size 2, a third event
		// pushes out the first.
		while (m_buffer.size() >= m_bufferSize) {
			m_buffer.pop_front();
			m_overflow = true;
		}
		m_buffer.push_back({ofs, data, time, nextSequence++, it->appData});
	}

	DI_Kind m_kind;
	DIDEVICEINSTANCEW m_inst;
	SDL_GameController *m_pad = nullptr;
	SDL_Joystick *m_joy = nullptr;
	SDL_JoystickID m_joyId = -1;
	int m_numAxes = 0, m_numButtons = 0;
	bool m_unplugged = false;
	bool m_acquired = false;
	bool m_hasMap = false;
	HWND m_coopWnd = nullptr;
	DWORD m_coopFlags = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
	DWORD m_deadZone = 0;
	int m_axisDeadZone[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
	DWORD m_bufferSize = 0;
	LONG m_min = 0, m_max = 65535;
	std::u16string m_userName;
	std::vector<MapEntry> m_map;
	std::deque<DIDEVICEOBJECTDATA> m_buffer;
	bool m_overflow = false;

  public:
	// DIEDBS_MAPPEDPRI1 / DIEDBS_MAPPEDPRI2 for what the format would map on this device.
	DWORD MappedFlags(const DIACTIONFORMATW *f) const
	{
		DWORD flags = 0;
		// A null or malformed format fails the test before it is read further, and the result is
		// 0.
		for (DWORD i = 0; ValidFormat(f) && i < f->dwNumActions; i++) {
			DWORD objId;
			const DWORD sem = f->rgoAction[i].dwSemantic;
			if (DI_MapSemantic(m_kind, m_numAxes, m_numButtons, sem, &objId))
				flags |= (sem & DISEM_PRI2) ? DIEDBS_MAPPEDPRI2 : DIEDBS_MAPPEDPRI1;
		}
		return flags;
	}
};

} // namespace

// The caller gets the only reference and must release it. mapped must not be null, while f may be.
IDirectInputDevice8W *DI_CreateDevice(const DI_DeviceInfo &info, const DIACTIONFORMATW *f, DWORD *mapped)
{
	CDiDevice *d = new CDiDevice(info);
	*mapped = d->MappedFlags(f);
	return d;
}

// Every device sees every event and picks out its own by kind and instance id.
void DI_RouteEvent(const SDL_Event &e)
{
	// By index: handling an event never adds or releases a device.
	for (size_t i = 0; i < liveDevices.size(); i++)
		liveDevices[i]->OnEvent(e);
}
