// The list view: columns, rows and cells, their geometry and scrolling, and
// the notifications to the parent, and how a snapshot paints it (list_view.h).
#include "platform/ui/controls/list_view.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/ui/controls/item_list.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr int32_t kRowPadding = 6;      // two text margins of 2 and a line either side
constexpr int32_t kCellTextMargin = 6;  // either side of a cell's text when auto-sized
// TextWidthOf counts characters from here on as wide as the font is high, those below as half
// that.
constexpr char16_t kFirstWideChar = 0x1100;
constexpr int32_t kScrollLinePixels = 16;  // one step of WM_HSCROLL

struct ListRow {
  std::vector<std::u16string> cells;  // one per column at least
  // The program's own value for the row, handed back in the notices about it.
  LPARAM param = 0;
  // LVIS_ bits. The selected and the focused row are recorded only here, so finding one means
  // going through the rows.
  uint32_t state = 0;
};

// A list view's columns and rows; read by any thread (dumps, snapshots).
struct ListState {
  mutable std::mutex mutex;
  std::vector<ListViewColumn> columns;
  std::vector<ListRow> rows;
  uint32_t exStyle = 0;
  COLORREF bkColor = 0xFFFFFF;
  COLORREF textBkColor = 0xFFFFFF;
  int topIndex = 0;     // the first row shown
  // Kept apart from the LVIS_SELECTED bits. The keys start from it when no row has the focus; -1
  // is none.
  int selectionMark = -1;
  int32_t scrollX = 0;  // pixels scrolled to the right
};

// Null for a window that is gone or of another class, which callers test before they lock the
// state.
ListState* ListOf(HWND list) {
  auto window = LockWindow(list);
  if (!window || window->className != kListViewClass) return nullptr;
  return ControlState<ListState>(window.get());
}

// A notification the list sends its parent once its own lock is released.
struct Notice {
  int code = 0;
  int item = -1;
  uint32_t newState = 0, oldState = 0, changed = 0;
  LPARAM param = 0;
};

// Call it with the list's mutex free: the parent handles WM_NOTIFY inside SendMessageW and may
// query or change the list from there. The record is on the stack, which is enough for a call that
// waits for the answer.
void Notify(HWND list, const Notice& notice) {
  HWND parent = GetParent(list);
  if (!parent) return;
  NMLISTVIEW record;
  record.hdr = {list, static_cast<uintptr_t>(GetDlgCtrlID(list)), notice.code};
  record.iItem = notice.item;
  record.uNewState = notice.newState;
  record.uOldState = notice.oldState;
  record.uChanged = notice.changed;
  record.lParam = notice.param;
  SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(list)),
               reinterpret_cast<LPARAM>(&record));
}

// Sends a bare NMHDR, since a focus notice concerns no row.
void NotifyFocus(HWND list, int code) {
  HWND parent = GetParent(list);
  if (!parent) return;
  NMHDR header{list, static_cast<uintptr_t>(GetDlgCtrlID(list)), code};
  SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(list)),
               reinterpret_cast<LPARAM>(&header));
}

// A font of 13 pixels gives rows of 19. The header has the same height, which the geometry here
// counts on.
int32_t RowHeightOf(HWND list) {
  uint16_t points = 0;
  DialogFontFace(list, &points);
  return DialogFontPixels(points) + kRowPadding;
}

// An estimate from the row height, not a measurement: with rows of 19 the font is 13, so "Port"
// takes 4 times 6 plus two margins of 6, 36 pixels. Empty text still takes 12.
int32_t TextWidthOf(int32_t row_height, std::u16string_view text) {
  const int32_t pixels = row_height - kRowPadding;
  int32_t width = 0;
  for (const char16_t c : text) width += c >= kFirstWideChar ? pixels : pixels / 2;
  return width + 2 * kCellTextMargin;
}

int32_t TotalWidth(const ListState& list) {
  int32_t width = 0;
  for (const ListViewColumn& column : list.columns) width += column.width;
  return width;
}

// Whole rows below the header, whose height comes off first: 119 pixels with rows of 19 leave 100,
// so 5 rows. A height too small for any gives 0.
int RowsIn(int32_t height, int32_t row_height) {
  return std::max(0, (height - row_height) / row_height);
}

// Which bars the list shows (its lock held): each takes room from the other.
ListViewBars BarsShown(const ListState& list, const RECT& client, int32_t row_height) {
  ListViewBars bars;
  const int32_t width = TotalWidth(list);
  const auto rows = static_cast<int>(list.rows.size());
  // The first pass decides the horizontal bar as if there were no vertical one. If a vertical bar
  // then appears, columns that just fitted no longer do, and the second pass adds the horizontal
  // bar and counts the rows again. Bars only take room, so a third pass would change nothing.
  for (int pass = 0; pass < 2; ++pass) {
    bars.horizontal = width > client.width() - (bars.vertical ? kScrollBarSize : 0);
    bars.vertical =
        rows > RowsIn(client.height() - (bars.horizontal ? kScrollBarSize : 0), row_height);
  }
  return bars;
}

// The client area left to the header and rows beside the bars.
RECT ViewArea(const RECT& client, const ListViewBars& bars) {
  return {client.left, client.top, client.right - (bars.vertical ? kScrollBarSize : 0),
          client.bottom - (bars.horizontal ? kScrollBarSize : 0)};
}

ListViewBars BarsWithThumbs(const ListState& list, const RECT& client, int32_t row_height) {
  // Reads the rows and columns, so the caller holds the list's lock. The thumbs come out in client
  // coordinates.
  ListViewBars bars = BarsShown(list, client, row_height);
  const RECT view = ViewArea(client, bars);
  if (bars.horizontal) {
    // The thumb runs between the two arrows, each kScrollBarSize long, which come off both ends of
    // the track.
    const auto [left, right] = ThumbSpan(view.left + kScrollBarSize, view.right - kScrollBarSize,
                                         view.width(), TotalWidth(list), list.scrollX);
    bars.horizontalThumb = {left, view.bottom, right, client.bottom};
  }
  if (bars.vertical) {
    // At least 1, as in ScrollRows, so that the thumb stands for the same page that a page step
    // moves.
    const int page = std::max(1, RowsIn(view.height(), row_height));
    const auto [top, bottom] = ThumbSpan(view.top + kScrollBarSize, view.bottom - kScrollBarSize,
                                         page, static_cast<int>(list.rows.size()), list.topIndex);
    bars.verticalThumb = {view.right, top, client.right, bottom};
  }
  return bars;
}

// The client area the rows lie in, beside the bars.
RECT RowArea(HWND list, int32_t row_height) {
  const RECT client = GetClientRect(list);
  ListState* state = ListOf(list);
  if (!state) return client;
  std::lock_guard lock(state->mutex);
  return ViewArea(client, BarsShown(*state, client, row_height));
}

// Locks the state through RowArea, so it must not be called with the mutex held; std::mutex cannot
// be locked twice by one thread.
int VisibleRows(HWND list, int32_t row_height) {
  return RowsIn(RowArea(list, row_height).height(), row_height);
}

// Answers one message under the lock. Notices to the parent are only collected in `notices`;
// ListViewProc sends them when this has returned and the lock is free.
LRESULT ListMessage(HWND window, ListState& list, UINT message, WPARAM wparam, LPARAM lparam,
                    std::vector<Notice>* notices) {
  std::lock_guard lock(list.mutex);
  // Only a guess at what lparam is: some messages pass a number or another pointer there, so
  // `item` is read only in the cases that expect a ListViewItem.
  auto* item = reinterpret_cast<ListViewItem*>(lparam);
  const auto valid_row = [&](int index) {
    return index >= 0 && static_cast<size_t>(index) < list.rows.size();
  };
  // Changes just the bits in `mask`: state 3 with mask 2 and new state 0 becomes 1. A notice is
  // queued only for a real difference, so setting a state the row already has is silent.
  const auto set_state = [&](size_t row, uint32_t state, uint32_t mask) {
    const uint32_t old_state = list.rows[row].state;
    list.rows[row].state = (old_state & ~mask) | (state & mask);
    if (list.rows[row].state != old_state) {
      notices->push_back({LVN_ITEMCHANGED, static_cast<int>(row), list.rows[row].state, old_state,
                          LVIF_STATE, list.rows[row].param});
    }
  };
  switch (message) {
    case LVM_SETBKCOLOR:
      list.bkColor = static_cast<COLORREF>(lparam);
      return 1;
    case LVM_SETTEXTBKCOLOR:
      list.textBkColor = static_cast<COLORREF>(lparam);
      return 1;
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(list.rows.size());
    case LVM_DELETEITEM:
      if (!valid_row(static_cast<int>(wparam))) return 0;
      list.rows.erase(list.rows.begin() + static_cast<ptrdiff_t>(wparam));
      list.topIndex = std::min(list.topIndex, static_cast<int>(list.rows.size()));
      // The mark follows its row: with mark 3, deleting row 1 makes it 2, and deleting row 3
      // itself clears it.
      if (list.selectionMark == static_cast<int>(wparam)) {
        list.selectionMark = -1;
      } else if (list.selectionMark > static_cast<int>(wparam)) {
        --list.selectionMark;
      }
      return 1;
    case LVM_DELETEALLITEMS:
      list.rows.clear();
      list.topIndex = 0;
      list.selectionMark = -1;
      return 1;
    case LVM_GETSELECTIONMARK:
      return list.selectionMark;
    case LVM_SETSELECTIONMARK: {
      const int previous = list.selectionMark;
      list.selectionMark = static_cast<int>(lparam);
      return previous;
    }
    case LVM_GETNEXTITEM: {
      const int start = static_cast<int>(static_cast<intptr_t>(wparam));
      // The flags name states (LVNI_FOCUSED is LVIS_FOCUSED, LVNI_SELECTED LVIS_SELECTED).
      const auto wanted = static_cast<uint32_t>(lparam) & (LVNI_SELECTED | LVNI_FOCUSED);
      // The search begins after `start` and does not wrap: -1 looks from row 0, 2 from row 3.
      // Without flags `wanted` is 0 and the next row matches whatever its state; with both, one
      // row must have both.
      for (size_t row = static_cast<size_t>(std::max(start + 1, 0)); row < list.rows.size();
           ++row) {
        if ((list.rows[row].state & wanted) == wanted) return static_cast<LRESULT>(row);
      }
      return -1;
    }
    case LVM_SETITEMSTATE: {
      if (!item) return 0;
      const int index = static_cast<int>(static_cast<intptr_t>(wparam));
      for (size_t row = 0; row < list.rows.size(); ++row) {
        // Index -1 means all rows; any other index touches only its own row.
        if (index != -1 && static_cast<size_t>(index) != row) continue;
        set_state(row, item->state, item->stateMask);
      }
      // For -1 the answer is true even when the list has no rows.
      return index == -1 || valid_row(index);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const uint32_t previous = list.exStyle;
      const auto mask = static_cast<uint32_t>(wparam);
      const auto styles = static_cast<uint32_t>(lparam);
      // A mask of 0 replaces the whole style, otherwise only the masked bits change: style 0x21
      // with mask 0x20 and styles 0 becomes 0x01.
      list.exStyle = mask == 0 ? styles : ((list.exStyle & ~mask) | (styles & mask));
      return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return list.exStyle;
    case LVM_INSERTCOLUMNW: {
      auto* column = reinterpret_cast<ListViewColumn*>(lparam);
      if (!column) return -1;
      // An index past the end appends, and so does -1, which as an unsigned WPARAM is larger than
      // any size.
      const size_t index = std::min<size_t>(wparam, list.columns.size());
      list.columns.insert(list.columns.begin() + static_cast<ptrdiff_t>(index), *column);
      // Rows already there get an empty cell at the same place, so that their later texts stay
      // under their own columns.
      for (ListRow& row : list.rows) {
        if (row.cells.size() >= index)
          row.cells.insert(row.cells.begin() + static_cast<ptrdiff_t>(index), u"");
      }
      return static_cast<LRESULT>(index);
    }
    case LVM_INSERTITEMW: {
      // An insert makes a whole row, so only sub-item 0 is accepted; the other cells are filled
      // afterwards. A negative index is refused, while one past the end appends.
      if (!item || item->item < 0 || item->subItem != 0) return -1;
      const size_t index = std::min<size_t>(static_cast<size_t>(item->item), list.rows.size());
      ListRow row;
      // One cell even without columns, so that cells[0] below exists.
      row.cells.assign(std::max<size_t>(list.columns.size(), 1), u"");
      if (item->mask & LVIF_TEXT) row.cells[0] = item->text;
      if (item->mask & LVIF_PARAM) row.param = item->param;
      // Bits that stateMask leaves out are dropped, so a state given without a mask counts for
      // nothing.
      if (item->mask & LVIF_STATE) row.state = item->state & item->stateMask;
      // Queued before the row goes in but sent after it, so the parent finds the row at this index
      // when it hears of it.
      notices->push_back({LVN_INSERTITEM, static_cast<int>(index), 0, 0, 0, row.param});
      list.rows.insert(list.rows.begin() + static_cast<ptrdiff_t>(index), std::move(row));
      return static_cast<LRESULT>(index);
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
      // The text message names the row in wparam, the item message in the structure. A null
      // pointer becomes -1 or is caught by the test below.
      const int index =
          message == LVM_SETITEMTEXTW ? static_cast<int>(wparam) : (item ? item->item : -1);
      if (!item || !valid_row(index) || item->subItem < 0) return 0;
      ListRow& row = list.rows[static_cast<size_t>(index)];
      const size_t cell = static_cast<size_t>(item->subItem);
      // Cell 0 can be set even with no columns; beyond that a cell needs its column.
      if (cell >= std::max<size_t>(list.columns.size(), 1)) return 0;
      if (row.cells.size() <= cell) row.cells.resize(cell + 1);
      // The text message sets the text whatever the mask says; the item message changes only the
      // parts its mask names.
      if (message == LVM_SETITEMTEXTW || (item->mask & LVIF_TEXT)) row.cells[cell] = item->text;
      if (message == LVM_SETITEMW && (item->mask & LVIF_PARAM)) row.param = item->param;
      if (message == LVM_SETITEMW && (item->mask & LVIF_STATE)) {
        set_state(static_cast<size_t>(index), item->state, item->stateMask);
      }
      return 1;
    }
    case LVM_GETITEMW:
    case LVM_GETITEMTEXTW: {
      const int index =
          message == LVM_GETITEMTEXTW ? static_cast<int>(wparam) : (item ? item->item : -1);
      if (!item || !valid_row(index) || item->subItem < 0) return 0;
      const ListRow& row = list.rows[static_cast<size_t>(index)];
      const size_t cell = static_cast<size_t>(item->subItem);
      // A cell the row does not have reads as empty text and is not a failure. Text, param and
      // state are filled in without regard to the mask.
      item->text = cell < row.cells.size() ? row.cells[cell] : u"";
      item->param = row.param;
      item->state = row.state;
      return message == LVM_GETITEMTEXTW ? static_cast<LRESULT>(item->text.size()) : 1;
    }
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      const int index = static_cast<int>(wparam);
      if (!rect || !valid_row(index)) return 0;
      // On entry `left` says which rectangle is wanted, so it has to be read before the result
      // overwrites it.
      const int part = rect->left;
      if (part != LVIR_BOUNDS && part != LVIR_LABEL) return 0;
      const int32_t h = RowHeightOf(window);
      int32_t width = 0;
      for (const ListViewColumn& column : list.columns) width += column.width;
      if (part == LVIR_LABEL) width = list.columns.empty() ? 0 : list.columns[0].width;
      rect->left = -list.scrollX;
      // The first h is the header. With h 19 and top index 3, row 5 starts at 19 + 2 * 19 = 57; a
      // row scrolled out above gets a smaller or negative top.
      rect->top = h + (index - list.topIndex) * h;
      rect->right = rect->left + width;
      rect->bottom = rect->top + h;
      return 1;
    }
    case LVM_GETCOLUMNWIDTH:
      return wparam < list.columns.size() ? list.columns[wparam].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (wparam >= list.columns.size()) return 0;
      // The width travels in 16 bits and is read as signed, so 0xFFFF is -1 again and the
      // automatic widths can be told from pixels.
      int width = static_cast<int>(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam))));
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        const int32_t h = RowHeightOf(window);
        // LVSCW_AUTOSIZE_USEHEADER makes the column at least as wide as its heading.
        // LVSCW_AUTOSIZE looks at the cells alone, so with no rows the width becomes 0.
        int32_t widest =
            width == LVSCW_AUTOSIZE_USEHEADER ? TextWidthOf(h, list.columns[wparam].text) : 0;
        for (const ListRow& row : list.rows) {
          if (wparam < row.cells.size())
            widest = std::max(widest, TextWidthOf(h, row.cells[wparam]));
        }
        width = widest;
      }
      list.columns[wparam].width = std::max(0, width);
      return 1;
    }
    case LVM_GETTOPINDEX:
      return list.topIndex;
    // The list answers as its own header, since LVM_GETHEADER gives out the list's handle.
    case HDM_GETITEMCOUNT:
      return static_cast<LRESULT>(list.columns.size());
    default:
      return -2;  // not a list view message
  }
}

// A scroll bar request applied to a position in [0, last], with its line and
// page steps.
int Scrolled(WPARAM request, int position, int line, int page, int last) {
  switch (LOWORD(request)) {
    case SB_LINEUP:
      position -= line;
      break;
    case SB_LINEDOWN:
      position += line;
      break;
    case SB_PAGEUP:
      position -= page;
      break;
    case SB_PAGEDOWN:
      position += page;
      break;
    case SB_THUMBPOSITION:
      position = HIWORD(request);
      break;
    case SB_TOP:
      position = 0;
      break;
    case SB_BOTTOM:
      position = last;
      break;
    default:
      break;
  }
  // Steps may overshoot: from position 2 a page of 5 up gives -3, which becomes 0. Requests not
  // handled above keep the position, if it is still in range.
  return std::clamp(position, 0, last);
}

void ScrollRows(HWND list, WPARAM request) {
  ListState* state = ListOf(list);
  if (!state) return;
  // Worked out before the lock is taken, because VisibleRows locks the same mutex.
  const int page = std::max(1, VisibleRows(list, RowHeightOf(list)));
  std::lock_guard lock(state->mutex);
  // The last page stays full: 12 rows with a page of 5 can start at row 7 at most. When all rows
  // fit, only 0 is left.
  const int last_top = std::max(0, static_cast<int>(state->rows.size()) - page);
  state->topIndex = Scrolled(request, state->topIndex, 1, page, last_top);
}

void ScrollSideways(HWND list, WPARAM request) {
  ListState* state = ListOf(list);
  if (!state) return;
  const int32_t client = RowArea(list, RowHeightOf(list)).width();
  std::lock_guard lock(state->mutex);
  int32_t total = 0;
  for (const ListViewColumn& column : state->columns) total += column.width;
  // Columns 300 wide in an area of 200 can move by 100, which brings the last column's right edge
  // to the edge of the view.
  const int32_t last = std::max(0, total - client);
  state->scrollX = Scrolled(request, state->scrollX, kScrollLinePixels, client, last);
}

// As a person's click: the list takes the focus, the clicked row becomes the
// selected one (a click below the rows selects none), then NM_CLICK; a double
// click adds NM_DBLCLK.
void NotifyClick(HWND list, int code, int item, int sub_item) {
  NMITEMACTIVATE click;
  click.hdr = {list, static_cast<uintptr_t>(GetDlgCtrlID(list)), code};
  click.iItem = item;
  click.iSubItem = sub_item;
  if (HWND parent = GetParent(list)) {
    SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(list)),
                 reinterpret_cast<LPARAM>(&click));
  }
}

// The row clicked, or -1 below the rows; a clicked row becomes the selection mark.
int ClickCell(HWND list, int item, int sub_item) {
  // Focus first, then the states, then NM_CLICK, so that a parent handling the click finds the
  // focus and the selection already on the new row.
  SetFocus(list);
  // Clears all rows before the clicked one is set. A click on the row already selected therefore
  // gives LVN_ITEMCHANGED twice, once for losing the state and once for gaining it.
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (item >= 0 && item < ListView_GetItemCount(list)) {
    ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(list, item);
  } else {
    // The same -1 goes into NM_CLICK and back to the caller, who passes it on with a double click.
    item = -1;
  }
  NotifyClick(list, NM_CLICK, item, sub_item);
  return item;
}

// The row and column under a point of the list's client area: the row -1
// on the header or below the rows, the column -1 right of the columns.
struct CellAt {
  int item = -1;
  int subItem = -1;
};
CellAt CellAtPoint(HWND list, POINT at) {
  CellAt cell;
  ListState* state = ListOf(list);
  if (!state) return cell;
  const int32_t h = RowHeightOf(list);
  std::lock_guard lock(state->mutex);
  if (at.y >= h) {
    // With h 19 and top index 3, y 60 is 41 below the header: 41 / 19 is 2, so row 5.
    const int row = state->topIndex + (at.y - h) / h;
    if (row < static_cast<int>(state->rows.size())) cell.item = row;
  }
  // Walks the right edges from the scrolled start: columns of 80 and 60 with scrollX 30 end at 50
  // and 110, so x 49 is column 0 and x 50 column 1. This is done for a point on the header as
  // well.
  int32_t right = -state->scrollX;
  for (size_t column = 0; column < state->columns.size(); ++column) {
    right += state->columns[column].width;
    if (at.x < right) {
      cell.subItem = static_cast<int>(column);
      break;
    }
  }
  return cell;
}

// A click on a bar: WM_HSCROLL or WM_VSCROLL as its part asks (sent, so
// that a subclass hears the scroll as from the bar itself); false off the bars.
bool ClickScrollBar(HWND list, POINT at) {
  const RECT client = GetClientRect(list);
  const ListViewBars bars = ListViewScrollBars(list);
  const RECT view = ViewArea(client, bars);
  std::optional<uint16_t> request;
  UINT message = 0;
  if (bars.horizontal && at.y >= view.bottom && at.x < view.right) {
    message = WM_HSCROLL;
    request = BarRequest(at.x, view.left, view.right, bars.horizontalThumb.left,
                         bars.horizontalThumb.right);
  } else if (bars.vertical && at.x >= view.right && at.y < view.bottom) {
    message = WM_VSCROLL;
    request =
        BarRequest(at.y, view.top, view.bottom, bars.verticalThumb.top, bars.verticalThumb.bottom);
  } else {
    // The corner between two bars takes the click too.
    return (bars.horizontal || bars.vertical) && at.x >= view.right && at.y >= view.bottom;
  }
  // A part of the bar that asks for no scrolling still uses up the click, so that no row is
  // selected through the bar.
  if (request) SendMessageW(list, message, *request, 0);
  return true;
}

// Scrolls the rows as little as it takes to show `row` whole.
void ShowRow(HWND list, int row) {
  ListState* state = ListOf(list);
  if (!state) return;
  // Found before locking, as VisibleRows takes the lock itself.
  const int visible = std::max(1, VisibleRows(list, RowHeightOf(list)));
  std::lock_guard lock(state->mutex);
  if (row < state->topIndex) state->topIndex = row;
  // With 5 rows in view from top 4, row 10 gives top 6 and becomes the last one shown.
  if (row >= state->topIndex + visible) state->topIndex = row - visible + 1;
}

// PageDown and PageUp from row `from` (-1: none) of `count`: to the last
// (first) row in view, or from there a page on less one.
std::optional<int> RowAfterPageKey(WPARAM key, int from, int count, int top, int page) {
  if (count <= 0) return std::nullopt;
  // One row less than a page, so that a row of the old page stays in view; at least 1, so that the
  // key moves even when a single row fits.
  const int step = std::max(1, page - 1);
  const int bottom = top + step;
  int to = 0;
  if (key == VK_NEXT) {
    // With top 0 and page 5, step is 4 and the last row in view is 4: from row 1 PageDown goes to
    // 4, and from 4 to 8.
    to = from >= bottom ? from + step : bottom;
  } else if (key == VK_PRIOR) {
    // With top 4, PageUp goes from row 6 to 4, and from 4 to 0. A `from` of -1 goes to the top
    // row.
    to = from >= 0 && from <= top ? from - step : top;
  } else {
    return std::nullopt;
  }
  return std::clamp(to, 0, count - 1);
}

// A navigation key: the row after the focused one (the selection mark
// without one) selected and focused alone, in view; the parent hears
// LVN_ITEMCHANGED as for a click. False for another key.
bool PressListViewKey(HWND list, WPARAM key) {
  // Built from messages and helpers that take the lock one by one, so it must run without the lock
  // held.
  int from = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
  if (from < 0) from = ListView_GetSelectionMark(list);
  if (from < 0) from = 0;  // the first row, where the focus mark is drawn
  const int count = ListView_GetItemCount(list);
  const int page = ListView_GetCountPerPage(list);
  const std::optional<int> to =
      key == VK_NEXT || key == VK_PRIOR
          ? RowAfterPageKey(key, from, count, ListView_GetTopIndex(list), page)
          : ItemAfterKey(key, from, count, page);
  // Tested before anything is changed, so a key that does not navigate leaves the selection as it
  // was for DefWindowProcW to follow.
  if (!to) return false;
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list, *to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetSelectionMark(list, *to);
  ShowRow(list, *to);
  InvalidateRect(list, true);
  return true;
}

// Input, scrolling and the messages that lock the state on their own are handled in the switch.
// The other list view messages go on to ListMessage, and what is neither goes to DefWindowProcW.
LRESULT ListViewProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
      return PressListViewKey(list, wparam) ? 0 : DefWindowProcW(list, message, wparam, lparam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case kListClickMessage:
      ClickCell(list, static_cast<int>(static_cast<intptr_t>(wparam)), static_cast<int>(lparam));
      return 0;
    case kListDoubleClickMessage:
      // ClickCell runs first, as an argument, so NM_CLICK reaches the parent before NM_DBLCLK, and
      // its answer gives the second notice the same row or -1.
      NotifyClick(list, NM_DBLCLK,
                  ClickCell(list, static_cast<int>(static_cast<intptr_t>(wparam)),
                            static_cast<int>(lparam)),
                  static_cast<int>(lparam));
      return 0;
    case WM_LBUTTONDOWN: {
      // A person's click: on a scroll bar it scrolls; one on the header row
      // is not one on a row.
      const POINT at = {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam))),
                        static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam)))};
      // The bars come first, since they lie beside the rows and a bar's upper end can be level
      // with the header. What is left is tested against the header.
      if (ClickScrollBar(list, at)) return 0;
      if (at.y < RowHeightOf(list)) return 0;
      const CellAt cell = CellAtPoint(list, at);
      ClickCell(list, cell.item, cell.subItem);
      return 0;
    }
    case WM_CREATE: {
      auto window = LockWindow(list);
      // The state exists from here on; for a list view message that comes earlier ListOf gives
      // null and the answer is 0.
      window->control = std::make_shared<ListState>();
      return 0;
    }
    case WM_SETFOCUS:
      NotifyFocus(list, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyFocus(list, NM_KILLFOCUS);
      return 0;
    case WM_VSCROLL:
      ScrollRows(list, wparam);
      InvalidateRect(list, true);
      return 0;
    case WM_HSCROLL:
      ScrollSideways(list, wparam);
      InvalidateRect(list, true);
      return 0;
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(list);
    case LVM_GETCOUNTPERPAGE:
      // Answered here and not in ListMessage, whose lock VisibleRows would try to take a second
      // time.
      return VisibleRows(list, RowHeightOf(list));
    case LVM_DELETEALLITEMS:
      // The parent hears of it before the rows go, as on Windows.
      if (ListView_GetItemCount(list) > 0) Notify(list, {LVN_DELETEALLITEMS});
      break;
    default:
      break;
  }
  const bool ours =
      (message >= LVM_FIRST && message < LVM_FIRST + 0x100) || message == HDM_GETITEMCOUNT;
  if (!ours) return DefWindowProcW(list, message, wparam, lparam);
  ListState* state = ListOf(list);
  if (!state) return 0;
  std::vector<Notice> notices;
  const LRESULT result = ListMessage(list, *state, message, wparam, lparam, &notices);
  // A message in the list view range that ListMessage does not know is answered with 0 and does
  // not go to DefWindowProcW.
  if (result == -2) return 0;
  InvalidateRect(list, true);
  // The lock was released when ListMessage returned, so the parent may call back into the list
  // from a notice.
  for (const Notice& notice : notices) Notify(list, notice);
  return result;
}

// How a snapshot paints a list.
constexpr const COLORREF* kListColors = gdi::kSystemColors;
constexpr COLORREF kListFace = kListColors[COLOR_BTNFACE];
constexpr COLORREF kListText = kListColors[COLOR_WINDOWTEXT];
constexpr COLORREF kListFrame = kListColors[COLOR_BTNSHADOW];
constexpr COLORREF kHighlight = kListColors[COLOR_HIGHLIGHT];
constexpr COLORREF kHighlightText = kListColors[COLOR_HIGHLIGHTTEXT];
constexpr COLORREF kGridColor = RGB(200, 200, 200);

// A list's scroll bars (list_view.h) over its client area at `place`.
void PaintListScrollBars(Canvas& canvas, HWND list, const RECT& place) {
  const ListViewBars bars = ListViewScrollBars(list);
  const int32_t right = place.right - (bars.vertical ? kScrollBarSize : 0);
  const int32_t bottom = place.bottom - (bars.horizontal ? kScrollBarSize : 0);
  const COLORREF track = kListColors[gdi::COLOR_SCROLLBAR];
  if (bars.horizontal) {
    canvas.Fill({place.left, bottom, right, place.bottom}, track);
    PaintScrollArrow(canvas, {place.left, bottom, place.left + kScrollBarSize, place.bottom},
                     ScrollArrow::kLeft);
    PaintScrollArrow(canvas, {right - kScrollBarSize, bottom, right, place.bottom},
                     ScrollArrow::kRight);
    RECT thumb = bars.horizontalThumb;
    // The bars are computed in client coordinates, while the canvas has the client area at
    // `place`.
    OffsetRect(&thumb, place.left, place.top);
    canvas.Fill(thumb, kListFace);
    canvas.Frame(thumb, kListFrame);
  }
  if (bars.vertical) {
    RECT thumb = bars.verticalThumb;
    OffsetRect(&thumb, place.left, place.top);
    PaintVerticalScrollBar(canvas, {right, place.top, place.right, bottom}, thumb);
  }
  // The square where the two bars would meet belongs to neither, so it is filled on its own.
  if (bars.horizontal && bars.vertical)
    canvas.Fill({right, bottom, place.right, place.bottom}, kListFace);
}

// Takes copies through calls that lock the state one at a time, so nothing is locked while it
// draws. The order is the layering: background, header, rows, grid lines and last the scroll bars,
// which cover what runs under them.
void PaintListView(Canvas& canvas, HWND list, const RECT& place, const PaintFont& font) {
  canvas.Fill(place, ListView_BkColor(list));
  const auto columns = ListView_Columns(list);
  const auto rows = ListView_Rows(list);
  const auto ex_style =
      static_cast<uint32_t>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  const int32_t row_height = ListViewRowHeight(list);
  const ListViewScroll scroll = ListViewScrollOf(list);
  const COLORREF text_bk = ListView_TextBkColor(list);
  // Starts left of `place` when scrolled. After the header loop x is the right edge of the last
  // column, which the row background, the grid lines and the focus mark use.
  int32_t x = place.left - scroll.x;
  const RECT header = {place.left, place.top, place.right, place.top + row_height};
  canvas.Fill(header, kListFace);
  canvas.Line(place.left, header.bottom - 1, place.right, header.bottom - 1, kListFrame);
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (const ListViewColumn& column : columns) {
    spans.emplace_back(x, x + column.width);
    TextStyle style = StyleFor(font, kListText);
    style.align = column.format == LVCFMT_CENTER  ? TextAlign::Center
                  : column.format == LVCFMT_RIGHT ? TextAlign::Right
                                                  : TextAlign::Left;
    style.verticalCenter = true;
    canvas.Text({x + kTextMargin, header.top, x + column.width - kTextMargin, header.bottom},
                column.text, style);
    canvas.Line(x + column.width - 1, header.top, x + column.width - 1, header.bottom, kListFrame);
    x += column.width;
  }
  // With no focus item, as the home platform's list, the mark is on the first
  // row, where the arrow keys start from.
  const int focused_row =
      ShowsFocusMark(list) ? std::max(0, ListView_GetNextItem(list, -1, LVNI_FOCUSED)) : -1;
  int32_t y = header.bottom;
  // Goes on to the last row, also below the visible area; PaintListViewClass has set the clip that
  // cuts it.
  for (size_t row = static_cast<size_t>(scroll.topIndex); row < rows.size(); ++row) {
    // The search starts after the row given, so asking from row - 1 answers `row` exactly when
    // that row is selected.
    const bool selected = ListView_GetNextItem(list, static_cast<int>(row) - 1, LVNI_SELECTED) ==
                          static_cast<int>(row);
    const RECT line = {place.left, y, place.right, y + row_height};
    if (selected) {
      canvas.Fill(line, kHighlight);
    } else if (text_bk != CLR_NONE) {
      // The text background ends with the columns, unlike the highlight, which fills the whole
      // width. CLR_NONE leaves the list's own background.
      canvas.Fill({place.left, y, std::min(place.right, x), y + row_height}, text_bk);
    }
    // Columns and rows were copied in separate calls, so both sizes are checked before a cell is
    // drawn.
    for (size_t cell = 0; cell < spans.size() && cell < rows[row].size(); ++cell) {
      TextStyle style = StyleFor(font, selected ? kHighlightText : kListText);
      style.align = columns[cell].format == LVCFMT_CENTER  ? TextAlign::Center
                    : columns[cell].format == LVCFMT_RIGHT ? TextAlign::Right
                                                           : TextAlign::Left;
      style.verticalCenter = true;
      canvas.Text(
          {spans[cell].first + kTextMargin, y, spans[cell].second - kTextMargin, y + row_height},
          rows[row][cell], style);
    }
    if (ex_style & LVS_EX_GRIDLINES)
      canvas.Line(place.left, line.bottom - 1, x, line.bottom - 1, kGridColor);
    if (static_cast<int>(row) == focused_row && !spans.empty()) {
      // Around the whole row with LVS_EX_FULLROWSELECT, else its first cell.
      const int32_t right = (ex_style & LVS_EX_FULLROWSELECT) ? x : spans.front().second;
      canvas.FocusRect({spans.front().first, y, std::min(right, place.right), y + row_height});
    }
    y += row_height;
  }
  // Drawn once the rows are done, when y is the bottom of the last row, so the vertical lines end
  // there.
  if (ex_style & LVS_EX_GRIDLINES) {
    for (const auto& span : spans)
      canvas.Line(span.second - 1, header.bottom, span.second - 1, y, kGridColor);
  }
  PaintListScrollBars(canvas, list, place);
}

bool PaintListViewClass(Canvas& canvas, HWND list, const RECT&, const RECT& inner) {
  const PaintFont font = FontOf(list);
  const RECT outside = canvas.IntersectClip(inner);  // columns past the edges are cut
  PaintListView(canvas, list, inner, font);
  // Puts the former clip back, so that later painting on the same canvas is not cut to this list.
  canvas.SetClip(outside);
  return true;
}

const BuiltInClass kListView({kListViewClass, ListViewProc, PaintListViewClass});

}  // namespace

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
  // Answers -1 for a window that is gone, as a plain 0 would read as the first row.
  if (!IsWindow(list)) return -1;
  return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool ListView_SetItemText(HWND list, int item_index, int sub_item, std::u16string_view text) {
  ListViewItem item;
  item.subItem = sub_item;
  item.text = text;
  // No mask is set, because LVM_SETITEMTEXTW takes the text without one.
  return SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item_index),
                      reinterpret_cast<LPARAM>(&item)) != 0;
}

std::u16string ListView_GetItemText(HWND list, int item_index, int sub_item) {
  ListViewItem item;
  item.subItem = sub_item;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item_index),
               reinterpret_cast<LPARAM>(&item));
  // Stays empty when the row does not exist, so a missing row and an empty cell read alike.
  return item.text;
}

bool ListView_SetItemData(HWND list, int item_index, LPARAM data) {
  ListViewItem item;
  // The mask names the param alone, so the row's text and state stay as they are.
  item.mask = LVIF_PARAM;
  item.item = item_index;
  item.param = data;
  return SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

LPARAM ListView_GetItemData(HWND list, int item_index) {
  ListViewItem item;
  item.mask = LVIF_PARAM;
  item.item = item_index;
  // A missing row gives 0, the same as a row whose data is 0.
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
  item.stateMask = mask;
  return SendMessageW(list, LVM_SETITEMSTATE,
                      static_cast<WPARAM>(static_cast<intptr_t>(item_index)),
                      reinterpret_cast<LPARAM>(&item)) != 0;
}

uint32_t ListView_SetExtendedListViewStyle(HWND list, uint32_t styles) {
  // The 0 in wparam is the mask, which makes the given styles replace all the former ones.
  return static_cast<uint32_t>(
      SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(styles)));
}

COLORREF ListView_BkColor(HWND list) {
  ListState* state = ListOf(list);
  if (!state) return CLR_NONE;
  std::lock_guard lock(state->mutex);
  return state->bkColor;
}

COLORREF ListView_TextBkColor(HWND list) {
  ListState* state = ListOf(list);
  if (!state) return CLR_NONE;
  std::lock_guard lock(state->mutex);
  return state->textBkColor;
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
    // Works on a copy of the row: short rows are filled with empty cells up to the number of
    // columns, and one cell remains when there are none.
    cells.resize(std::max<size_t>(state->columns.size(), 1));
    rows.push_back(std::move(cells));
  }
  return rows;
}

void ListView_ClickCell(HWND list, int item, int sub_item) {
  // Sent, so that the click happens on the list's own thread (the focus is
  // that thread's) and is over when this returns.
  SendMessageW(list, kListClickMessage, static_cast<WPARAM>(static_cast<intptr_t>(item)),
               static_cast<LPARAM>(sub_item));
}

void ListView_DoubleClickCell(HWND list, int item, int sub_item) {
  SendMessageW(list, kListDoubleClickMessage, static_cast<WPARAM>(static_cast<intptr_t>(item)),
               static_cast<LPARAM>(sub_item));
}

int ListView_GetSelectionMark(HWND list) {
  if (!IsWindow(list)) return -1;
  return static_cast<int>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
}

int ListView_SetSelectionMark(HWND list, int item) {
  if (!IsWindow(list)) return -1;
  return static_cast<int>(SendMessageW(list, LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(item)));
}

bool ListView_GetItemRect(HWND list, int item, RECT* rect, int part) {
  if (!rect) return false;
  // LVM_GETITEMRECT reads the wanted part from `left`. A refused call leaves it there, so the
  // rectangle means something only when the answer is true.
  rect->left = part;
  return SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item),
                      reinterpret_cast<LPARAM>(rect)) != 0;
}

int ListView_GetColumnWidth(HWND list, int column) {
  return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

bool ListView_SetColumnWidth(HWND list, int column, int width) {
  // Keeps the low 16 bits, which turns -1 into 0xFFFF; ListMessage reads them as signed and has
  // the automatic width back.
  return SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                      static_cast<LPARAM>(static_cast<uint16_t>(width))) != 0;
}

HWND ListView_GetHeader(HWND list) {
  return reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
}

int Header_GetItemCount(HWND header) {
  // The header handle is the list's own, so this asks the list for its columns; -1 tells a window
  // that is gone from a list without columns.
  if (!IsWindow(header)) return -1;
  return static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
}

int ListView_GetTopIndex(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
}

int ListView_GetCountPerPage(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
}

int32_t ListViewRowHeight(HWND list) { return RowHeightOf(list); }

int32_t ListViewTextWidth(HWND list, std::u16string_view text) {
  return TextWidthOf(RowHeightOf(list), text);
}

ListViewBars ListViewScrollBars(HWND list) {
  ListState* state = ListOf(list);
  if (!state) return {};
  const RECT client = GetClientRect(list);
  const int32_t row_height = RowHeightOf(list);
  // The client area and row height are fetched before the lock, which then covers only the reading
  // of rows, columns and scroll position.
  std::lock_guard lock(state->mutex);
  return BarsWithThumbs(*state, client, row_height);
}

ListViewScroll ListViewScrollOf(HWND list) {
  auto window = LockWindow(list);
  ListState* state = ListOf(list);
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  // Both offsets are read under one lock, so they belong to the same moment.
  return {state->topIndex, state->scrollX};
}

}  // namespace qvk::ui
