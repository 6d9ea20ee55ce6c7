#include "platform/ui/controls/combo_box.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/ui/controls/item_list.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/core/dialog_units.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

// A combo box's template height includes its dropped-down list; the field
// is one line of the usual edit height.
constexpr int32_t kComboFieldUnits = 12;
// As with common controls 6, an open list shows up to this many items
// however low the template made the combo: while open, the window grows to
// hold them, and it takes its own height again when the list closes.
constexpr size_t kMinVisibleItems = 30;
// The focused field's selection lies this far inside the field's frame,
// above and below; sideways it fills the field up to its frame and button.
constexpr int32_t kSelectionInset = 2;

// Read by any thread (dumps, snapshots): `mutex` guards it.
struct ComboState {
  mutable std::mutex mutex;
  ItemList items;
  int selected = -1;
  int highlighted = -1;  // while open: the item Enter takes
  bool dropped = false;
  int32_t closedHeight = 0;  // while open and grown: the height to take again
};

ComboState* ComboOf(const std::shared_ptr<Window>& window) {
  if (!window || !HasClass(window.get(), kComboBoxClass)) return nullptr;
  return ControlState<ComboState>(window.get());
}

bool ValidIndex(const ComboState& state, intptr_t index) {
  return ValidItemIndex(state.items, index);
}

// The field shows the selected item's text: the window text follows it.
void ShowSelection(HWND combo, ComboState& state) {
  std::u16string text;
  {
    std::lock_guard lock(state.mutex);
    if (ValidIndex(state, state.selected)) text = state.items[state.selected].text;
  }
  DefWindowProcW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  InvalidateRect(combo, true);
}

LRESULT Find(const ComboState& state, WPARAM start, LPARAM text, bool exact) {
  return FindItem(state.items, start, text, exact);  // -1 is CB_ERR
}

// The field's height: one line of the usual edit height, or less in a combo
// made lower than that (a list's cell); the same while the list is open.
int32_t FieldHeight(HWND combo, const ComboState& state) {
  int32_t closed = GetClientRect(combo).height();
  if (state.closedHeight > 0) {  // grown while open
    const FrameInsets insets = FrameInsetsFor(StyleOf(combo));
    closed = state.closedHeight - insets.top - insets.bottom;
  }
  return std::max(0, std::min(closed, DialogUnitsToPixelsY(kComboFieldUnits)));
}

void Drop(HWND combo, ComboState& state, bool dropped) {
  const RECT place = GetWindowRect(combo);
  const FrameInsets insets = FrameInsetsFor(StyleOf(combo));
  const int32_t item_height = ListItemHeight(combo);
  int32_t height = 0;
  {
    std::lock_guard lock(state.mutex);
    if (state.dropped == dropped) return;
    state.dropped = dropped;
    state.highlighted = state.selected;
    if (dropped) {
      // The window's height to hold the field and the shown items whole.
      const auto shown = static_cast<int32_t>(std::min(state.items.size(), kMinVisibleItems));
      const int32_t needed =
          insets.top + FieldHeight(combo, state) + shown * item_height + insets.bottom;
      if (needed > place.height()) {
        state.closedHeight = place.height();
        height = needed;
      }
    } else if (state.closedHeight > 0) {
      height = std::exchange(state.closedHeight, 0);
    }
  }
  if (height > 0) {
    SetWindowPos(combo, nullptr, 0, 0, place.width(), height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(combo, true);
  NotifyParentCommand(combo, dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
}

// A person's pick of item `index` in the dropped list.
void Pick(HWND combo, ComboState& state, int index) {
  bool changed = false;
  {
    std::lock_guard lock(state.mutex);
    changed = ValidIndex(state, index) && state.selected != index;
    if (changed) state.selected = index;
  }
  if (changed) ShowSelection(combo, state);
  Drop(combo, state, false);
  NotifyParentCommand(combo, CBN_SELENDOK);
  if (changed) NotifyParentCommand(combo, CBN_SELCHANGE);
}

// The item under a client point of the dropped list (-1: none).
int ItemAt(HWND combo, const ComboState& state, POINT point) {
  const RECT field = ComboBox_FieldRect(combo);
  if (point.y < field.bottom) return -1;
  const int index = (point.y - field.bottom) / ListItemHeight(combo);
  std::lock_guard lock(state.mutex);
  return ValidIndex(state, index) ? index : -1;
}

// The items an open list shows at most (a page of it).
int ShownItems(const ComboState& state) {
  return static_cast<int>(std::min(state.items.size(), kMinVisibleItems));
}

// A closed combo box's navigation key: another item selected, shown, and
// CBN_SELCHANGE as a pick sends it.
void StepSelection(HWND combo, ComboState& state, int to) {
  {
    std::lock_guard lock(state.mutex);
    if (to == state.selected) return;
    state.selected = to;
  }
  ShowSelection(combo, state);
  NotifyParentCommand(combo, CBN_SELCHANGE);
}

// Enter (or F4) on the open list: the highlighted item taken, as a click on it.
void TakeHighlighted(HWND combo, ComboState& state) {
  int highlighted = -1;
  {
    std::lock_guard lock(state.mutex);
    highlighted = state.highlighted;
  }
  if (highlighted >= 0) {
    Pick(combo, state, highlighted);
  } else {
    Drop(combo, state, false);
    NotifyParentCommand(combo, CBN_SELENDCANCEL);
  }
}

// The keys of a drop-down list: closed, the navigation keys change the
// selection and F4 opens it; open, they move the highlight, Enter and F4
// take it and Escape closes the list unchanged. False for any other key.
bool PressComboKey(HWND combo, ComboState& state, WPARAM key) {
  std::optional<int> to;
  bool dropped = false;
  {
    std::lock_guard lock(state.mutex);
    dropped = state.dropped;
    to = ItemAfterKey(key, dropped ? state.highlighted : state.selected,
                      static_cast<int>(state.items.size()), ShownItems(state));
    if (to && dropped) state.highlighted = *to;
  }
  if (to) {
    if (dropped) InvalidateRect(combo, true);
    if (!dropped) StepSelection(combo, state, *to);
    return true;
  }
  if (key == VK_F4) {
    if (dropped) TakeHighlighted(combo, state);
    if (!dropped) Drop(combo, state, true);
    return true;
  }
  if (!dropped) return false;
  if (key == VK_RETURN) {
    TakeHighlighted(combo, state);
  } else if (key == VK_ESCAPE) {
    Drop(combo, state, false);
    NotifyParentCommand(combo, CBN_SELENDCANCEL);
  } else {
    return false;
  }
  return true;
}

// Open, the list keeps Enter and Escape from the dialog.
LRESULT ComboDialogCode(const ComboState& state, WPARAM key) {
  const LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
  std::lock_guard lock(state.mutex);
  const bool list_keys = key == VK_RETURN || key == VK_ESCAPE;
  return state.dropped && list_keys ? code | DLGC_WANTMESSAGE : code;
}

LRESULT ItemMessage(HWND combo, ComboState& state, UINT message, WPARAM wparam, LPARAM lparam) {
  std::unique_lock lock(state.mutex);
  const auto index = static_cast<intptr_t>(wparam);
  switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      ListItem item{lparam ? reinterpret_cast<const char16_t*>(lparam) : u"", 0};
      size_t at = state.items.size();
      if (message == CB_INSERTSTRING) {
        if (index > static_cast<intptr_t>(state.items.size())) return CB_ERR;
        if (index >= 0) at = static_cast<size_t>(index);
      } else if (StyleOf(combo) & CBS_SORT) {
        at = SortedInsertPosition(state.items, item.text);
      }
      state.items.insert(state.items.begin() + static_cast<ptrdiff_t>(at), std::move(item));
      if (state.selected >= static_cast<int>(at)) ++state.selected;
      return static_cast<LRESULT>(at);
    }
    case CB_DELETESTRING:
      if (!ValidIndex(state, index)) return CB_ERR;
      state.items.erase(state.items.begin() + index);
      if (state.selected == index) state.selected = -1;
      if (state.selected > index) --state.selected;
      return static_cast<LRESULT>(state.items.size());
    case CB_RESETCONTENT:
      state.items.clear();
      state.selected = -1;
      return 0;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(state.items.size());
    case CB_GETCURSEL:
      return state.selected;
    case CB_GETLBTEXTLEN:
      return ValidIndex(state, index) ? static_cast<LRESULT>(state.items[index].text.size())
                                      : CB_ERR;
    case CB_GETLBTEXT:
      return CopyItemText(state.items, index, lparam);
    case CB_GETITEMDATA:
      return ValidIndex(state, index) ? state.items[index].data : CB_ERR;
    case CB_SETITEMDATA:
      if (!ValidIndex(state, index)) return CB_ERR;
      state.items[index].data = lparam;
      return 1;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(state, wparam, lparam, message == CB_FINDSTRINGEXACT);
    case CB_GETDROPPEDSTATE:
      return state.dropped ? 1 : 0;
    default:
      return -2;  // not an item message
  }
}

LRESULT ComboMessage(HWND combo, ComboState& state, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case CB_SETCURSEL: {
      const auto index = static_cast<intptr_t>(wparam);
      {
        std::lock_guard lock(state.mutex);
        state.selected = ValidIndex(state, index) ? static_cast<int>(index) : -1;
      }
      ShowSelection(combo, state);
      return ValidIndex(state, index) ? index : CB_ERR;
    }
    case CB_SELECTSTRING: {
      LRESULT found = CB_ERR;
      {
        std::lock_guard lock(state.mutex);
        found = Find(state, wparam, lparam, false);
        if (found != CB_ERR) state.selected = static_cast<int>(found);
      }
      if (found != CB_ERR) ShowSelection(combo, state);
      return found;
    }
    case CB_SHOWDROPDOWN:
      Drop(combo, state, wparam != 0);
      return 1;
    case WM_LBUTTONDOWN: {
      if (GetWindowLongPtrW(combo, GWL_STYLE) & WS_TABSTOP) SetFocus(combo);
      bool dropped = false;
      {
        std::lock_guard lock(state.mutex);
        dropped = state.dropped;
      }
      const POINT point = PointOf(lparam);
      if (!dropped) {
        Drop(combo, state, true);
      } else if (point.y < ComboBox_FieldRect(combo).bottom) {
        Drop(combo, state, false);
        NotifyParentCommand(combo, CBN_SELENDCANCEL);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      const int index = ItemAt(combo, state, PointOf(lparam));
      if (index >= 0) Pick(combo, state, index);
      return 0;
    }
    case WM_KILLFOCUS:
      Drop(combo, state, false);
      return 0;
    case WM_KEYDOWN:
      return PressComboKey(combo, state, wparam) ? 0
                                                 : DefWindowProcW(combo, message, wparam, lparam);
    case WM_SYSKEYDOWN:  // Alt+Down and Alt+Up open and close the list, as F4
      if (wparam != VK_DOWN && wparam != VK_UP)
        return DefWindowProcW(combo, message, wparam, lparam);
      PressComboKey(combo, state, VK_F4);
      return 0;
    case WM_GETDLGCODE:
      return ComboDialogCode(state, wparam);
    case WM_SETTEXT:
      return DefWindowProcW(combo, message, wparam, lparam);
    default: {
      const LRESULT result = ItemMessage(combo, state, message, wparam, lparam);
      if (result == -2) return DefWindowProcW(combo, message, wparam, lparam);
      InvalidateRect(combo, true);
      return result;
    }
  }
}

LRESULT ComboProc(HWND combo, UINT message, WPARAM wparam, LPARAM lparam) {
  return ProcWithState<ComboState>(combo, message, wparam, lparam, ComboMessage);
}

}  // namespace

ComboView ComboBox_View(HWND combo) {
  auto window = LockWindow(combo);
  ComboState* state = ComboOf(window);
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  ComboView view;
  for (const ListItem& item : state->items) view.items.push_back(item.text);
  view.selected = state->selected;
  view.highlighted = state->dropped ? state->highlighted : -1;
  view.dropped = state->dropped;
  return view;
}

bool ComboBox_IsDropped(HWND combo) { return ComboBox_View(combo).dropped; }

RECT ComboBox_FieldRect(HWND combo) {
  auto window = LockWindow(combo);
  ComboState* state = ComboOf(window);
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  return {0, 0, GetClientRect(combo).right, FieldHeight(combo, *state)};
}

RECT ComboBox_ItemRect(HWND combo, int index) {
  const int32_t top = ComboBox_FieldRect(combo).bottom + index * ListItemHeight(combo);
  return {0, top, GetClientRect(combo).right, top + ListItemHeight(combo)};
}

bool ComboBox_TakesPointerAt(HWND combo, POINT client) {
  if (client.y < ComboBox_FieldRect(combo).bottom) return true;
  return ComboBox_IsDropped(combo);
}

int ComboBox_AddString(HWND combo, std::u16string_view text) {
  const std::u16string copy(text);
  return static_cast<int>(
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(copy.c_str())));
}

int ComboBox_InsertString(HWND combo, int index, std::u16string_view text) {
  const std::u16string copy(text);
  return static_cast<int>(SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(copy.c_str())));
}

int ComboBox_SetCurSel(HWND combo, int index) {
  return static_cast<int>(SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int ComboBox_GetCurSel(HWND combo) {
  return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

int ComboBox_GetCount(HWND combo) {
  return static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
}

namespace {

bool PaintComboBox(Canvas& canvas, HWND combo, const RECT& place, const RECT&) {
  const ComboView view = ComboBox_View(combo);
  const bool enabled = IsWindowEnabled(combo);
  const PaintFont font = FontOf(combo);
  const RECT field_client = ComboBox_FieldRect(combo);
  const RECT field = {place.left, place.top, place.right, place.top + field_client.bottom};
  const int32_t client_top = place.top + FrameInsetsFor(StyleOf(combo)).top;
  canvas.Fill(field, enabled ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
  canvas.Frame(field, GetSysColor(COLOR_BTNSHADOW));
  const RECT drop = {std::max(field.left, field.right - field.height()), field.top, field.right,
                     field.bottom};
  canvas.Fill(drop, GetSysColor(COLOR_BTNFACE));
  canvas.Frame(drop, GetSysColor(COLOR_BTNSHADOW));
  // The arrow: a small triangle pointing down.
  const int32_t cx = drop.left + drop.width() / 2, cy = drop.top + drop.height() / 2 - 1;
  for (int32_t row = 0; row < 4; ++row)
    canvas.Line(cx - 3 + row, cy + row, cx + 3 - row, cy + row, GetSysColor(COLOR_BTNTEXT));
  // Focused, the field's text is shown selected, with the focus mark round it.
  const bool marked = ShowsFocusMark(combo);
  const RECT selection = {field.left + 1, field.top + kSelectionInset, drop.left - 1,
                          field.bottom - kSelectionInset};
  PaintItem(canvas, selection, {field.left + kTextMargin, field.top, drop.left, field.bottom},
            GetWindowTextW(combo), font, marked, enabled);
  if (marked) canvas.FocusRect(selection);
  if (!view.dropped || view.items.empty()) return true;
  // The items lie where the pointer finds them: below the field in the
  // client area (ComboBox_ItemRect).
  const int32_t item_height = ListItemHeight(combo);
  const int32_t list_top = client_top + field_client.bottom;
  const int32_t bottom = std::min<int32_t>(
      place.bottom, list_top + item_height * static_cast<int32_t>(view.items.size()));
  const RECT list = {field.left, list_top, field.right, bottom};
  canvas.Fill(list, GetSysColor(COLOR_WINDOW));
  for (size_t i = 0; i < view.items.size(); ++i) {
    const int32_t top = list_top + static_cast<int32_t>(i) * item_height;
    if (top >= bottom) break;
    const RECT line = {list.left + 1, top, list.right - 1, std::min(top + item_height, bottom)};
    // The dropped list opens only while the combo box is enabled.
    PaintItemRow(canvas, line, view.items[i], font, static_cast<int>(i) == view.highlighted, true);
  }
  canvas.Frame(list, GetSysColor(COLOR_WINDOWFRAME));
  return true;
}

const BuiltInClass kComboBox({.name = kComboBoxClass,
                              .proc = ComboProc,
                              .painter = PaintComboBox,
                              .takesPointerAt = ComboBox_TakesPointerAt,
                              .liesOverSiblings = ComboBox_IsDropped});

}  // namespace

}  // namespace qvk::ui
