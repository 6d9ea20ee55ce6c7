#pragma once
// The list view control ("SysListView32"): its columns, rows and cells, its
// geometry, scrolling and notifications.
//
// As on Windows: the report view has a header row and rows of one height;
// LVM_GETITEMRECT gives an item's bounds (LVIR_BOUNDS: the whole row) or its
// label (LVIR_LABEL: the first column) in client coordinates, scrolled rows
// above the top giving negative tops; LVM_GETCOLUMNWIDTH and
// LVM_SETCOLUMNWIDTH read and set a column's width (LVSCW_AUTOSIZE: the
// widest cell, LVSCW_AUTOSIZE_USEHEADER: the header too); the header's
// HDM_GETITEMCOUNT is the column count. The list tells its parent with
// WM_NOTIFY: NM_SETFOCUS and NM_KILLFOCUS, LVN_ITEMCHANGED (an item's state),
// LVN_INSERTITEM (after an insert) and LVN_DELETEALLITEMS (before the rows
// go). WM_VSCROLL scrolls by rows, WM_HSCROLL by pixels. LVM_GETCOUNTPERPAGE
// is the number of rows wholly in view. Up, Down, Home, End, PageUp and
// PageDown select and focus the row after the focused one, scrolled into
// view: PageDown the last row in view, or from there the row a page on less
// one (the old last row is then the first in view); PageUp the same upwards.
// Focused, the list marks its focused row with the dotted focus rectangle
// once its window's UI state shows focus marks.
// Here: the header is the list view itself (LVM_GETHEADER gives the list,
// which answers HDM_GETITEMCOUNT). The row height is the dialog font's pixel
// height plus 6, as the snapshot paints it; a text's width is, per character,
// the font's pixel height for the wide scripts (from U+1100) and half of it
// for the others, plus a margin of 6 pixels either side, a fixed rule so that
// auto-sizing gives the same widths everywhere.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/scroll_bar.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/controls/up_down.h"

namespace qvk::ui {

// List view styles, messages and notifications.
inline constexpr uint32_t LVS_REPORT = 0x0001;
inline constexpr uint32_t LVS_SHOWSELALWAYS = 0x0008;
inline constexpr uint32_t LVS_TYPEMASK = 0x0003;
inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
inline constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
inline constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
inline constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
inline constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
inline constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
inline constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;
inline constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;
inline constexpr uint32_t LVIF_TEXT = 0x0001;
inline constexpr uint32_t LVIF_STATE = 0x0008;
inline constexpr uint32_t LVIF_PARAM = 0x0004;
inline constexpr uint32_t LVIS_FOCUSED = 0x0001;
inline constexpr uint32_t LVIS_SELECTED = 0x0002;
inline constexpr uint32_t LVNI_ALL = 0x0000;
inline constexpr uint32_t LVNI_FOCUSED = 0x0001;
inline constexpr uint32_t LVNI_SELECTED = 0x0002;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;

struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
};

// A list view column as LVM_INSERTCOLUMNW takes it (lParam points to it).
struct ListViewColumn {
  int format = LVCFMT_LEFT;
  int width = 0;
  std::u16string text;
};
// An item or cell as LVM_INSERTITEMW, LVM_SETITEMW, LVM_GETITEMW,
// LVM_SETITEMTEXTW and LVM_GETITEMTEXTW take it (lParam points to it).
struct ListViewItem {
  uint32_t mask = 0;
  int item = 0;
  int subItem = 0;
  uint32_t state = 0;
  uint32_t stateMask = 0;
  std::u16string text;
  LPARAM param = 0;
};

// Typed calls on a list view, each one message to the control.
int ListView_InsertColumn(HWND list, int index, std::u16string_view text, int width, int format);
int ListView_InsertItem(HWND list, int index,
                        std::u16string_view text);  // the index, -1 on failure
bool ListView_SetItemText(HWND list, int item, int sub_item, std::u16string_view text);
std::u16string ListView_GetItemText(HWND list, int item, int sub_item);
bool ListView_SetItemData(HWND list, int item, LPARAM data);
LPARAM ListView_GetItemData(HWND list, int item);
bool ListView_DeleteItem(HWND list, int item);
bool ListView_DeleteAllItems(HWND list);
int ListView_GetItemCount(HWND list);
int ListView_GetNextItem(HWND list, int start, uint32_t flags);  // -1 when none
bool ListView_SetItemState(HWND list, int item, uint32_t state,
                           uint32_t mask);                               // item -1: every item
uint32_t ListView_SetExtendedListViewStyle(HWND list, uint32_t styles);  // the previous
COLORREF ListView_BkColor(HWND list);
COLORREF ListView_TextBkColor(HWND list);
// What a person sees of a list view: headers, then rows of cells.
std::vector<ListViewColumn> ListView_Columns(HWND list);
std::vector<std::vector<std::u16string>> ListView_Rows(HWND list);

// A user's click on a cell: selects the row (a click below the rows selects
// none) and notifies the parent with NM_CLICK.
void ListView_ClickCell(HWND list, int item, int sub_item);

// Extended list view styles (LVM_SETEXTENDEDLISTVIEWSTYLE).
inline constexpr uint32_t LVS_EX_GRIDLINES = 0x00000001;
inline constexpr uint32_t LVS_EX_FULLROWSELECT = 0x00000020;
inline constexpr uint32_t LVS_EX_ONECLICKACTIVATE = 0x00000040;
inline constexpr uint32_t LVS_EX_TWOCLICKACTIVATE = 0x00000080;
inline constexpr uint32_t LVS_EX_UNDERLINEHOT = 0x00000800;
inline constexpr uint32_t LVS_EX_SINGLEROW = 0x00040000;

// The selection mark: the item a person last clicked, or the one set; -1
// for none (and after every item went).
inline constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
inline constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;  // lParam: the item; the previous
int ListView_GetSelectionMark(HWND list);
int ListView_SetSelectionMark(HWND list, int item);

// A person's double click on a cell: the click (ListView_ClickCell), then
// NM_DBLCLK with the same item.
void ListView_DoubleClickCell(HWND list, int item, int sub_item);

inline constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
inline constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
inline constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
inline constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
inline constexpr UINT HDM_GETITEMCOUNT = 0x1200;
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_LABEL = 2;
inline constexpr int LVSCW_AUTOSIZE = -1;
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

inline constexpr int NM_SETFOCUS = -7;
inline constexpr int NM_KILLFOCUS = -8;
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_INSERTITEM = -102;
inline constexpr int LVN_DELETEALLITEMS = -104;

// The record of the LVN_ notifications.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  uint32_t uNewState = 0;
  uint32_t uOldState = 0;
  uint32_t uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
};

// LVM_GETITEMRECT: the rectangle's left says which part; false for an item
// that does not exist.
bool ListView_GetItemRect(HWND list, int item, RECT* rect, int part);
int ListView_GetColumnWidth(HWND list, int column);
bool ListView_SetColumnWidth(HWND list, int column, int width);
HWND ListView_GetHeader(HWND list);
int Header_GetItemCount(HWND header);
int ListView_GetTopIndex(HWND list);
int ListView_GetCountPerPage(HWND list);

// The height of one row (and of the header), and a text's width, by the
// rules above.
int32_t ListViewRowHeight(HWND list);
int32_t ListViewTextWidth(HWND list, std::u16string_view text);
// How far the list is scrolled: the first row shown, and pixels sideways
// (read without a message, so that any thread may paint the list).
struct ListViewScroll {
  int topIndex = 0;
  int32_t x = 0;
};
ListViewScroll ListViewScrollOf(HWND list);

// The list's scroll bars, as on Windows: a horizontal one along the bottom
// while its columns are wider than the client area, a vertical one along
// the right edge while rows lie beyond it (each bar's room counts for the
// other), kScrollBarSize pixels thick (scroll_bar.h). A
// person's click on an arrow scrolls a line (16 pixels sideways), on the
// track beside the thumb a page, as WM_HSCROLL and WM_VSCROLL do.
struct ListViewBars {
  bool horizontal = false, vertical = false;
  // Where the thumbs lie along their tracks, in client coordinates (empty
  // without the bar).
  RECT horizontalThumb, verticalThumb;
};
ListViewBars ListViewScrollBars(HWND list);

}  // namespace qvk::ui
