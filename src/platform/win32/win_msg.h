// win_msg.h: window messages, virtual-key codes and the thread's message queue.
// Platform layer (win32). SDL events become WM_* messages (win_msg.cpp) the first time the queue
// is looked at after they arrive; the queue never blocks except in GetMessageW. Main thread only.
// Values are those of Windows.
#pragma once

#include "platform/win32/win_types.h"

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_POWERBROADCAST 0x0218
#define PBT_APMQUERYSUSPEND 0x0000
#define PBT_APMRESUMESUSPEND 0x0007
#define WM_NCHITTEST 0x0084
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_UNICHAR 0x0109
#define WM_KEYLAST 0x0109
#define WM_IME_STARTCOMPOSITION 0x010D
#define WM_IME_ENDCOMPOSITION 0x010E
#define WM_IME_COMPOSITION 0x010F
#define WM_INPUTLANGCHANGE 0x0051
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_CAPTURECHANGED 0x0215
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_XBUTTONDBLCLK 0x020D
#define WM_MOUSEHWHEEL 0x020E
#define WM_MOUSELAST 0x020E
#define WM_INPUT 0x00FF
#define WM_USER 0x0400

// WM_SIZE wParam.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
// WM_ACTIVATE wParam.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
// WM_SYSCOMMAND wParam (low 4 bits are the system's).
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170
// WM_NCHITTEST results.
#define HTCLIENT 1
#define HTCAPTION 2

// Mouse-message wParam flags.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(wParam) ((short)HIWORD(wParam))
#define GET_KEYSTATE_WPARAM(wParam) (LOWORD(wParam))
#define GET_XBUTTON_WPARAM(wParam) (HIWORD(wParam))

// Key-message lParam bits: repeat count 0-15, scan code 16-23, extended 24, context (Alt) 29,
// previous state 30, transition 31.
#define KF_EXTENDED 0x0100
#define KF_ALTDOWN 0x2000
#define KF_REPEAT 0x4000
#define KF_UP 0x8000

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_KANA 0x15
#define VK_JUNJA 0x17
#define VK_FINAL 0x18
#define VK_KANJI 0x19
#define VK_ESCAPE 0x1B
#define VK_CONVERT 0x1C
#define VK_NONCONVERT 0x1D
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// '0'-'9' are 0x30-0x39, 'A'-'Z' are 0x41-0x5A.
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_SLEEP 0x5F
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_BROWSER_BACK 0xA6
#define VK_BROWSER_FORWARD 0xA7
#define VK_VOLUME_MUTE 0xAD
#define VK_VOLUME_DOWN 0xAE
#define VK_VOLUME_UP 0xAF
#define VK_MEDIA_NEXT_TRACK 0xB0
#define VK_MEDIA_PREV_TRACK 0xB1
#define VK_MEDIA_STOP 0xB2
#define VK_MEDIA_PLAY_PAUSE 0xB3
#define VK_OEM_1 0xBA // ;:
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF   // /?
#define VK_OEM_3 0xC0   // `~
#define VK_OEM_4 0xDB   // [{
#define VK_OEM_5 0xDC   // \|
#define VK_OEM_6 0xDD   // ]}
#define VK_OEM_7 0xDE   // '"
#define VK_OEM_102 0xE2 // <> on 102-key keyboards
#define VK_PROCESSKEY 0xE5


// PeekMessage flags.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Takes the next message (after translating pending SDL events) whose window is hWnd (any when
// null) and whose number lies in [first, last] (all when both are 0). TRUE when one was found;
// PM_REMOVE takes it out of the queue. WM_QUIT, once posted, comes after every other message.
BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Waits for a message (SDL_WaitEvent); FALSE for WM_QUIT, TRUE otherwise, -1 for a null lpMsg.
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Appends a message. FALSE when hWnd is neither null nor a live window.
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure now and returns its answer (0 for a window without one).
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT with the exit code as wParam (delivered once the queue is otherwise empty).
void PostQuitMessage(int nExitCode);
// For WM_KEYDOWN/WM_SYSKEYDOWN of keys that make control characters (Backspace, Tab, Enter,
// Escape, Ctrl+letter), puts the WM_CHAR/WM_SYSCHAR at the head of the queue. Printable text
// arrives as WM_CHAR from the text events themselves. TRUE when the message was a key message.
BOOL TranslateMessage(const MSG *lpMsg);
// Calls the procedure of the message's window; 0 when it has none.
LRESULT DispatchMessageW(const MSG *lpMsg);
// Default handling: WM_CLOSE destroys the window; WM_SYSKEYDOWN of F4 with Alt posts WM_CLOSE;
// WM_NCHITTEST answers HTCLIENT; everything else answers 0.
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

inline BOOL PeekMessage(LPMSG m, HWND h, UINT a, UINT b, UINT r)
{
	return PeekMessageW(m, h, a, b, r);
}
inline BOOL GetMessage(LPMSG m, HWND h, UINT a, UINT b)
{
	return GetMessageW(m, h, a, b);
}
inline BOOL PostMessage(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return PostMessageW(h, m, w, l);
}
inline LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return SendMessageW(h, m, w, l);
}
inline LRESULT DispatchMessage(const MSG *m)
{
	return DispatchMessageW(m);
}
inline LRESULT DefWindowProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return DefWindowProcW(h, m, w, l);
}

// Key state from the keys and buttons seen so far: bit 15 down, bit 0 toggled (GetKeyState);
// GetAsyncKeyState answers 0x8000 when down. VK_SHIFT/CONTROL/MENU combine left and right.
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);
BOOL GetKeyboardState(BYTE *lpKeyState); // 256 bytes: 0x80 down, 0x01 toggled

UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT ms); // 0 restores 500
DWORD GetMessageTime();           // time of the last message taken
DWORD GetTickCount();
void Sleep(DWORD ms);
// The high-resolution counter and its ticks per second (QueryPerformanceCounter/Frequency).
long long WIN_PerfCounter();
long long WIN_PerfFrequency();

// Discards queued messages and SDL events and clears the key state (tests).
void WIN_MsgResetForTest();
// Lets the input layers see each keyboard, mouse and window SDL event (raw deltas, scan codes)
// just before it is translated, and the joystick and game-controller events, which are taken
// from SDL's queue only while a listener exists. Each listener is also called with null once at
// the start of every pump, so it can post messages of its own (raw input). Several listeners,
// called in the order added; adding one twice or removing an unknown one does nothing. A
// listener may add listeners but must not remove any while it runs.
union SDL_Event;
typedef void (*WIN_SdlEventListener)(const SDL_Event *);
void WIN_AddSdlEventListener(WIN_SdlEventListener listener);
void WIN_RemoveSdlEventListener(WIN_SdlEventListener listener);
// Translates every pending SDL event into queued messages now. Called by the queue functions;
// exposed for code that needs the key state current without taking messages. Joystick and
// controller events go to the listeners (they stay queued without one); audio-device, sensor
// and user events stay in SDL's queue for their own layers;
// the kinds nothing reads (quit, display, touch, drop, ...) are discarded.
void WIN_PumpSdlEvents();
