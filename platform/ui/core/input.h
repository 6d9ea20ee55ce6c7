#pragma once
// The pointer and the keyboard of the simulated desktop.
//
// As on Windows: the pointer has a position in screen coordinates; a move
// posts WM_MOUSEMOVE (client coordinates of the window in lParam) to the
// window under it, or to the window that holds the capture; a button posts
// WM_LBUTTONDOWN / WM_LBUTTONUP the same way. The window under the pointer is
// the deepest visible child: a disabled child, a WS_EX_TRANSPARENT window, a
// group box and a static control without SS_NOTIFY let the pointer through to
// what lies below (in the end the parent). TrackMouseEvent reports one
// WM_MOUSEHOVER after the pointer rested on the window for the hover time
// (the system clock: the test clock when installed), and one WM_MOUSELEAVE
// when it leaves; each report ends that tracking. Keys post WM_KEYDOWN and
// WM_KEYUP to the focus window of the thread owning the target; GetKeyState
// answers for the calling thread from the key messages it has taken from its
// queue, as on Windows.
// Here: the input comes from tests and the window directory (uiview), never
// from a device.
#include <cstdint>

#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
// A key message's context bit: Alt is down.
inline constexpr LPARAM kAltContext = LPARAM{1} << 29;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr WPARAM MK_LBUTTON = 0x0001;

inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_SHIFT = 0x10;
inline constexpr WPARAM VK_CONTROL = 0x11;
inline constexpr WPARAM VK_MENU = 0x12;  // Alt
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_PRIOR = 0x21;
inline constexpr WPARAM VK_NEXT = 0x22;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_DELETE = 0x2E;
inline constexpr WPARAM VK_F1 = 0x70;
inline constexpr WPARAM VK_F4 = 0x73;

// WM_GETDLGCODE (wParam the key, lParam the MSG or null): which keys a
// control takes itself before the dialog manager uses them, and whether the
// manager selects its text when Tab brings it the focus.
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;  // this key (the MSG's) only
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// Keyboard cues: a window's UI state says whether its focus mark
// (UISF_HIDEFOCUS) and its access-key underlines (UISF_HIDEACCEL) are
// hidden. As on Windows: WM_CHANGEUISTATE (wParam MAKEWPARAM(action, flags))
// goes up from a child to its top-level window, which, when that changes its
// state, sends WM_UPDATEUISTATE with the same parameters to itself; that sets
// the window's state and goes on to each child. WM_QUERYUISTATE answers the
// bits. UIS_INITIALIZE sets the flags when the thread's last input was the
// pointer's (or there was none) and clears them when it was a key pressed in
// the window's own windows or its owner's. A child starts with its parent's
// state. The dialog manager initializes each dialog it makes and clears the
// focus flag at Tab and the arrow keys, both flags at Alt.
// Here: a top-level window starts with the focus mark hidden and the access
// keys underlined, as the layer has always drawn them; the dialog manager
// initializes the focus flag only.
inline constexpr UINT WM_CHANGEUISTATE = 0x0127;
inline constexpr UINT WM_UPDATEUISTATE = 0x0128;
inline constexpr UINT WM_QUERYUISTATE = 0x0129;
inline constexpr uint16_t UIS_SET = 1;
inline constexpr uint16_t UIS_CLEAR = 2;
inline constexpr uint16_t UIS_INITIALIZE = 3;
inline constexpr uint16_t UISF_HIDEFOCUS = 0x1;
inline constexpr uint16_t UISF_HIDEACCEL = 0x2;
inline constexpr uint16_t UISF_ACTIVE = 0x4;

inline constexpr uint32_t SS_NOTIFY = 0x0100;
inline constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;

inline constexpr uint32_t TME_HOVER = 0x00000001;
inline constexpr uint32_t TME_LEAVE = 0x00000002;
inline constexpr uint32_t TME_CANCEL = 0x80000000;
inline constexpr uint32_t HOVER_DEFAULT = 0xFFFFFFFF;
inline constexpr uint32_t kDefaultHoverMs = 400;  // SPI_GETMOUSEHOVERTIME

struct TRACKMOUSEEVENT {
  uint32_t cbSize = sizeof(TRACKMOUSEEVENT);
  uint32_t dwFlags = 0;
  HWND hwndTrack = nullptr;
  uint32_t dwHoverTime = HOVER_DEFAULT;
};
// Only windows of the calling thread; false for another or a dead window.
bool TrackMouseEvent(TRACKMOUSEEVENT* track);

HWND SetCapture(HWND window);  // the previous capture of the process
bool ReleaseCapture();
HWND GetCapture();

// Coordinates.
POINT ClientOrigin(HWND window);  // the client area's top left on the screen
bool ClientToScreen(HWND window, POINT* point);
bool ScreenToClient(HWND window, POINT* point);
// The window the pointer would reach at this screen point (null: none).
HWND WindowFromPoint(POINT screen);

// Moves the pointer (WM_MOUSEMOVE to the window under it, MK_LBUTTON in
// wParam while the left button is held; a window left that tracks leaving
// gets its WM_MOUSELEAVE). As on Windows, a window whose top-level window
// is disabled (the owner of a modal dialog) takes no pointer messages: they
// are dropped, and the pointer still moves.
bool SetCursorPos(int32_t x, int32_t y);
// The same, over a top-level window a desktop names: its window manager
// stacks the windows, so its answer of what lies under the pointer holds
// over the layer's own order until the pointer moves with SetCursorPos.
bool SetCursorPosOver(HWND top_level, int32_t x, int32_t y);
// The left button pressed or released where the pointer is.
bool MouseButton(bool down);
// The left button pressed again where and soon after it was pressed, as a
// desktop tells a double click: WM_LBUTTONDBLCLK to a window whose class
// takes double clicks (window_class.h), WM_LBUTTONDOWN to any other.
bool MouseDoubleClick();
// A person's click at a screen point: move, press, release.
bool ClickAt(POINT screen);
// The centre of a window on the screen.
POINT WindowCentre(HWND window);

// Keys: a press (WM_KEYDOWN then WM_KEYUP) posted to the focus window of the
// thread owning `window`, or to `window` when that thread's focus is
// elsewhere; with `control` / `shift` / `alt` those keys are held around it
// (with Alt the key goes as WM_SYSKEYDOWN and WM_SYSKEYUP with kAltContext).
// A key that types a character (a letter, a digit, the space, backspace)
// without Ctrl or Alt is followed by its WM_CHAR, as the home platform's
// message loop translates it.
bool PressKey(HWND window, WPARAM key, bool control = false, bool shift = false, bool alt = false);
// The virtual key that types a letter or a digit: its upper-case character;
// 0 for any other character.
WPARAM CharacterKey(char16_t c);
// One key message (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_CHAR) that a
// desktop's top-level window took, posted to that window's thread; as it is
// taken, it goes to the focus window of the thread when the focus lies in
// that window, else to the window itself; while the window is disabled (a
// modal dialog is open over it), to the thread's focus, which lies in the
// dialog, as the home platform keeps the active window the dialog. Keys typed
// before the first is handled so each reach the focus of their moment.
bool PostKeyMessage(HWND window, UINT message, WPARAM key);
// The wheel turned by `delta` (120 a notch, positive away from the user):
// WM_MOUSEWHEEL (the delta in wParam's high word, the pointer's screen point
// in lParam) to the focus window of the thread owning the window under the
// pointer, or to that window.
inline constexpr int16_t WHEEL_DELTA = 120;
bool MouseWheel(int16_t delta);
// High bit set (a negative value) while the key is down for the calling thread.
int16_t GetKeyState(int key);

// Cursors: handles of the layer's own stock cursors (never destroyed).
inline constexpr uintptr_t IDC_ARROW = 32512;
inline constexpr uintptr_t IDC_IBEAM = 32513;
inline constexpr uintptr_t IDC_WAIT = 32514;
// The sizing cursors: diagonal (top-left to bottom-right, top-right to
// bottom-left), horizontal, vertical, and the four-way move.
inline constexpr uintptr_t IDC_SIZENWSE = 32642;
inline constexpr uintptr_t IDC_SIZENESW = 32643;
inline constexpr uintptr_t IDC_SIZEWE = 32644;
inline constexpr uintptr_t IDC_SIZENS = 32645;
inline constexpr uintptr_t IDC_SIZEALL = 32646;
inline constexpr uintptr_t IDC_HAND = 32649;
HCURSOR LoadCursorW(const void* module, uintptr_t id);  // null module: the stock cursors
HCURSOR SetCursor(HCURSOR cursor);                      // the previous cursor
HCURSOR GetCursor();
uintptr_t CursorId(HCURSOR cursor);  // the id it was loaded with, 0 for null
// The id of the cursor the window's own procedure last set (SetCursor while
// it handled a message), 0 when it set none: what a person sees over it.
uintptr_t CursorSetBy(HWND window);

}  // namespace qvk::ui
