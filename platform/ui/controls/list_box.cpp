/*
 * Runs the list box control, from its window messages to its painting. ListBoxProc hands a message
 * and the window's ListBoxState to ListBoxMessage, which deals with keys, clicks and focus itself
 * and passes the rest to ItemMessage, where the items are read or changed under the state's mutex.
 * Repaint requests and notices to the parent come after that mutex is released, since a parent
 * that answers by asking the list something would lock it again. The typed ListBox_ calls mostly
 * send messages, while ListBox_View copies the state, and painting and item geometry work from
 * that copy.
 */
#include "platform/ui/controls/list_box.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/ui/controls/item_list.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

// Differs from LB_ERR (-1), which is a proper answer to an item message, so that ListBoxMessage
// can tell a refused message from one that belongs to DefWindowProcW.
constexpr LRESULT kNotAnItemMessage = -2;

// Read by any thread (dumps, snapshots): `mutex` guards it.
struct ListBoxState {
  mutable std::mutex mutex;
  ItemList items;
  int selected = -1;
  // The item the keys move from and the focus mark is drawn on: the
  // selected one, the first while none is (Select keeps it so).
  int focus = 0;
  // Index of the item on the first line. It stays on an existing item while there are any, and is
  // 0 for an empty list.
  int top = 0;
  int horizontalExtent = 0;
};

// The class is tested before the state is taken as a ListBoxState. The caller keeps its shared_ptr
// for as long as it uses the raw pointer, as ListBox_View does.
ListBoxState* ListOf(const std::shared_ptr<Window>& window) {
  if (!window || !HasClass(window.get(), kListBoxClass)) return nullptr;
  return ControlState<ListBoxState>(window.get());
}

// Every change of the selection goes through here, the focus item with it.
void Select(ListBoxState& state, int index) {
  state.selected = index;
  state.focus = std::max(index, 0);
}

// Counts whole lines: 50 pixels with items of 16 give 3. The minimum of 1 matters to TopShowing,
// which with 0 would answer a top index one past the item to be shown.
int VisibleCount(HWND list) {
  return std::max(1, GetClientRect(list).height() / ListItemHeight(list));
}

// The top index that shows `index`, moving as little as it can.
int TopShowing(const ListBoxState& state, int index, int visible) {
  if (index < state.top) return index;
  // With top 2 and 3 lines, items 2 to 4 are in view: index 1 gives top 1, index 3 keeps 2, and
  // index 6 gives 4, which puts it on the last line.
  if (index >= state.top + visible) return index - visible + 1;
  return state.top;
}

// For the selection and double click codes; the focus codes go to the parent whatever the style.
// Call it with the state's mutex free, as the parent may ask for the selection while it handles
// the notice.
void NotifyIfAsked(HWND list, uint16_t code) {
  if (StyleOf(list) & LBS_NOTIFY) NotifyParentCommand(list, code);
}


// The item under a client point (-1: none).
int ItemAt(HWND list, const ListBoxState& state, POINT point) {
  // Tested first because division rounds toward zero: -5 / 16 is 0, so a point just above the list
  // would otherwise hit the top item.
  if (point.y < 0) return -1;
  const int index = state.top + point.y / ListItemHeight(list);
  return ValidItemIndex(state.items, index) ? index : -1;
}

// A person's click on the list: true when it picked another item than the selected one.
bool PickAt(HWND list, ListBoxState& state, POINT point, int* picked) {
  std::lock_guard lock(state.mutex);
  *picked = ItemAt(list, state, point);
  // The item is stored in `picked` even when the answer is false, so that a double click on the
  // item already selected can still send LBN_DBLCLK.
  if (*picked < 0 || *picked == state.selected) return false;
  Select(state, *picked);
  return true;
}

// Holds the lock for the whole message and notifies nobody, which keeps changes made by the
// program silent.
LRESULT ItemMessage(HWND list, ListBoxState& state, UINT message, WPARAM wparam, LPARAM lparam) {
  std::lock_guard lock(state.mutex);
  // Signed, so that a WPARAM made from -1 reads as -1 again: the end for LB_INSERTSTRING, no
  // selection for LB_SETCURSEL.
  const auto index = static_cast<intptr_t>(wparam);
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      ListItem item{lparam ? reinterpret_cast<const char16_t*>(lparam) : u"", 0};
      size_t at = state.items.size();
      if (message == LB_INSERTSTRING) {
        // An index equal to the size appends: with 4 items, 4 is accepted and 5 refused. A
        // negative one keeps `at` at the end.
        if (index > static_cast<intptr_t>(state.items.size())) return LB_ERR;
        if (index >= 0) at = static_cast<size_t>(index);
      } else if (StyleOf(list) & LBS_SORT) {
        at = SortedInsertPosition(state.items, item.text);
      }
      state.items.insert(state.items.begin() + static_cast<ptrdiff_t>(at), std::move(item));
      // The selection stays with its item: with 1 selected, an insert at 0 makes it 2. With none
      // selected, -1 is below any position and nothing moves.
      if (state.selected >= static_cast<int>(at)) Select(state, state.selected + 1);
      return static_cast<LRESULT>(at);
    }
    case LB_DELETESTRING:
      if (!ValidItemIndex(state.items, index)) return LB_ERR;
      state.items.erase(state.items.begin() + index);
      // A deleted selection becomes -1, which the next test then leaves alone. A selection further
      // down moves up with its item: 2 becomes 1 when item 0 goes.
      if (state.selected == index) Select(state, -1);
      if (state.selected > index) Select(state, state.selected - 1);
      // Deleting the last of 5 items with top 4 leaves top 3. The inner maximum keeps the upper
      // bound at 0 for an emptied list, as std::clamp needs it no lower than the lower one.
      state.top = std::clamp(state.top, 0, std::max(0, static_cast<int>(state.items.size()) - 1));
      return static_cast<LRESULT>(state.items.size());
    case LB_RESETCONTENT:
      state.items.clear();
      Select(state, -1);
      state.top = 0;
      return 0;
    case LB_GETCOUNT:
      return static_cast<LRESULT>(state.items.size());
    case LB_GETCURSEL:
      return state.selected;
    case LB_GETTEXTLEN:
      return ValidItemIndex(state.items, index)
                 ? static_cast<LRESULT>(state.items[static_cast<size_t>(index)].text.size())
                 : LB_ERR;
    case LB_GETTEXT:
      return CopyItemText(state.items, index, lparam);
    case LB_GETITEMDATA:
      return ValidItemIndex(state.items, index) ? state.items[static_cast<size_t>(index)].data
                                                : LB_ERR;
    case LB_SETITEMDATA:
      if (!ValidItemIndex(state.items, index)) return LB_ERR;
      state.items[static_cast<size_t>(index)].data = lparam;
      return 1;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return FindItem(state.items, wparam, lparam, message == LB_FINDSTRINGEXACT);
    case LB_SETCURSEL:
      if (index == -1) {
        Select(state, -1);
        return LB_ERR;
      }
      // Unlike -1, an index out of range leaves the selection and the top index as they were.
      if (!ValidItemIndex(state.items, index)) return LB_ERR;
      Select(state, static_cast<int>(index));
      state.top = TopShowing(state, state.selected, VisibleCount(list));
      return index;
    case LB_SELECTSTRING: {
      const intptr_t found = FindItem(state.items, wparam, lparam, false);
      if (found < 0) return LB_ERR;
      Select(state, static_cast<int>(found));
      state.top = TopShowing(state, state.selected, VisibleCount(list));
      return found;
    }
    case LB_GETTOPINDEX:
      return state.top;
    case LB_SETTOPINDEX:
      if (!ValidItemIndex(state.items, index)) return LB_ERR;
      state.top = static_cast<int>(index);
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return state.horizontalExtent;
    case LB_SETHORIZONTALEXTENT:
      state.horizontalExtent = static_cast<int>(wparam);
      return 0;
    default:
      return kNotAnItemMessage;
  }
}

// A navigation key: the selection moved, in view, and LBN_SELCHANGE as a
// click sends it. False for another key.
bool PressListBoxKey(HWND list, ListBoxState& state, WPARAM key) {
  bool changed = false;
  {
    std::lock_guard lock(state.mutex);
    // The keys start from the focus item, so with nothing selected Down goes from item 0 to item
    // 1.
    const std::optional<int> to = ItemAfterKey(
        key, state.focus, static_cast<int>(state.items.size()), VisibleCount(list));
    if (!to) return false;
    changed = *to != state.selected;
    Select(state, *to);
    state.top = TopShowing(state, state.selected, VisibleCount(list));
  }
  // The block above has ended and released the lock, so the parent may query the list from its
  // LBN_SELCHANGE handler.
  if (changed) {
    InvalidateRect(list, true);
    NotifyIfAsked(list, LBN_SELCHANGE);
  }
  return true;
}

LRESULT ListBoxMessage(HWND list, ListBoxState& state, UINT message, WPARAM wparam,
                       LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
      return PressListBoxKey(list, state, wparam) ? 0
                                                  : DefWindowProcW(list, message, wparam, lparam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(list);
      int picked = -1;
      const bool changed = PickAt(list, state, PointOf(lparam), &picked);
      if (changed) {
        InvalidateRect(list, true);
        NotifyIfAsked(list, LBN_SELCHANGE);
      }
      // Sent after any LBN_SELCHANGE, when the selection is already the clicked item. A double
      // click below the last item leaves `picked` at -1 and sends nothing.
      if (message == WM_LBUTTONDBLCLK && picked >= 0) NotifyIfAsked(list, LBN_DBLCLK);
      return 0;
    }
    case WM_SETFOCUS:
      NotifyParentCommand(list, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParentCommand(list, LBN_KILLFOCUS);
      return 0;
    default: {
      const LRESULT result = ItemMessage(list, state, message, wparam, lparam);
      if (result == kNotAnItemMessage) return DefWindowProcW(list, message, wparam, lparam);
      InvalidateRect(list, true);
      return result;
    }
  }
}

LRESULT ListBoxProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  return ProcWithState<ListBoxState>(list, message, wparam, lparam, ListBoxMessage);
}

}  // namespace

ListBoxView ListBox_View(HWND list) {
  // Held until the end so that the window outlives the use of its state; declared before the lock,
  // it is let go after it.
  auto window = LockWindow(list);
  ListBoxState* state = ListOf(window);
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  ListBoxView view;
  for (const ListItem& item : state->items) view.items.push_back(item.text);
  view.selected = state->selected;
  view.focus = state->focus;
  view.topIndex = state->top;
  view.horizontalExtent = state->horizontalExtent;
  return view;
}

RECT ListBox_ItemRect(HWND list, int index) {
  // May be negative: item 1 with top index 3 and lines of 16 starts at -32. The index is not
  // checked, so one past the items gives the line where it would be.
  const int32_t top = (index - ListBox_View(list).topIndex) * ListItemHeight(list);
  return {0, top, GetClientRect(list).right, top + ListItemHeight(list)};
}

int ListBox_VisibleCount(HWND list) { return VisibleCount(list); }

int ListBox_AddString(HWND list, std::u16string_view text) {
  // The message carries a bare pointer, and a string_view need not end in a null; the copy does,
  // and lives until SendMessageW has returned.
  const std::u16string copy(text);
  return static_cast<int>(
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(copy.c_str())));
}

int ListBox_InsertString(HWND list, int index, std::u16string_view text) {
  const std::u16string copy(text);
  return static_cast<int>(SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(copy.c_str())));
}

int ListBox_SetCurSel(HWND list, int index) {
  return static_cast<int>(SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int ListBox_GetCurSel(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

int ListBox_GetCount(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); }

std::u16string ListBox_GetText(HWND list, int index) {
  const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  // One unit more than the length, for the terminating null that LB_GETTEXT writes; the resize
  // below takes it off again.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

int ListBox_FindStringExact(HWND list, int start, std::u16string_view text) {
  const std::u16string copy(text);
  return static_cast<int>(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(start),
                                       reinterpret_cast<LPARAM>(copy.c_str())));
}

int ListBox_SetTopIndex(HWND list, int index) {
  return static_cast<int>(SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0));
}

namespace {

bool PaintListBox(Canvas& canvas, HWND list, const RECT&, const RECT& inner) {
  const ListBoxView view = ListBox_View(list);
  const bool enabled = IsWindowEnabled(list);
  const PaintFont font = FontOf(list);
  canvas.Fill(inner, enabled ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
  const int32_t item_height = ListItemHeight(list);
  for (size_t i = static_cast<size_t>(std::max(0, view.topIndex)); i < view.items.size(); ++i) {
    const int32_t top = inner.top + (static_cast<int32_t>(i) - view.topIndex) * item_height;
    // A line that starts above the bottom is still painted and cut there: in 40 pixels, lines of
    // 16 start at 0, 16 and 32, the third 8 pixels high.
    if (top >= inner.bottom) break;
    const RECT line = {inner.left, top, inner.right, std::min(top + item_height, inner.bottom)};
    PaintItemRow(canvas, line, view.items[i], font, static_cast<int>(i) == view.selected, enabled);
  }
  // The focus mark on the item the keys move from.
  const int32_t top = inner.top + (view.focus - view.topIndex) * item_height;
  if (ShowsFocusMark(list) && view.focus >= view.topIndex && top < inner.bottom)
    canvas.FocusRect({inner.left, top, inner.right, std::min(top + item_height, inner.bottom)});
  return true;
}

UINT ListBoxColorRequest(HWND) { return WM_CTLCOLORLISTBOX; }

const BuiltInClass kListBox({.name = kListBoxClass,
                             .proc = ListBoxProc,
                             .painter = PaintListBox,
                             .colorRequest = ListBoxColorRequest,
                             .takesDoubleClicks = true});

}  // namespace

}  // namespace qvk::ui
