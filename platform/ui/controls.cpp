#include "platform/ui/controls.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/ui/paint.h"
#include "platform/ui/window_internal.h"

namespace qvk::ui {

namespace {

struct ListRow {
  std::vector<std::u16string> cells;  // one per column at least
  LPARAM param = 0;
  uint32_t state = 0;
};

// A list view's columns and rows; read by any thread (dumps, snapshots).
struct ListState {
  mutable std::mutex mutex;
  std::vector<ListViewColumn> columns;
  std::vector<ListRow> rows;
  uint32_t ex_style = 0;
  COLORREF bk_color = 0xFFFFFF;
  COLORREF text_bk_color = 0xFFFFFF;
};

ListState* ListOf(HWND list) {
  auto window = LockWindow(list);
  if (!window || window->class_name != kListViewClass) return nullptr;
  return ControlState<ListState>(window.get());
}

LRESULT ListMessage(ListState& list, UINT message, WPARAM wparam, LPARAM lparam) {
  std::lock_guard lock(list.mutex);
  auto* item = reinterpret_cast<ListViewItem*>(lparam);
  const auto valid_row = [&](int index) {
    return index >= 0 && static_cast<size_t>(index) < list.rows.size();
  };
  switch (message) {
    case LVM_SETBKCOLOR:
      list.bk_color = static_cast<COLORREF>(lparam);
      return 1;
    case LVM_SETTEXTBKCOLOR:
      list.text_bk_color = static_cast<COLORREF>(lparam);
      return 1;
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(list.rows.size());
    case LVM_DELETEITEM:
      if (!valid_row(static_cast<int>(wparam))) return 0;
      list.rows.erase(list.rows.begin() + static_cast<ptrdiff_t>(wparam));
      return 1;
    case LVM_DELETEALLITEMS:
      list.rows.clear();
      return 1;
    case LVM_GETNEXTITEM: {
      const int start = static_cast<int>(static_cast<intptr_t>(wparam));
      for (size_t row = static_cast<size_t>(std::max(start + 1, 0)); row < list.rows.size();
           ++row) {
        if ((lparam & LVNI_SELECTED) == 0 || (list.rows[row].state & LVIS_SELECTED))
          return static_cast<LRESULT>(row);
      }
      return -1;
    }
    case LVM_SETITEMSTATE: {
      if (!item) return 0;
      const int index = static_cast<int>(static_cast<intptr_t>(wparam));
      for (size_t row = 0; row < list.rows.size(); ++row) {
        if (index != -1 && static_cast<size_t>(index) != row) continue;
        list.rows[row].state =
            (list.rows[row].state & ~item->state_mask) | (item->state & item->state_mask);
      }
      return index == -1 || valid_row(index);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const uint32_t previous = list.ex_style;
      const auto mask = static_cast<uint32_t>(wparam);
      const auto styles = static_cast<uint32_t>(lparam);
      list.ex_style = mask == 0 ? styles : ((list.ex_style & ~mask) | (styles & mask));
      return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return list.ex_style;
    case LVM_INSERTCOLUMNW: {
      auto* column = reinterpret_cast<ListViewColumn*>(lparam);
      if (!column) return -1;
      const size_t index = std::min<size_t>(wparam, list.columns.size());
      list.columns.insert(list.columns.begin() + static_cast<ptrdiff_t>(index), *column);
      for (ListRow& row : list.rows) {
        if (row.cells.size() >= index)
          row.cells.insert(row.cells.begin() + static_cast<ptrdiff_t>(index), u"");
      }
      return static_cast<LRESULT>(index);
    }
    case LVM_INSERTITEMW: {
      if (!item || item->item < 0 || item->sub_item != 0) return -1;
      const size_t index = std::min<size_t>(static_cast<size_t>(item->item), list.rows.size());
      ListRow row;
      row.cells.assign(std::max<size_t>(list.columns.size(), 1), u"");
      if (item->mask & LVIF_TEXT) row.cells[0] = item->text;
      if (item->mask & LVIF_PARAM) row.param = item->param;
      if (item->mask & LVIF_STATE) row.state = item->state & item->state_mask;
      list.rows.insert(list.rows.begin() + static_cast<ptrdiff_t>(index), std::move(row));
      return static_cast<LRESULT>(index);
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
      const int index =
          message == LVM_SETITEMTEXTW ? static_cast<int>(wparam) : (item ? item->item : -1);
      if (!item || !valid_row(index) || item->sub_item < 0) return 0;
      ListRow& row = list.rows[static_cast<size_t>(index)];
      const size_t cell = static_cast<size_t>(item->sub_item);
      if (cell >= std::max<size_t>(list.columns.size(), 1)) return 0;
      if (row.cells.size() <= cell) row.cells.resize(cell + 1);
      if (message == LVM_SETITEMTEXTW || (item->mask & LVIF_TEXT)) row.cells[cell] = item->text;
      if (message == LVM_SETITEMW && (item->mask & LVIF_PARAM)) row.param = item->param;
      if (message == LVM_SETITEMW && (item->mask & LVIF_STATE)) {
        row.state = (row.state & ~item->state_mask) | (item->state & item->state_mask);
      }
      return 1;
    }
    case LVM_GETITEMW:
    case LVM_GETITEMTEXTW: {
      const int index =
          message == LVM_GETITEMTEXTW ? static_cast<int>(wparam) : (item ? item->item : -1);
      if (!item || !valid_row(index) || item->sub_item < 0) return 0;
      const ListRow& row = list.rows[static_cast<size_t>(index)];
      const size_t cell = static_cast<size_t>(item->sub_item);
      item->text = cell < row.cells.size() ? row.cells[cell] : u"";
      item->param = row.param;
      item->state = row.state;
      return message == LVM_GETITEMTEXTW ? static_cast<LRESULT>(item->text.size()) : 1;
    }
    default:
      return -2;  // not a list view message
  }
}

LRESULT ListViewProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    auto window = LockWindow(list);
    window->control = std::make_shared<ListState>();
    return 0;
  }
  if (message >= LVM_FIRST && message < LVM_FIRST + 0x100) {
    ListState* state = ListOf(list);
    if (!state) return 0;
    const LRESULT result = ListMessage(*state, message, wparam, lparam);
    if (result != -2) {
      InvalidateRect(list, true);
      return result;
    }
    return 0;
  }
  return DefWindowProcW(list, message, wparam, lparam);
}

}  // namespace

void RegisterBuiltInClasses() {
  RegisterClassW(kStaticClass,
                 [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); });
  RegisterEditClass();
  RegisterButtonClass();
  RegisterComboBoxClass();
  RegisterUpDownClass();
  RegisterToolTipClass();
  RegisterTabControlClass();
  RegisterClassW(kListViewClass, ListViewProc);
  RegisterDialogClass();
}

int ListView_InsertColumn(HWND list, int index, std::u16string_view text, int width, int format) {
  ListViewColumn column{format, width, std::u16string(text)};
  return static_cast<int>(SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(&column)));
}

int ListView_InsertItem(HWND list, int index, std::u16string_view text) {
  ListViewItem item;
  item.mask = LVIF_TEXT;
  item.item = index;
  item.text = text;
  if (!IsWindow(list)) return -1;
  return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool ListView_SetItemText(HWND list, int item_index, int sub_item, std::u16string_view text) {
  ListViewItem item;
  item.sub_item = sub_item;
  item.text = text;
  return SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item_index),
                      reinterpret_cast<LPARAM>(&item)) != 0;
}

std::u16string ListView_GetItemText(HWND list, int item_index, int sub_item) {
  ListViewItem item;
  item.sub_item = sub_item;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item_index),
               reinterpret_cast<LPARAM>(&item));
  return item.text;
}

bool ListView_SetItemData(HWND list, int item_index, LPARAM data) {
  ListViewItem item;
  item.mask = LVIF_PARAM;
  item.item = item_index;
  item.param = data;
  return SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

LPARAM ListView_GetItemData(HWND list, int item_index) {
  ListViewItem item;
  item.mask = LVIF_PARAM;
  item.item = item_index;
  return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.param : 0;
}

bool ListView_DeleteItem(HWND list, int item) {
  return SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(item), 0) != 0;
}

bool ListView_DeleteAllItems(HWND list) {
  return SendMessageW(list, LVM_DELETEALLITEMS, 0, 0) != 0;
}

int ListView_GetItemCount(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

int ListView_GetNextItem(HWND list, int start, uint32_t flags) {
  if (!IsWindow(list)) return -1;
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM,
                                       static_cast<WPARAM>(static_cast<intptr_t>(start)), flags));
}

bool ListView_SetItemState(HWND list, int item_index, uint32_t state, uint32_t mask) {
  ListViewItem item;
  item.state = state;
  item.state_mask = mask;
  return SendMessageW(list, LVM_SETITEMSTATE,
                      static_cast<WPARAM>(static_cast<intptr_t>(item_index)),
                      reinterpret_cast<LPARAM>(&item)) != 0;
}

uint32_t ListView_SetExtendedListViewStyle(HWND list, uint32_t styles) {
  return static_cast<uint32_t>(
      SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(styles)));
}

COLORREF ListView_BkColor(HWND list) {
  ListState* state = ListOf(list);
  if (!state) return CLR_NONE;
  std::lock_guard lock(state->mutex);
  return state->bk_color;
}

COLORREF ListView_TextBkColor(HWND list) {
  ListState* state = ListOf(list);
  if (!state) return CLR_NONE;
  std::lock_guard lock(state->mutex);
  return state->text_bk_color;
}

std::vector<ListViewColumn> ListView_Columns(HWND list) {
  auto window = LockWindow(list);  // keeps the state alive while it is copied
  ListState* state = ListOf(list);
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  return state->columns;
}

std::vector<std::vector<std::u16string>> ListView_Rows(HWND list) {
  auto window = LockWindow(list);
  ListState* state = ListOf(list);
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  std::vector<std::vector<std::u16string>> rows;
  for (const ListRow& row : state->rows) {
    auto cells = row.cells;
    cells.resize(std::max<size_t>(state->columns.size(), 1));
    rows.push_back(std::move(cells));
  }
  return rows;
}

void ListView_ClickCell(HWND list, int item, int sub_item) {
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (item >= 0 && item < ListView_GetItemCount(list)) {
    ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  } else {
    item = -1;
  }
  NMITEMACTIVATE click;
  click.hdr = {list, static_cast<uintptr_t>(GetDlgCtrlID(list)), NM_CLICK};
  click.iItem = item;
  click.iSubItem = sub_item;
  if (HWND parent = GetParent(list)) {
    SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(list)),
                 reinterpret_cast<LPARAM>(&click));
  }
}

// Popup menus.

struct MenuObject {
  std::vector<MenuItem> items;
};

struct PopupMenuStandIn::State {
  mutable std::mutex mutex;
  std::deque<uintptr_t> answers;
  std::vector<PopupMenuCall> calls;
};

namespace {
std::mutex g_menu_mutex;
PopupMenuStandIn* g_menu_stand_in = nullptr;
}  // namespace

PopupMenuStandIn::PopupMenuStandIn() : state_(std::make_unique<State>()) {
  std::lock_guard lock(g_menu_mutex);
  g_menu_stand_in = this;
}
PopupMenuStandIn::~PopupMenuStandIn() {
  std::lock_guard lock(g_menu_mutex);
  if (g_menu_stand_in == this) g_menu_stand_in = nullptr;
}
void PopupMenuStandIn::ChooseNext(uintptr_t command) {
  std::lock_guard lock(state_->mutex);
  state_->answers.push_back(command);
}
std::vector<PopupMenuCall> PopupMenuStandIn::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

HMENU CreatePopupMenu() { return new MenuObject; }

bool AppendMenuW(HMENU menu, uint32_t flags, uintptr_t id, std::u16string_view text) {
  if (!menu) return false;
  menu->items.push_back({(flags & MF_SEPARATOR) ? 0 : id, std::u16string(text)});
  return true;
}

int TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner) {
  if (!menu) return 0;
  uintptr_t chosen = 0;
  {
    std::lock_guard lock(g_menu_mutex);
    if (g_menu_stand_in) {
      std::lock_guard state_lock(g_menu_stand_in->state_->mutex);
      g_menu_stand_in->state_->calls.push_back({owner, x, y, flags, menu->items});
      auto& answers = g_menu_stand_in->state_->answers;
      if (!answers.empty()) {
        chosen = answers.front();
        answers.pop_front();
      }
    }
  }
  if (chosen == 0) return 0;
  if (flags & TPM_RETURNCMD) return static_cast<int>(chosen);
  PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(chosen), 0), 0);
  return 1;
}

bool DestroyMenu(HMENU menu) {
  delete menu;
  return menu != nullptr;
}

}  // namespace qvk::ui
