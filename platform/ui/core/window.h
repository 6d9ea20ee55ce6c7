#pragma once
// Windows of the headless window layer: handles, classes, window procedures,
// messages, per-thread queues and timers.
//
// As on Windows: a window belongs to the thread that made it. PostMessageW
// queues a message on that thread; SendMessageW from the owning thread calls
// the window procedure at once (re-entrant), from another thread it waits
// until the owner has handled it, and while it waits the sender still handles
// messages sent to its own windows. A window destroyed (or whose thread ended)
// before it handled a send answers it with 0, so a thread that sends to a
// closing window never hangs. Timers fire as WM_TIMER on the clock of
// platform/system, the test clock included.
// Here: nothing is drawn on a screen; painting goes into bitmaps (paint.h).
//
// Failures: functions taking an HWND that is not a live window fail (false,
// 0 or null) with ERROR_INVALID_WINDOW_HANDLE (1400) in the last error.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace qvk::ui {

struct Window;  // a window of the window layer
using HWND = Window*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = gdi::COLORREF;  // 0x00BBGGRR

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

inline constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr uint32_t ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr uint32_t ERROR_CLASS_HAS_WINDOWS = 1412;

struct CursorObject;  // a cursor (input.h)
using HCURSOR = CursorObject*;

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_USER = 0x0400;
// A colour request reflected from the parent to the control it is about:
// this base plus the WM_CTLCOLOR* number (wParam the HDC, lParam the control).
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

// Keys.
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;

// Window styles.
inline constexpr uint32_t WS_OVERLAPPED = 0x00000000;
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_HSCROLL = 0x00100000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_GROUP = 0x00020000;
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
inline constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;
inline constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;
inline constexpr uint32_t WS_EX_LAYERED = 0x00080000;

// Slots of GetWindowLongPtrW / SetWindowLongPtrW.
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GWLP_ID = -12;
inline constexpr int DWLP_MSGRESULT = 0;  // dialogs: the result of the message handled
inline constexpr int DWLP_USER = 16;      // dialogs: the user slot

// ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;

// Rectangles and points are the drawing layer's, so that a DC and a window
// speak of the same rectangle.
using gdi::POINT;
using gdi::RECT;

// The header of every WM_NOTIFY.
struct NMHDR {
  HWND hwndFrom = nullptr;
  uintptr_t idFrom = 0;
  int code = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

constexpr WPARAM MAKEWPARAM(uint16_t low, uint16_t high) { return (WPARAM{high} << 16) | low; }
constexpr uint16_t LOWORD(uintptr_t value) { return static_cast<uint16_t>(value & 0xFFFF); }
constexpr uint16_t HIWORD(uintptr_t value) { return static_cast<uint16_t>((value >> 16) & 0xFFFF); }

// Window classes. A class gives the procedure of its windows; the layer's
// own classes ("STATIC", "EDIT", "BUTTON", "SysListView32", the dialog class
// "#32770") are there from the start. Names compare without regard to case.
bool RegisterClassW(std::u16string_view class_name, WindowProc proc);
// As on Windows, a class made once: 0 with ERROR_CLASS_ALREADY_EXISTS (1410)
// for a name already registered, else a nonzero atom. UnregisterClassW fails
// with 1411 for an unknown class and 1412 while windows of it live.
struct WNDCLASSEXW {
  uint32_t cbSize = sizeof(WNDCLASSEXW);
  uint32_t style = 0;
  WindowProc lpfnWndProc;
  const void* hInstance = nullptr;
  HCURSOR hCursor = nullptr;
  uintptr_t hbrBackground = 0;
  const char16_t* lpszClassName = nullptr;
};
uint16_t RegisterClassExW(const WNDCLASSEXW* window_class);
bool UnregisterClassW(std::u16string_view class_name, const void* instance);
// The class's cursor (GCL_HCURSOR), shared by its windows.
inline constexpr int GCL_HCURSOR = -12;
uintptr_t GetClassLongPtrW(HWND window, int index);
uintptr_t SetClassLongPtrW(HWND window, int index, uintptr_t value);  // the previous

// Creates a window of a class: WM_CREATE (lParam: create_param), then, for a
// visible window, WM_SHOWWINDOW. A child (WS_CHILD) is owned by its parent's
// thread. Null for an unknown class (ERROR_CANNOT_FIND_WND_CLASS 1407), a
// dead parent, or a WM_CREATE that answered -1.
HWND CreateWindowExW(uint32_t ex_style, std::u16string_view class_name, std::u16string_view text,
                     uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                     HWND parent, uint16_t id, LPARAM create_param = 0);
// WM_DESTROY to the window, then to its children (each before its own
// children); then WM_NCDESTROY to the children and last to the window.
// Only the owning thread may destroy a window (another thread: false).
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The process that sent the message the calling thread's window procedure
// is handling: another process's id while it handles a message that process
// sent through the window directory (SendHostMessage, window_directory.h),
// this process's own id for every other message.
uint32_t SendingProcessId();
bool PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Ends the calling thread's message loop with WM_QUIT.
void PostQuitMessage(int exit_code);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Subclassing: installs `proc` and hands back the one it replaces, which the
// new procedure calls with CallWindowProcW for what it does not handle.
WindowProc SetWindowProc(HWND window, WindowProc proc);
LRESULT CallWindowProcW(const WindowProc& proc, HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam);
// Subclass chains of the common controls: a procedure with an id and
// reference data sees the window's messages first (the newest first) and
// passes on with DefSubclassProc; a second SetWindowSubclass with the same
// procedure and id replaces the reference data. RemoveWindowSubclass takes
// one out; the chain is gone with the window (WM_NCDESTROY still passes
// through it).
using SUBCLASSPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, uintptr_t id, uintptr_t ref_data);
bool SetWindowSubclass(HWND window, SUBCLASSPROC proc, uintptr_t id, uintptr_t ref_data);
bool GetWindowSubclass(HWND window, SUBCLASSPROC proc, uintptr_t id, uintptr_t* ref_data);
bool RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, uintptr_t id);
LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Layered windows (WS_EX_LAYERED): the alpha a snapshot blends the window
// with over the desktop's white (LWA_ALPHA), or a colour key (LWA_COLORKEY)
// kept for callers to read back.
inline constexpr uint32_t LWA_COLORKEY = 0x00000001;
inline constexpr uint32_t LWA_ALPHA = 0x00000002;
bool SetLayeredWindowAttributes(HWND window, COLORREF key, uint8_t alpha, uint32_t flags);
bool GetLayeredWindowAttributes(HWND window, COLORREF* key, uint8_t* alpha, uint32_t* flags);

// The calling thread's message loop. GetMessageW waits for the next posted
// message or due timer (handling sends meanwhile); false on WM_QUIT.
bool GetMessageW(MSG* msg);
// The same without waiting: false when nothing is ready.
bool PeekMessageW(MSG* msg);
// The first posted message of `window` or one of its descendants (null: of
// any window of the thread) whose number lies in first..last (0, 0: any),
// removed from the queue with PM_REMOVE; sends waiting for the thread are
// handled first. False when none matches (timers and WM_QUIT are not looked
// at here).
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
bool PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
LRESULT DispatchMessageW(const MSG& msg);
// Handles the sends waiting for the calling thread's windows; the number
// handled.
int HandlePendingSends();
// Waits until `done` answers true, handling sends made to the calling
// thread's windows meanwhile (posted messages stay queued). False when
// `timeout_ms` passed first (0xFFFFFFFF: no limit). `done` is tested after
// each handled send and at least every few milliseconds.
bool WaitHandlingSends(const std::function<bool()>& done, uint32_t timeout_ms);

// Timers: WM_TIMER (wParam the id) every `interval_ms` on the system clock
// (the test clock when one is installed); a second SetTimer with the same id
// restarts it. Only windows of the calling thread.
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t interval_ms);
bool KillTimer(HWND window, uintptr_t id);

// Texts, ids and state.
bool SetWindowTextW(HWND window, std::u16string_view text);
std::u16string GetWindowTextW(HWND window);
std::u16string GetClassNameW(HWND window);
HWND GetParent(HWND window);
// GA_ROOT: the top-level window a window lies in (itself when it is one);
// null for a window that is not one. No other kind is kept.
inline constexpr UINT GA_ROOT = 2;
HWND GetAncestor(HWND window, UINT kind);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
bool SetDlgItemTextW(HWND dialog, int id, std::u16string_view text);
std::u16string GetDlgItemTextW(HWND dialog, int id);
// Children in creation (Tab) order, which is also their stacking order from
// the bottom up (stacking.h).
std::vector<HWND> GetChildren(HWND window);
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
bool IsIconic(HWND window);
bool EnableWindow(HWND window, bool enable);  // the previous "was disabled"
bool IsWindowEnabled(HWND window);
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height);
// SetWindowPos: the flags keep the place, the size or the order. As on
// Windows, HWND_TOP puts the window on top of its siblings (painted last,
// reached first by the pointer) and HWND_BOTTOM under them. Here: on top is
// its parent's last child (the last top-level window), under them the
// first, and the Tab order, which follows the children, moves with it.
inline constexpr uint32_t SWP_NOSIZE = 0x0001;
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_NOZORDER = 0x0004;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
bool SetWindowPos(HWND window, HWND insert_after, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags);
RECT GetWindowRect(HWND window);  // screen coordinates for a top-level window, else the parent's
RECT GetClientRect(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();  // the calling thread's focus
bool SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
intptr_t GetWindowLongPtrW(HWND window, int index);
intptr_t SetWindowLongPtrW(HWND window, int index, intptr_t value);  // the previous value
uint32_t GetWindowThreadProcessId(HWND window, uint32_t* process_id);

// Top-level windows of this process, in creation order; FindWindowW finds
// one by exact title (and class when given; empty: any class).
// As on Windows, FindWindowW with no class also finds another process's
// top-level window, and SetForegroundWindow brings it to the front. Here:
// through the window directory (window_directory.h), when no window of this
// process has the title; such a handle serves only SetForegroundWindow.
std::vector<HWND> TopLevelWindows();
HWND FindWindowW(std::u16string_view class_name, std::u16string_view title);

// The simulated screen: 1920 x 1080, the work area above a 40-pixel task bar;
// on a desktop, the work area of its screen (presenter.h).
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
bool SystemParametersInfoW(UINT action, UINT param, void* data, UINT flags);
// The pointer's place on the screen (input.h moves it).
bool GetCursorPos(POINT* point);

}  // namespace qvk::ui
