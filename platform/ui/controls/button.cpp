/*
 * Keeps the check, push, focus and image state of a button window and turns pointer, keyboard and
 * BM_ messages into changes of it. Input goes through ButtonMessage: a press sets the pushed flag,
 * and a release that still finds it set and lies inside the button reaches Clicked, which updates
 * the check mark and then notifies the parent. Painting reads the state back through BM_GETSTATE,
 * while owner-drawn buttons are passed to their parent by RequestOwnerDraw. The state's mutex is
 * held only for short reads and writes, and is let go before anything that may send a message back
 * to the button. The dialog helpers at the end work purely by sending messages.
 */
#include "platform/ui/controls/button.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/ui/controls/shared.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {

// The button's painter (button_paint.cpp).
bool PaintButton(Canvas& canvas, HWND button, const RECT& place, const RECT& inner);

namespace {

// The mutex guards all the other fields and is not recursive: code holding it must not call
// SetCheck, SetPushed, CheckOf or RequestOwnerDraw on the same button, since each of them locks it
// again.
struct ButtonState {
  mutable std::mutex mutex;
  uint32_t check = BST_UNCHECKED;
  bool pushed = false;
  bool spaceHeld = false;  // pushed by Space, which clicks when it is let go
  bool focused = false;
  WPARAM imageType = IMAGE_BITMAP;
  LPARAM image = 0;
};

// Null for a missing window or one of another class, so no other control's state is ever read as a
// ButtonState.
ButtonState* ButtonOf(const std::shared_ptr<Window>& window) {
  if (!window || !HasClass(window.get(), kButtonClass)) return nullptr;
  return ControlState<ButtonState>(window.get());
}

// Reads the style afresh at each call, so a kind changed through GWL_STYLE counts from the next
// message on.
uint32_t KindOf(HWND button) {
  return ButtonKind(static_cast<uint32_t>(GetWindowLongPtrW(button, GWL_STYLE)));
}

bool HasGroupStyle(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_GROUP) != 0; }

// The siblings of `button` in its group, itself included.
std::vector<HWND> GroupOf(HWND button) {
  // Walks back to the nearest sibling with WS_GROUP, which may be the button itself, then forward
  // to just before the next one. With siblings A (WS_GROUP), B, C, D (WS_GROUP), asking for C
  // gives A, B, C. Without any WS_GROUP the group is all the siblings.
  const std::vector<HWND> siblings = GetChildren(GetParent(button));
  const auto at = std::find(siblings.begin(), siblings.end(), button);
  if (at == siblings.end()) return {button};
  auto first = at;
  while (first != siblings.begin() && !HasGroupStyle(*first)) --first;
  auto last = at + 1;
  while (last != siblings.end() && !HasGroupStyle(*last)) ++last;
  return {first, last};
}

void SetCheck(HWND button, ButtonState& state, uint32_t check) {
  {
    std::lock_guard lock(state.mutex);
    // An unchanged value causes no repaint.
    if (state.check == check) return;
    state.check = check;
  }
  InvalidateRect(button, true);
}

uint32_t CheckOf(ButtonState& state) {
  std::lock_guard lock(state.mutex);
  return state.check;
}

// What a release over the button does before the parent hears of it.
void Clicked(HWND button, ButtonState& state) {
  // The check mark changes before BN_CLICKED is sent, so a parent that asks for BM_GETCHECK in its
  // handler gets the new value.
  switch (KindOf(button)) {
    case BS_AUTOCHECKBOX:
      SetCheck(button, state, CheckOf(state) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE: {
      const uint32_t check = CheckOf(state);
      // The cycle is unchecked, checked, indeterminate, unchecked: 0, 1, 2, 0.
      SetCheck(button, state,
               check == BST_UNCHECKED ? BST_CHECKED
               : check == BST_CHECKED ? BST_INDETERMINATE
                                      : BST_UNCHECKED);
      break;
    }
    case BS_AUTORADIOBUTTON:
      // The others are cleared by message because each keeps its own state under its own mutex.
      // Other kinds of control within the group are left alone.
      for (HWND other : GroupOf(button)) {
        if (other != button && KindOf(other) == BS_AUTORADIOBUTTON && HasClass(other, kButtonClass))
          SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      SetCheck(button, state, BST_CHECKED);
      break;
    default:
      break;
  }
  NotifyParentCommand(button, BN_CLICKED);
}

bool Inside(HWND button, LPARAM point) {
  const RECT client = GetClientRect(button);
  // The halves of the point are signed: while the mouse is captured, a pointer one pixel left of
  // the button arrives as 0xFFFF and must read as -1, not 65535.
  const auto x = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(point)));
  const auto y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(point)));
  // Right and bottom are exclusive: a client area 80 wide takes x from 0 to 79.
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

void SetPushed(HWND button, ButtonState& state, bool pushed) {
  {
    std::lock_guard lock(state.mutex);
    // Mouse moves call this over and over during a drag; only a real change repaints and sends
    // ODA_SELECT.
    if (state.pushed == pushed) return;
    state.pushed = pushed;
  }
  InvalidateRect(button, true);
  RequestOwnerDraw(button, ODA_SELECT);
}

// Space on the focused button: pushed while it is held, as the pointer's
// button pushes it.
void HoldSpace(HWND button, ButtonState& state) {
  {
    std::lock_guard lock(state.mutex);
    state.spaceHeld = true;
  }
  SetPushed(button, state, true);
}

// Space let go: true when it had pushed the button, which then clicks.
bool ReleaseSpace(HWND button, ButtonState& state) {
  {
    std::lock_guard lock(state.mutex);
    // Tests and clears the flag in one step, so one hold of Space gives at most one click.
    if (!std::exchange(state.spaceHeld, false)) return false;
  }
  SetPushed(button, state, false);
  return true;
}

LRESULT ButtonMessage(HWND button, ButtonState& state, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case BM_CLICK: {
      if (!IsWindowEnabled(button) || !IsWindowVisible(button)) return 0;
      const RECT client = GetClientRect(button);
      // A client area of 75 by 23 gives the point (37, 11). The press and release then take the
      // same path as the pointer's, focus and capture included.
      const LPARAM centre = static_cast<LPARAM>(MAKEWPARAM(
          static_cast<uint16_t>(client.width() / 2), static_cast<uint16_t>(client.height() / 2)));
      SendMessageW(button, WM_LBUTTONDOWN, 0, centre);
      SendMessageW(button, WM_LBUTTONUP, 0, centre);
      return 0;
    }
    case WM_LBUTTONDOWN:
    // The second press of a double click counts as an ordinary press, so fast clicking loses no
    // clicks.
    case WM_LBUTTONDBLCLK:
      if (KindOf(button) == BS_GROUPBOX) return 0;
      if (GetWindowLongPtrW(button, GWL_STYLE) & WS_TABSTOP) SetFocus(button);
      // Capture brings the release here even when the pointer has left the button; without it the
      // button could stay pushed.
      SetCapture(button);
      SetPushed(button, state, true);
      return 0;
    case WM_MOUSEMOVE:
      // Held by the pointer, it looks pushed only while the pointer is over it
      // (and then clicks at the release), as the home platform's button.
      if (GetCapture() == button) SetPushed(button, state, Inside(button, lparam));
      return DefWindowProcW(button, message, wparam, lparam);
    case WM_LBUTTONUP: {
      // Dragging off the button has already cleared the flag in WM_MOUSEMOVE, so such a release
      // ends here without a click.
      bool was_pushed = false;
      {
        std::lock_guard lock(state.mutex);
        was_pushed = state.pushed;
      }
      if (GetCapture() == button) ReleaseCapture();
      if (!was_pushed) return 0;
      // Capture and pushed look are both gone before Clicked runs, so the parent's handler finds
      // the button at rest.
      SetPushed(button, state, false);
      if (Inside(button, lparam)) Clicked(button, state);
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam != VK_SPACE || KindOf(button) == BS_GROUPBOX)
        return DefWindowProcW(button, message, wparam, lparam);
      HoldSpace(button, state);
      return 0;
    case WM_KEYUP:
      if (wparam != VK_SPACE) return DefWindowProcW(button, message, wparam, lparam);
      if (ReleaseSpace(button, state)) Clicked(button, state);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      {
        std::lock_guard lock(state.mutex);
        // Stored before the owner-draw requests below, which report ODS_FOCUS from this field.
        state.focused = message == WM_SETFOCUS;
      }
      if (message == WM_KILLFOCUS) ReleaseSpace(button, state);  // let go elsewhere: no click
      RequestOwnerDraw(button, ODA_FOCUS);
      return 0;
    }
    case BM_GETCHECK:
      return CheckOf(state);
    case BM_SETCHECK:
      // Other kinds ignore the message, so a push button never gets a check mark this way.
      if (IsCheckKind(KindOf(button)) || IsRadioKind(KindOf(button)))
        SetCheck(button, state, static_cast<uint32_t>(wparam));
      return 0;
    case BM_GETSTATE: {
      std::lock_guard lock(state.mutex);
      // A checked, pushed and focused button gives 1 | 4 | 8 = 13; PaintButton takes the bits
      // apart again.
      return static_cast<LRESULT>(state.check | (state.pushed ? BST_PUSHED : 0) |
                                  (state.focused ? BST_FOCUS : 0));
    }
    case BM_SETSTATE:
      SetPushed(button, state, wparam != 0);
      return 0;
    case BM_SETIMAGE: {
      std::lock_guard lock(state.mutex);
      // The handle replaced goes back to the sender whatever its type; nothing here frees it.
      const LPARAM previous = state.image;
      state.imageType = wparam;
      state.image = lparam;
      return previous;
    }
    case BM_GETIMAGE: {
      std::lock_guard lock(state.mutex);
      // Asking for the other type gives 0, so the painter, which asks for IMAGE_ICON, never takes
      // a bitmap for an icon.
      return state.imageType == wparam ? state.image : 0;
    }
    default:
      return DefWindowProcW(button, message, wparam, lparam);
  }
}

LRESULT ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
  return ProcWithState<ButtonState>(button, message, wparam, lparam, ButtonMessage);
}

// Push and owner-drawn buttons ask for their colours as buttons; check
// boxes, radios and group boxes as static controls, as on Windows.
UINT ButtonColorRequest(HWND button) {
  const uint32_t style = StyleOf(button);
  const uint32_t kind = ButtonKind(style);
  // BS_PUSHLIKE counts as well: a check box drawn as a push button asks for its colours as one.
  const bool push_like = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON ||
                         kind == BS_OWNERDRAW || (style & BS_PUSHLIKE);
  return push_like ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
}

// A group box lets the pointer through to the controls it frames.
bool ButtonTakesPointer(HWND button, POINT) { return ButtonKind(StyleOf(button)) != BS_GROUPBOX; }

const BuiltInClass kButton({.name = kButtonClass,
                            .proc = ButtonProc,
                            .painter = PaintButton,
                            .colorRequest = ButtonColorRequest,
                            .takesPointerAt = ButtonTakesPointer});

}  // namespace

HWND FocusedPushButton(HWND window) {
  // The focus of the window's own thread: a picture of the window taken on
  // another thread shows what its thread paints.
  HWND focus = FocusOfOwningThread(window);
  // A focused button in another top-level window of the same thread does not count. On null,
  // PaintPushButton gives the default frame to the BS_DEFPUSHBUTTON button instead.
  if (!focus || !HasClass(focus, kButtonClass) || !IsPushKind(KindOf(focus)) ||
      !IsWindowEnabled(focus) || GetAncestor(focus, GA_ROOT) != GetAncestor(window, GA_ROOT))
    return nullptr;
  return focus;
}

bool RequestOwnerDraw(HWND button, uint32_t action, HDC dc) {
  // Holding the shared pointer to the end keeps the window object alive while its state is in use.
  auto window = LockWindow(button);
  ButtonState* state = ButtonOf(window);
  if (!state || KindOf(button) != BS_OWNERDRAW) return false;
  HWND parent = GetParent(button);
  if (!parent) return false;
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<uint32_t>(GetDlgCtrlID(button));
  item.itemAction = action;
  {
    // The lock ends before WM_DRAWITEM is sent, as the parent may ask this button for BM_GETSTATE
    // while drawing.
    std::lock_guard lock(state->mutex);
    item.itemState = (state->pushed ? ODS_SELECTED : 0) | (state->focused ? ODS_FOCUS : 0) |
                     (state->check == BST_CHECKED ? ODS_CHECKED : 0);
  }
  if (!IsWindowEnabled(button)) item.itemState |= ODS_DISABLED;
  item.hwndItem = button;
  item.rcItem = GetClientRect(button);
  // Only a DC obtained here is released below; one passed in stays the caller's.
  HDC own = dc ? nullptr : GetDC(button);
  item.hDC = dc ? dc : own;
  const LRESULT drawn =
      SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  if (own) ReleaseDC(button, own);
  return drawn != 0;
}

bool RequestStaticOwnerDraw(HWND control) {
  HWND parent = GetParent(control);
  const auto style = static_cast<uint32_t>(GetWindowLongPtrW(control, GWL_STYLE));
  if (!parent || (style & SS_TYPEMASK) != SS_OWNERDRAW) return false;
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_STATIC;
  item.CtlID = static_cast<uint32_t>(GetDlgCtrlID(control));
  item.itemAction = ODA_DRAWENTIRE;
  // The |= builds on the zero that DRAWITEMSTRUCT gives itemState by default; a static control
  // reports no other state bit.
  if (!IsWindowEnabled(control)) item.itemState |= ODS_DISABLED;
  item.hwndItem = control;
  item.rcItem = GetClientRect(control);
  HDC dc = GetDC(control);
  item.hDC = dc;
  const LRESULT drawn =
      SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  ReleaseDC(control, dc);
  return drawn != 0;
}

bool CheckDlgButton(HWND dialog, int id, uint32_t check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return false;
  SendMessageW(button, BM_SETCHECK, check, 0);
  // True means only that the control exists; a button of a kind without a check mark ignores the
  // message.
  return true;
}

uint32_t IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<uint32_t>(SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

bool CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) {
  bool found = false;
  for (HWND child : GetChildren(dialog)) {
    const int id = GetDlgCtrlID(child);
    // Both ends belong to the range. With 10 to 12 and check_id 11, 10 and 12 are cleared and 11
    // is checked; with check_id 20 all three are cleared and the result is false.
    if (id < first_id || id > last_id) continue;
    SendMessageW(child, BM_SETCHECK, id == check_id ? BST_CHECKED : BST_UNCHECKED, 0);
    found = found || id == check_id;
  }
  return found;
}

}  // namespace qvk::ui
