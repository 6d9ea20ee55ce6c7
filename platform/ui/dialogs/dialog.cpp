#include "platform/ui/dialogs/dialog.h"

#include <algorithm>
#include <utility>

#include "platform/gdi/text_prefix.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/notify_reflect.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"
#include "platform/ui/dialogs/dialog_testing.h"

namespace qvk::ui {
namespace {

struct DialogState {
  DialogProc proc;
  PreTranslateHook pretranslate;
  bool ended = false;
  intptr_t result = 0;
  HWND disabledOwner = nullptr;  // a modal dialog's owner, enabled again when it ends
  std::u16string fontFace;
  uint16_t fontSize = 0;
};

DialogState* StateOf(HWND dialog) {
  auto window = LockWindow(dialog);
  if (!window || window->className != kDialogClass) return nullptr;
  return ControlState<DialogState>(window.get());
}

struct OpenWatch {
  std::mutex mutex;
  std::vector<std::pair<uint64_t, DialogOpenedHook>> hooks;
  uint64_t next = 1;
};
OpenWatch& open_watch() {
  static OpenWatch* watch = new OpenWatch;
  return *watch;
}

void TellWatchers(HWND dialog) {
  std::vector<DialogOpenedHook> hooks;
  {
    OpenWatch& watch = open_watch();
    std::lock_guard lock(watch.mutex);
    for (const auto& entry : watch.hooks) hooks.push_back(entry.second);
  }
  for (const auto& hook : hooks) hook(dialog);
}

bool IsColorRequest(UINT message) {
  return message >= WM_CTLCOLOREDIT && message <= WM_CTLCOLORSTATIC;
}

LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogState* state = StateOf(dialog);
  if (state && state->proc) {
    const DialogProc proc = state->proc;  // may end the dialog meanwhile
    const intptr_t handled = proc(dialog, message, wparam, lparam);
    // As on Windows, these answers are the procedure's own, not DWLP_MSGRESULT.
    if (message == WM_INITDIALOG) return handled;
    if (IsColorRequest(message) && handled) return handled;
    if (handled) return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
  }
  return DefDlgProcW(dialog, message, wparam, lparam);
}

// A top-level dialog's place on the screen, as on Windows: centred over its
// owner (in the work area without one, or while the owner is hidden) when
// its template says DS_CENTER or leaves its place at 0, 0, as a message box
// is; else its template's x and y count from the owner's client area (from
// the screen's corner without an owner; a page or control named as the owner
// counts as it is). A dialog that would reach past the work area is moved
// back inside it (its top left corner first).
RECT PlacedOnScreen(const DialogTemplate& dialog, RECT place, HWND owner, HWND top_owner) {
  RECT area;
  const bool have_area = SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const bool centred = (dialog.style & DS_CENTER) || (dialog.x == 0 && dialog.y == 0);
  if (centred) {
    const bool over_owner = top_owner && IsWindowVisible(top_owner) && !IsIconic(top_owner);
    if (over_owner || have_area) {
      const RECT around = over_owner ? GetWindowRect(top_owner) : area;
      const int32_t x = around.left + (around.width() - place.width()) / 2;
      const int32_t y = around.top + (around.height() - place.height()) / 2;
      place = {x, y, x + place.width(), y + place.height()};
    }
  } else if (owner) {
    const POINT origin = ClientOrigin(owner);
    place = {place.left + origin.x, place.top + origin.y, place.right + origin.x,
             place.bottom + origin.y};
  }
  if (!have_area) return place;
  const int32_t x = std::max(area.left, std::min(place.left, area.right - place.width()));
  const int32_t y = std::max(area.top, std::min(place.top, area.bottom - place.height()));
  return {x, y, x + place.width(), y + place.height()};
}

bool IsInside(HWND window, HWND dialog);
bool TakesFocus(HWND control);

// The first control in tab order that takes the focus (null: none).
HWND FirstTabStop(HWND dialog) {
  for (HWND child : GetChildren(dialog)) {
    if (TakesFocus(child)) return child;
  }
  return nullptr;
}

// As on Windows when a modal dialog becomes the active window (its owner
// disabled cannot keep the focus): the focus moves into it, to its first control that takes the
// focus (the dialog itself when none does), unless its WM_INITDIALOG put the focus in it already.
void TakeFocus(HWND dialog) {
  if (IsInside(GetFocus(), dialog)) return;
  HWND first = FirstTabStop(dialog);
  SetFocus(first ? first : dialog);
}

// How a dialog is built: modal or not, and whether other processes see it
// as soon as its WM_INITDIALOG has returned.
struct DialogBuild {
  bool modal = false;
  bool startedByInit = true;
};

HWND BuildDialog(const DialogTemplate& dialog, HWND owner, DialogProc proc, LPARAM init_param,
                 DialogBuild build, bool* ended) {
  const bool modal = build.modal;
  const FrameInsets insets = FrameInsetsFor(dialog.style);
  const RECT client =
      MapDialogRect({dialog.x, dialog.y, dialog.x + dialog.cx, dialog.y + dialog.cy});
  RECT place = {client.left, client.top, client.right + insets.left + insets.right,
                client.bottom + insets.top + insets.bottom};
  const bool is_child = (dialog.style & WS_CHILD) != 0;
  // As on Windows, a control or page named as the owner stands for its
  // top-level window.
  HWND top_owner = !is_child && owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (!is_child) place = PlacedOnScreen(dialog, place, owner, top_owner);
  // The dialog becomes visible after WM_INITDIALOG, as on Windows, and is
  // there for other processes only from then on.
  WindowCreation creation;
  creation.owner = top_owner;
  creation.started = is_child;
  HWND window = CreateWindowAs(creation, dialog.exStyle, kDialogClass, dialog.title,
                               dialog.style & ~WS_VISIBLE, place.left, place.top, place.width(),
                               place.height(), is_child ? owner : nullptr, 0);
  if (!window) return nullptr;
  // Its keyboard cues as the input that opened it says (its controls take
  // them from it), before its own procedure hears of anything.
  if (!is_child)
    SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS), 0);
  DialogState* state = StateOf(window);
  state->proc = std::move(proc);
  state->fontFace = dialog.fontFace;
  state->fontSize = dialog.fontSize;
  for (const DialogItemTemplate& item : dialog.items) {
    const RECT rect = MapDialogRect({item.x, item.y, item.x + item.cx, item.y + item.cy});
    if (!CreateWindowExW(item.exStyle, item.className, item.text, item.style | WS_CHILD, rect.left,
                         rect.top, rect.width(), rect.height(), window, item.id)) {
      DestroyWindow(window);
      return nullptr;
    }
  }
  // TRUE from WM_INITDIALOG asks for the first focus on the first tab stop,
  // found again: the procedure may have enabled, disabled or hidden controls.
  // A page made hidden inside its sheet leaves the focus where it is.
  const bool default_focus =
      SendMessageW(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstTabStop(window)),
                   init_param) != 0;
  if (default_focus && IsWindow(window) && (!is_child || (dialog.style & WS_VISIBLE))) {
    if (HWND first = FirstTabStop(window)) SetFocus(first);
  }
  if (build.startedByInit) MarkWindowStarted(window);
  state = StateOf(window);
  *ended = !state || state->ended;
  // A modal dialog is shown whether or not its template says WS_VISIBLE.
  if (!*ended && (modal || (dialog.style & WS_VISIBLE))) {
    ShowWindow(window, SW_SHOW);
    if (modal) TakeFocus(window);
  }
  if (!*ended) TellWatchers(window);
  return window;
}

LRESULT DialogClassProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    auto window = LockWindow(dialog);
    window->control = std::make_shared<DialogState>();
  }
  return DialogWindowProc(dialog, message, wparam, lparam);
}

// A child dialog (a sheet's page) keeps its template's caption as its text,
// but it has no caption bar to show it in: its background alone.
bool PaintChildDialog(Canvas& canvas, HWND dialog, const RECT&, const RECT& inner) {
  PaintWindowFace(canvas, dialog, inner);
  return true;
}

const BuiltInClass kDialog({.name = kDialogClass,
                            .proc = DialogClassProc,
                            .painter = PaintChildDialog,
                            .eraseRequest = WM_CTLCOLORDLG});

}  // namespace

RECT MapDialogRect(const RECT& units) {
  return {DialogUnitsToPixelsX(units.left), DialogUnitsToPixelsY(units.top),
          DialogUnitsToPixelsX(units.right), DialogUnitsToPixelsY(units.bottom)};
}

HWND CreateDialogIndirectParamW(const DialogTemplate& dialog, HWND owner, DialogProc proc,
                                LPARAM init_param) {
  bool ended = false;
  return BuildDialog(dialog, owner, std::move(proc), init_param, {}, &ended);
}

HWND CreateDialogStartedLater(const DialogTemplate& dialog, HWND owner, DialogProc proc,
                              LPARAM init_param) {
  bool ended = false;
  return BuildDialog(dialog, owner, std::move(proc), init_param, {false, false}, &ended);
}

intptr_t DialogBoxIndirectParamW(const DialogTemplate& dialog, HWND owner, DialogProc proc,
                                 LPARAM init_param) {
  // As on Windows, a control or page named as the owner stands for its
  // top-level window: that is the window disabled while the dialog runs.
  HWND top_owner = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  const bool owner_was_enabled = top_owner && IsWindowEnabled(top_owner);
  if (owner_was_enabled) EnableWindow(top_owner, false);
  // The owner's focus comes back when the dialog is gone, as its activation
  // restores it on Windows.
  HWND focus_before = GetFocus();
  bool ended = false;
  HWND window = BuildDialog(dialog, owner, std::move(proc), init_param, {true, true}, &ended);
  if (!window) {
    if (owner_was_enabled) EnableWindow(top_owner, true);
    return -1;
  }
  if (DialogState* state = StateOf(window); state && owner_was_enabled && !state->ended)
    state->disabledOwner = top_owner;
  MSG msg;
  while (!ended) {
    if (!GetMessageW(&msg)) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
      break;
    }
    DialogState* state = StateOf(window);
    if (!state) break;  // destroyed without EndDialog
    const PreTranslateHook pretranslate = state->pretranslate;
    if (!(pretranslate && pretranslate(msg)) && !IsDialogMessageW(window, msg))
      DispatchMessageW(msg);
    state = StateOf(window);
    ended = !state || state->ended;
  }
  DialogState* state = StateOf(window);
  const intptr_t result = state ? state->result : 0;
  DestroyWindow(window);
  if (owner_was_enabled) EnableWindow(top_owner, true);
  if (HWND focus = GetFocus(); (!focus || !IsWindow(focus)) && IsWindow(focus_before))
    SetFocus(focus_before);
  return result;
}

bool EndDialog(HWND dialog, intptr_t result) {
  DialogState* state = StateOf(dialog);
  if (!state) return false;
  state->ended = true;
  state->result = result;
  // As on Windows, the owner takes input again before EndDialog returns: a
  // thread that ended the dialog with a sent message finds it enabled.
  if (HWND owner = std::exchange(state->disabledOwner, nullptr)) EnableWindow(owner, true);
  ShowWindow(dialog, SW_HIDE);
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  return true;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL_COMMAND, 0), 0);
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      if (lparam) {
        HWND control = reinterpret_cast<HWND>(lparam);
        if (control != dialog && GetParent(control) == dialog) {
          if (LRESULT brush = SendMessageW(control, WM_REFLECT_BASE + message, wparam, lparam))
            return brush;
        }
      }
      return 0;
    default:
      return DefWindowProcW(dialog, message, wparam, lparam);
  }
}

namespace {

bool IsInside(HWND window, HWND dialog) {
  for (HWND at = window; at; at = GetParent(at)) {
    if (at == dialog) return true;
  }
  return false;
}

bool TakesFocus(HWND control) {
  return (GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(control) &&
         IsWindowVisible(control);
}

// The controls of a dialog in tab order, those of its visible child dialogs
// (a sheet's page) in their place.
void CollectControls(HWND dialog, std::vector<HWND>* controls) {
  for (HWND child : GetChildren(dialog)) {
    if (!IsWindowVisible(child)) continue;
    if (GetClassNameW(child) == kDialogClass) {
      CollectControls(child, controls);
    } else {
      controls->push_back(child);
    }
  }
}

// The focus to `control` as a key brings it: an edit's whole text selected,
// so that typing replaces it.
void FocusByKey(HWND control) {
  SetFocus(control);
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessageW(control, EM_SETSEL, 0, -1);
}

// True when the focus control takes this key itself (an open drop-down
// list its Enter and Escape), before the dialog manager would.
bool ControlWantsKey(HWND focus, const MSG& msg) {
  const LRESULT code =
      SendMessageW(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
  return code & (DLGC_WANTMESSAGE | DLGC_WANTALLKEYS);
}

// Tab and Shift+Tab: the focus to the next (previous) control that takes it.
void MoveFocus(HWND dialog, HWND from, bool forward) {
  std::vector<HWND> controls;
  CollectControls(dialog, &controls);
  std::erase_if(controls, [&](HWND c) { return c != from && !TakesFocus(c); });
  if (controls.empty()) return;
  auto at = std::find(controls.begin(), controls.end(), from);
  size_t index = at == controls.end() ? 0 : static_cast<size_t>(at - controls.begin());
  const size_t count = controls.size();
  index = at == controls.end() ? 0 : (index + (forward ? 1 : count - 1)) % count;
  FocusByKey(controls[index]);
}

// Up and Down: within the control's group; an automatic radio is chosen.
void MoveInGroup(HWND from, bool forward) {
  const std::vector<HWND> siblings = GetChildren(GetParent(from));
  const auto at = std::find(siblings.begin(), siblings.end(), from);
  if (at == siblings.end()) return;
  auto first = at;
  while (first != siblings.begin() && !(GetWindowLongPtrW(*first, GWL_STYLE) & WS_GROUP)) --first;
  auto last = at + 1;
  while (last != siblings.end() && !(GetWindowLongPtrW(*last, GWL_STYLE) & WS_GROUP)) ++last;
  std::vector<HWND> group(first, last);
  std::erase_if(group, [&](HWND c) { return !IsWindowEnabled(c) || !IsWindowVisible(c); });
  const auto me = std::find(group.begin(), group.end(), from);
  if (me == group.end() || group.size() < 2) return;
  const size_t count = group.size();
  HWND next = group[(static_cast<size_t>(me - group.begin()) + (forward ? 1 : count - 1)) % count];
  SetFocus(next);
  const auto style = static_cast<uint32_t>(GetWindowLongPtrW(next, GWL_STYLE));
  if (GetClassNameW(next) == kButtonClass && ButtonKind(style) == BS_AUTORADIOBUTTON)
    SendMessageW(next, BM_CLICK, 0, 0);
}

// The keys that show a dialog's keyboard cues: Tab and the arrows its focus
// mark, Alt its access keys too.
void ShowKeyboardCues(HWND dialog, const MSG& msg) {
  uint16_t shown = 0;
  if (msg.message == WM_SYSKEYDOWN) shown = UISF_HIDEFOCUS | UISF_HIDEACCEL;
  const WPARAM key = msg.wParam;
  const bool moves =
      key == VK_TAB || key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
  if (msg.message == WM_KEYDOWN && moves) shown = UISF_HIDEFOCUS;
  if (shown) SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, shown), 0);
}

bool IsCharacterKey(WPARAM key) {
  return key <= 0xFFFF && key != 0 && CharacterKey(static_cast<char16_t>(key)) == key;
}

// A static text or a group box: its mnemonic names the control after it.
bool IsLabel(HWND control) {
  const auto style = static_cast<uint32_t>(GetWindowLongPtrW(control, GWL_STYLE));
  return GetClassNameW(control) == kStaticClass ||
         (GetClassNameW(control) == kButtonClass && ButtonKind(style) == BS_GROUPBOX);
}

bool AnswersToKey(HWND control, WPARAM key) {
  return IsWindowEnabled(control) && IsWindowVisible(control) && DrawsPrefixes(control) &&
         CharacterKey(gdi::MnemonicOf(GetWindowTextW(control))) == key;
}

// A mnemonic key as the dialog manager takes it: the first control after the
// focus (in tab order, round) that answers to it. A label passes the focus to
// the next control that takes it; a button named by no other control is
// clicked (a check box or radio button also takes the focus); among several,
// the focus moves to the next. False when no control answers.
bool PressMnemonic(HWND dialog, HWND focus, WPARAM key) {
  std::vector<HWND> controls;
  CollectControls(dialog, &controls);
  const size_t count = controls.size();
  const auto at = std::find(controls.begin(), controls.end(), focus);
  const size_t after = at == controls.end() ? 0 : static_cast<size_t>(at - controls.begin()) + 1;
  std::vector<size_t> answering;
  for (size_t n = 0; n < count; ++n) {
    const size_t i = (after + n) % count;
    if (AnswersToKey(controls[i], key)) answering.push_back(i);
  }
  if (answering.empty()) return false;
  HWND named = controls[answering.front()];
  if (IsLabel(named)) {
    for (size_t n = 1; n < count; ++n) {
      HWND next = controls[(answering.front() + n) % count];
      if (TakesFocus(next) && !IsLabel(next)) {
        FocusByKey(next);
        break;
      }
    }
    return true;
  }
  if (answering.size() > 1) {
    SetFocus(named);
    return true;
  }
  const uint32_t kind = ButtonKind(static_cast<uint32_t>(GetWindowLongPtrW(named, GWL_STYLE)));
  if (IsCheckKind(kind) || IsRadioKind(kind)) SetFocus(named);
  SendMessageW(named, BM_CLICK, 0, 0);
  return true;
}

// Enter: the focused push button clicked, as its parent hears a click; the
// dialog's OK while the focus is on no push button.
void PressEnter(HWND dialog) {
  HWND button = FocusedPushButton(dialog);
  if (button && IsInside(button, dialog)) {
    SendMessageW(GetParent(button), WM_COMMAND,
                 MAKEWPARAM(static_cast<uint16_t>(GetDlgCtrlID(button)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    return;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK_COMMAND, 0), 0);
}

}  // namespace

bool IsDialogMessageW(HWND dialog, const MSG& msg) {
  if (!msg.hwnd || !IsInside(msg.hwnd, dialog)) return false;
  ShowKeyboardCues(dialog, msg);
  // Alt and a letter or digit: a mnemonic, taken even when no control has it.
  if (msg.message == WM_SYSKEYDOWN && IsCharacterKey(msg.wParam)) {
    PressMnemonic(dialog, msg.hwnd, msg.wParam);
    return true;
  }
  if (msg.message != WM_KEYDOWN) return false;
  // A button takes no characters: one typed while it has the focus is a mnemonic.
  if (IsCharacterKey(msg.wParam) && GetClassNameW(msg.hwnd) == kButtonClass &&
      GetKeyState(static_cast<int>(VK_CONTROL)) >= 0) {
    return PressMnemonic(dialog, msg.hwnd, msg.wParam);
  }
  if (msg.hwnd != dialog && ControlWantsKey(msg.hwnd, msg)) return false;
  const bool control = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
  const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
  switch (msg.wParam) {
    case VK_ESCAPE:
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL_COMMAND, 0), 0);
      return true;
    case VK_RETURN:
      PressEnter(dialog);
      return true;
    case VK_TAB:
      if (control) {
        SendMessageW(dialog, kSheetStepMessage, shift ? 0 : 1, 0);
      } else {
        MoveFocus(dialog, msg.hwnd, !shift);
      }
      return true;
    case VK_UP:
    case VK_DOWN:
      if (msg.hwnd == dialog || GetClassNameW(msg.hwnd) != kButtonClass) return false;
      MoveInGroup(msg.hwnd, msg.wParam == VK_DOWN);
      return true;
    default:
      return false;
  }
}

void SetDialogPreTranslate(HWND dialog, PreTranslateHook hook) {
  if (DialogState* state = StateOf(dialog)) state->pretranslate = std::move(hook);
}

std::u16string DialogFontFace(HWND dialog, uint16_t* points) {
  for (HWND window = dialog; window; window = GetParent(window)) {
    if (DialogState* state = StateOf(window)) {
      if (points) *points = state->fontSize;
      return state->fontFace;
    }
  }
  if (points) *points = 0;
  return {};
}

uint64_t WatchDialogOpens(DialogOpenedHook hook) {
  OpenWatch& watch = open_watch();
  std::lock_guard lock(watch.mutex);
  watch.hooks.emplace_back(watch.next, std::move(hook));
  return watch.next++;
}

void UnwatchDialogOpens(uint64_t token) {
  OpenWatch& watch = open_watch();
  std::lock_guard lock(watch.mutex);
  std::erase_if(watch.hooks, [&](const auto& entry) { return entry.first == token; });
}

Dialog::Dialog(DialogTemplate dialog) : template_(std::move(dialog)) {}

Dialog::~Dialog() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

intptr_t Dialog::DoModal(HWND owner) {
  return DialogBoxIndirectParamW(
      template_, owner,
      [this](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        return Procedure(window, message, wparam, lparam);
      },
      0);
}

intptr_t Dialog::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    hwnd_ = window;
    SetDialogPreTranslate(window, [this](const MSG& msg) { return PreTranslateMessage(msg); });
    return OnInitDialog() ? 1 : 0;
  }
  if (message == WM_NCDESTROY) {
    hwnd_ = nullptr;
    return 0;
  }
  if (in_default_) return 0;  // Default() asked the framework: not the map again
  LRESULT result = 0;
  if (message == WM_NOTIFY && ReflectNotify(window, lparam, &result)) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return 1;
  }
  if (OnMessage(message, wparam, lparam, &result)) {
    if (IsColorRequest(message)) return result;
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return 1;
  }
  // OK and Cancel as the home platform's dialog classes route them: a
  // command without a control (a key, a menu) and a button's click alike.
  if (message == WM_COMMAND && (lparam == 0 || HIWORD(wparam) == BN_CLICKED)) {
    if (LOWORD(wparam) == IDOK_COMMAND) {
      OnOK();
      return 1;
    }
    if (LOWORD(wparam) == IDCANCEL_COMMAND) {
      OnCancel();
      return 1;
    }
  }
  return 0;
}

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
bool Dialog::PreTranslateMessage(const MSG&) { return false; }

LRESULT Dialog::Default(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    OnCancel();  // the framework's close: IDCANCEL
    return 0;
  }
  in_default_ = true;
  const LRESULT result = DefDlgProcW(hwnd_, message, wparam, lparam);
  in_default_ = false;
  return result;
}

}  // namespace qvk::ui
