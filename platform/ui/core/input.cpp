#include "platform/ui/core/input.h"

#include <mutex>
#include <vector>

#include "platform/ui/core/frame.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/stacking.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {

struct CursorObject {
  uintptr_t id = 0;
};

namespace {

// A reserved timer id: the hover time of a window that tracks hovering.
constexpr uintptr_t kHoverTimerId = 0xFFFF'FFF0;

struct Tracking {
  HWND window = nullptr;
  uint32_t flags = 0;
  uint32_t hoverMs = kDefaultHoverMs;
};

// The desktop's pointer: one per process, moved by any thread.
struct Pointer {
  std::mutex mutex;
  POINT position = {960, 540};  // the screen's middle
  HWND capture = nullptr;
  HWND under = nullptr;
  HWND over = nullptr;  // the top-level window a desktop says lies under the pointer
  std::vector<Tracking> tracking;
  HCURSOR cursor = nullptr;
  bool leftDown = false;  // a move while it is held carries MK_LBUTTON
};
Pointer& pointer() {
  static Pointer* p = new Pointer;  // never destroyed: threads may outlive static destruction
  return *p;
}

// True when the pointer passes through `child` wherever it lies (its
// class may let it through at some points only: ChildTakesPointerAt).
bool LetsPointerThrough(HWND child) {
  const uint32_t style = StyleOf(child);
  if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return true;
  return GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_TRANSPARENT;
}

RECT ScreenRect(HWND window) {
  const RECT rect = GetWindowRect(window);
  HWND parent = GetParent(window);
  if (!parent || !(StyleOf(window) & WS_CHILD)) return rect;
  const POINT origin = ClientOrigin(parent);
  return {rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
}

// Within the child, where its class takes the pointer (a closed combo box
// on its field only, a group box nowhere).
bool ChildTakesPointerAt(HWND child, POINT screen) {
  const RECT place = ScreenRect(child);
  if (!PtInRect(&place, screen)) return false;
  ScreenToClient(child, &screen);
  return TakesPointerAt(child, screen);
}

// Whether the pointer at `screen` reaches the stacked window `at`: it and
// each window it lies within take it there, up to one that reaches past its
// parent (an open list).
bool ReachesStacked(const std::vector<StackedWindow>& order, int at, POINT screen) {
  for (; at != kStackedOnRoot; at = order[at].parent) {
    HWND window = order[at].window;
    if (LetsPointerThrough(window) || !ChildTakesPointerAt(window, screen)) return false;
    if (order[at].overSiblings) return true;
  }
  return true;
}

// The window a person sees on top at `screen` that takes the pointer: the
// stacking order walked from the top; `window` itself where none does.
HWND ChildAt(HWND window, POINT screen) {
  const std::vector<StackedWindow> order = StackingOrder(window);
  for (auto at = static_cast<int>(order.size()) - 1; at >= 0; --at) {
    if (ReachesStacked(order, at, screen)) return order[at].window;
  }
  return window;
}

LPARAM ClientPoint(HWND window, POINT screen) {
  ScreenToClient(window, &screen);
  return static_cast<LPARAM>(
      MAKEWPARAM(static_cast<uint16_t>(screen.x), static_cast<uint16_t>(screen.y)));
}

// The window the pointer reaches at `at`: within `over` when a desktop named
// that top-level window and it lies there, else by the layer's own order.
HWND PointerWindow(POINT at, HWND over) {
  const RECT place = GetWindowRect(over);
  if (over && IsWindowVisible(over) && PtInRect(&place, at)) return ChildAt(over, at);
  return WindowFromPoint(at);
}

// Posts a pointer message to the window the pointer reaches (or the
// capture); dropped, as done, where the top-level window is disabled.
bool PostPointer(UINT message, WPARAM keys) {
  Pointer& p = pointer();
  POINT at;
  HWND target = nullptr, over = nullptr;
  {
    std::lock_guard lock(p.mutex);
    at = p.position;
    target = p.capture;
    over = p.over;
  }
  if (!target || !IsWindow(target)) target = PointerWindow(at, over);
  if (!target) return false;
  if (!IsWindowEnabled(GetAncestor(target, GA_ROOT))) return true;
  if (message == WM_LBUTTONDBLCLK && !TakesDoubleClicks(target)) message = WM_LBUTTONDOWN;
  return PostInputMessage(InputKind::kPointer, target, message, keys, ClientPoint(target, at));
}

bool MovePointer(POINT at, HWND over) {
  Pointer& p = pointer();
  HWND under = PointerWindow(at, over);
  std::vector<HWND> left;
  {
    std::lock_guard lock(p.mutex);
    p.position = at;
    p.over = over;
    for (auto it = p.tracking.begin(); it != p.tracking.end();) {
      if (it->window != under && (it->flags & TME_LEAVE)) {
        left.push_back(it->window);
        it = p.tracking.erase(it);
      } else {
        ++it;
      }
    }
    p.under = under;
  }
  for (HWND window : left) PostMessageW(window, WM_MOUSELEAVE, 0, 0);
  bool held = false;
  {
    std::lock_guard lock(p.mutex);
    held = p.leftDown;
  }
  return PostPointer(WM_MOUSEMOVE, held ? MK_LBUTTON : 0) || under == nullptr;
}

}  // namespace

bool TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return false;
  auto window = LockWindow(track->hwndTrack);
  if (!window || window->ownerThread != CurrentQueue()->threadId) return false;
  Pointer& p = pointer();
  const bool cancel = track->dwFlags & TME_CANCEL;
  const uint32_t flags = track->dwFlags & (TME_HOVER | TME_LEAVE);
  const uint32_t hover_ms =
      track->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverMs : track->dwHoverTime;
  bool hover = false;
  {
    std::lock_guard lock(p.mutex);
    auto found = std::find_if(p.tracking.begin(), p.tracking.end(),
                              [&](const Tracking& t) { return t.window == track->hwndTrack; });
    if (found == p.tracking.end()) {
      if (cancel) return true;
      found = p.tracking.insert(p.tracking.end(), Tracking{track->hwndTrack, 0, hover_ms});
    }
    found->flags = cancel ? (found->flags & ~flags) : (found->flags | flags);
    if (flags & TME_HOVER) found->hoverMs = hover_ms;
    hover = found->flags & TME_HOVER;
    if (found->flags == 0) p.tracking.erase(found);
  }
  if (hover) {
    SetTimer(track->hwndTrack, kHoverTimerId, hover_ms);
  } else {
    KillTimer(track->hwndTrack, kHoverTimerId);
  }
  return true;
}

bool DispatchPointerTimer(const MSG& msg) {
  if (msg.message != WM_TIMER || msg.wParam != kHoverTimerId) {
    if (msg.message == WM_MOUSEMOVE) {  // a move restarts the hover time
      Pointer& p = pointer();
      uint32_t hover_ms = 0;
      {
        std::lock_guard lock(p.mutex);
        for (const Tracking& t : p.tracking) {
          if (t.window == msg.hwnd && (t.flags & TME_HOVER)) hover_ms = t.hoverMs;
        }
      }
      if (hover_ms) SetTimer(msg.hwnd, kHoverTimerId, hover_ms);
    }
    return false;
  }
  KillTimer(msg.hwnd, kHoverTimerId);
  Pointer& p = pointer();
  bool hovering = false;
  POINT at;
  {
    std::lock_guard lock(p.mutex);
    for (auto it = p.tracking.begin(); it != p.tracking.end(); ++it) {
      if (it->window != msg.hwnd || !(it->flags & TME_HOVER)) continue;
      hovering = true;
      it->flags &= ~TME_HOVER;
      if (it->flags == 0) p.tracking.erase(it);
      break;
    }
    at = p.position;
  }
  if (hovering) SendMessageW(msg.hwnd, WM_MOUSEHOVER, 0, ClientPoint(msg.hwnd, at));
  return true;
}

void ForgetPointerWindow(HWND window) {
  Pointer& p = pointer();
  std::lock_guard lock(p.mutex);
  std::erase_if(p.tracking, [&](const Tracking& t) { return t.window == window; });
  if (p.capture == window) p.capture = nullptr;
  if (p.under == window) p.under = nullptr;
}

HWND SetCapture(HWND window) {
  Pointer& p = pointer();
  std::lock_guard lock(p.mutex);
  HWND previous = p.capture;
  p.capture = window;
  return previous;
}

bool ReleaseCapture() {
  Pointer& p = pointer();
  std::lock_guard lock(p.mutex);
  p.capture = nullptr;
  return true;
}

HWND GetCapture() {
  Pointer& p = pointer();
  std::lock_guard lock(p.mutex);
  return p.capture;
}

POINT ClientOrigin(HWND window) {
  POINT origin;
  for (HWND at = window; at; at = GetParent(at)) {
    const RECT rect = GetWindowRect(at);
    const FrameInsets insets = FrameInsetsFor(StyleOf(at));
    origin.x += rect.left + insets.left;
    origin.y += rect.top + insets.top;
    if (!(StyleOf(at) & WS_CHILD)) break;
  }
  return origin;
}

bool ClientToScreen(HWND window, POINT* point) {
  if (!point || !IsWindow(window)) return false;
  const POINT origin = ClientOrigin(window);
  point->x += origin.x;
  point->y += origin.y;
  return true;
}

bool ScreenToClient(HWND window, POINT* point) {
  if (!point || !IsWindow(window)) return false;
  const POINT origin = ClientOrigin(window);
  point->x -= origin.x;
  point->y -= origin.y;
  return true;
}

HWND WindowFromPoint(POINT screen) {
  const std::vector<HWND> windows = TopLevelWindows();
  HWND foreground = GetForegroundWindow();
  // The foreground window lies above the others; then the newest first.
  std::vector<HWND> order;
  if (foreground) order.push_back(foreground);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (*it != foreground) order.push_back(*it);
  }
  for (HWND window : order) {
    const RECT place = GetWindowRect(window);
    if (!IsWindowVisible(window) || !PtInRect(&place, screen)) continue;
    if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT) continue;
    return ChildAt(window, screen);
  }
  return nullptr;
}

bool SetCursorPos(int32_t x, int32_t y) { return MovePointer({x, y}, nullptr); }

bool SetCursorPosOver(HWND top_level, int32_t x, int32_t y) {
  return MovePointer({x, y}, top_level);
}

bool GetCursorPos(POINT* point) {
  if (!point) return false;
  Pointer& p = pointer();
  std::lock_guard lock(p.mutex);
  *point = p.position;
  return true;
}

bool MouseButton(bool down) {
  {
    Pointer& p = pointer();
    std::lock_guard lock(p.mutex);
    p.leftDown = down;
  }
  return PostPointer(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0);
}

bool MouseDoubleClick() {
  {
    Pointer& p = pointer();
    std::lock_guard lock(p.mutex);
    p.leftDown = true;
  }
  return PostPointer(WM_LBUTTONDBLCLK, MK_LBUTTON);
}

POINT WindowCentre(HWND window) {
  const RECT rect = ScreenRect(window);
  return {rect.left + rect.width() / 2, rect.top + rect.height() / 2};
}

bool ClickAt(POINT screen) {
  return SetCursorPos(screen.x, screen.y) && MouseButton(true) && MouseButton(false);
}

namespace {

// The focus window of the thread owning `window` (null: none, or no window).
HWND FocusOfOwner(HWND window) {
  auto locked = LockWindow(window);
  if (!locked) return nullptr;
  if (auto owner = locked->owner.lock()) {
    std::lock_guard lock(owner->mutex);
    return owner->focus;
  }
  return nullptr;
}

// The focus window of the thread owning `window`, else `window`; null when
// `window` is not one.
HWND KeyTarget(HWND window) {
  if (!IsWindow(window)) return nullptr;
  HWND focus = FocusOfOwner(window);
  return focus ? focus : window;
}

// Where a key a desktop window took goes (see PostKeyMessage).
HWND DesktopKeyTarget(HWND top_level) {
  if (!IsWindow(top_level)) return nullptr;
  HWND focus = FocusOfOwner(top_level);
  if (!focus) return top_level;
  if (!IsWindowEnabled(top_level) || GetAncestor(focus, GA_ROOT) == top_level) return focus;
  return top_level;
}

}  // namespace

// The character a key types, as the home platform's message loop makes
// WM_CHAR of a key press (a letter, in upper case with Shift; a digit; the
// space; backspace); 0 for a key that types none.
char16_t TypedCharacter(WPARAM key, bool shift) {
  if (key >= 'A' && key <= 'Z') return static_cast<char16_t>(shift ? key : key - 'A' + 'a');
  if (shift) return 0;  // a shifted digit's character depends on the keyboard
  if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_BACK)
    return static_cast<char16_t>(key);
  return 0;
}

bool PressKey(HWND window, WPARAM key, bool control, bool shift, bool alt) {
  HWND target = KeyTarget(window);
  if (!target) return false;
  // The press counts once its key went down: what it does may close the
  // window before the releases are posted.
  if (control) PostMessageW(target, WM_KEYDOWN, VK_CONTROL, 0);
  if (shift) PostMessageW(target, WM_KEYDOWN, VK_SHIFT, 0);
  // With Alt held a key goes as a system key, its context bit set; Alt's own
  // release is an ordinary key's.
  if (alt) PostMessageW(target, WM_SYSKEYDOWN, VK_MENU, kAltContext);
  const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, up = alt ? WM_SYSKEYUP : WM_KEYUP;
  const LPARAM context = alt ? kAltContext : 0;
  const bool pressed = PostMessageW(target, down, key, context);
  // Translated into its character between the key's press and release; a
  // key held with Ctrl or Alt types nothing (a shortcut, a mnemonic).
  const char16_t typed = control || alt ? 0 : TypedCharacter(key, shift);
  if (typed) PostMessageW(target, WM_CHAR, typed, 0);
  PostMessageW(target, up, key, context);
  if (alt) PostMessageW(target, WM_KEYUP, VK_MENU, 0);
  if (shift) PostMessageW(target, WM_KEYUP, VK_SHIFT, 0);
  if (control) PostMessageW(target, WM_KEYUP, VK_CONTROL, 0);
  return pressed;
}

WPARAM CharacterKey(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - u'a' + u'A';
  return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ? c : 0;
}

bool PostKeyMessage(HWND window, UINT message, WPARAM key) {
  return IsWindow(window) && PostInputMessage(InputKind::kKey, window, message, key, 0);
}

HWND InputTargetNow(const PostedMessage& posted) {
  HWND window = posted.msg.hwnd;
  switch (posted.input) {
    case InputKind::kPointer:
      return IsWindow(window) && IsWindowEnabled(GetAncestor(window, GA_ROOT)) ? window : nullptr;
    case InputKind::kKey:
      return DesktopKeyTarget(window);
    case InputKind::kNone:
      break;
  }
  return window;
}

bool MouseWheel(int16_t delta) {
  POINT at;
  HWND over = nullptr;
  {
    Pointer& p = pointer();
    std::lock_guard lock(p.mutex);
    at = p.position;
    over = p.over;
  }
  HWND target = KeyTarget(PointerWindow(at, over));
  if (!target) return false;
  const auto high = static_cast<uint16_t>(delta);
  return PostMessageW(
      target, WM_MOUSEWHEEL, MAKEWPARAM(0, high),
      static_cast<LPARAM>(MAKEWPARAM(static_cast<uint16_t>(at.x), static_cast<uint16_t>(at.y))));
}

void NoteTakenInput(const MSG& msg) {
  const bool key_down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const bool key_up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  const bool button = msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK ||
                      msg.message == WM_RBUTTONDOWN;
  if (!key_down && !key_up && !button) return;
  uint64_t key_window = 0;
  if (key_down) {
    if (auto window = LockWindow(msg.hwnd)) key_window = window->serial;
  }
  auto me = CurrentQueue();
  std::lock_guard lock(me->mutex);
  if ((key_down || key_up) && msg.wParam < kKeyCount) me->keysDown[msg.wParam] = key_down;
  if (key_down || button) me->lastKeyWindow = key_window;
}

namespace {

constexpr uint16_t kUiStateFlags = UISF_HIDEFOCUS | UISF_HIDEACCEL | UISF_ACTIVE;

uint16_t UiStateOf(HWND handle) {
  auto window = LockWindow(handle);
  if (!window) return 0;
  std::lock_guard lock(window->mutex);
  return window->uiState;
}

// True when the calling thread's last input was a key pressed in `window`'s
// own windows or in those of a window that owns it.
bool KeyWasLastInput(HWND window) {
  uint64_t serial = 0;
  {
    auto me = CurrentQueue();
    std::lock_guard lock(me->mutex);
    serial = me->lastKeyWindow;
  }
  HWND key_window = serial ? WindowBySerial(serial) : nullptr;
  if (!key_window) return false;
  HWND key_root = GetAncestor(key_window, GA_ROOT);
  for (HWND at = GetAncestor(window, GA_ROOT); at; at = OwnerWindow(at)) {
    if (at == key_root) return true;
  }
  return false;
}

uint16_t AppliedUiState(uint16_t state, uint16_t action, uint16_t flags) {
  return action == UIS_SET ? static_cast<uint16_t>(state | flags)
                           : static_cast<uint16_t>(state & ~flags);
}

}  // namespace

uint16_t InitialUiState(HWND parent, uint32_t style) {
  if ((style & WS_CHILD) && parent) return UiStateOf(parent);
  return UISF_HIDEFOCUS;
}

LRESULT DefUiStateMessage(HWND window, UINT message, WPARAM wparam) {
  if (message == WM_QUERYUISTATE) return UiStateOf(window);
  uint16_t action = LOWORD(wparam);
  const uint16_t flags = HIWORD(wparam) & kUiStateFlags;
  if (action < UIS_SET || action > UIS_INITIALIZE || !IsWindow(window)) return 0;
  HWND parent = GetParent(window);
  if (message == WM_CHANGEUISTATE && (StyleOf(window) & WS_CHILD) && parent) {
    SendMessageW(parent, WM_CHANGEUISTATE, wparam, 0);  // the top-level window decides
    return 0;
  }
  if (action == UIS_INITIALIZE) action = KeyWasLastInput(window) ? UIS_CLEAR : UIS_SET;
  const WPARAM update = MAKEWPARAM(action, flags);
  const uint16_t before = UiStateOf(window);
  const uint16_t after = AppliedUiState(before, action, flags);
  if (message == WM_CHANGEUISTATE) {
    if (after != before) SendMessageW(window, WM_UPDATEUISTATE, update, 0);
    return 0;
  }
  if (after != before) {
    if (auto locked = LockWindow(window)) {
      std::lock_guard lock(locked->mutex);
      locked->uiState = after;
    }
    InvalidateRect(window, true);
  }
  for (HWND child : GetChildren(window)) SendMessageW(child, WM_UPDATEUISTATE, update, 0);
  return 0;
}

bool ShowsFocusMark(HWND window) {
  return window && FocusOfOwner(window) == window && !(UiStateOf(window) & UISF_HIDEFOCUS);
}

bool ShowsAccessKeys(HWND window) { return !(UiStateOf(window) & UISF_HIDEACCEL); }

int16_t GetKeyState(int key) {
  if (key < 0 || key >= static_cast<int>(kKeyCount)) return 0;
  auto me = CurrentQueue();
  std::lock_guard lock(me->mutex);
  return me->keysDown[static_cast<size_t>(key)] ? static_cast<int16_t>(0x8000 - 0x10000) : 0;
}

HCURSOR LoadCursorW(const void* module, uintptr_t id) {
  static CursorObject stock[] = {{IDC_ARROW},  {IDC_IBEAM},    {IDC_WAIT},
                                 {IDC_HAND},   {IDC_SIZENWSE}, {IDC_SIZENESW},
                                 {IDC_SIZEWE}, {IDC_SIZENS},   {IDC_SIZEALL}};
  if (module) return nullptr;  // no module here carries cursors
  for (CursorObject& cursor : stock) {
    if (cursor.id == id) return &cursor;
  }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  if (HWND handling = HandlingWindow()) {
    if (auto window = LockWindow(handling)) {
      std::lock_guard lock(window->mutex);
      window->cursorSet = CursorId(cursor);
    }
  }
  Pointer& p = pointer();
  std::lock_guard lock(p.mutex);
  std::swap(p.cursor, cursor);
  return cursor;
}

HCURSOR GetCursor() {
  Pointer& p = pointer();
  std::lock_guard lock(p.mutex);
  return p.cursor;
}

uintptr_t CursorId(HCURSOR cursor) { return cursor ? cursor->id : 0; }

uintptr_t CursorSetBy(HWND window) {
  auto locked = LockWindow(window);
  if (!locked) return 0;
  std::lock_guard lock(locked->mutex);
  return locked->cursorSet;
}

}  // namespace qvk::ui
