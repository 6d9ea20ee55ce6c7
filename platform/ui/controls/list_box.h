#pragma once
// The list box ("LISTBOX"): a framed list of texts, one of them selected.
//
// As on Windows: LB_ADDSTRING keeps the list sorted (without regard to case)
// only with LBS_SORT and appends otherwise; LB_INSERTSTRING puts an item at
// its index (-1: the end); LB_FINDSTRING finds the first item after the
// start index that begins with the text, LB_FINDSTRINGEXACT the first that
// equals it (both without regard to case, wrapping; -1: from the top);
// LB_SETCURSEL selects (-1: none, answering LB_ERR) and scrolls the item into
// view, sending nothing; LB_SETHORIZONTALEXTENT is recorded and answered by
// LB_GETHORIZONTALEXTENT. A click on an item selects it; with LBS_NOTIFY the
// parent gets LBN_SELCHANGE (only when another item was picked) and, for a
// double click, LBN_DBLCLK. Up, Down, Home, End, PageUp and PageDown move
// the selection (a page: the items in view, less one) as a click does. The focus arriving and leaving sends LBN_SETFOCUS
// and LBN_KILLFOCUS. A list box painting asks its parent for its colours
// with WM_CTLCOLORLISTBOX; focused, it marks its selected item (the first
// without one) with the dotted focus rectangle once its window's UI state
// shows focus marks.
// Here: there is no scroll bar; the top index moves with LB_SETTOPINDEX and
// with the selection.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/shared.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr uint32_t LBS_NOTIFY = 0x0001;
inline constexpr uint32_t LBS_SORT = 0x0002;
inline constexpr uint32_t LBS_HASSTRINGS = 0x0040;

inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_SELECTSTRING = 0x018C;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_FINDSTRING = 0x018F;
inline constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
inline constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr LRESULT LB_ERR = -1;

// A list box asks its parent for its colours with this (wParam the HDC,
// lParam the list), as edits do with WM_CTLCOLOREDIT.

inline constexpr uint16_t LBN_SELCHANGE = 1;
inline constexpr uint16_t LBN_DBLCLK = 2;
inline constexpr uint16_t LBN_SETFOCUS = 4;
inline constexpr uint16_t LBN_KILLFOCUS = 5;

// What a person sees of a list box, and what it recorded.
struct ListBoxView {
  std::vector<std::u16string> items;
  int selected = -1;
  int focus = 0;  // the item the keys move from, where the focus mark is drawn
  int topIndex = 0;
  int horizontalExtent = 0;  // as LB_SETHORIZONTALEXTENT gave it
};
ListBoxView ListBox_View(HWND list);
// Item `index`'s line in the list's client coordinates (above the client
// area or below it while scrolled out of view).
RECT ListBox_ItemRect(HWND list, int index);
// The items that fit the client area from the top index on.
int ListBox_VisibleCount(HWND list);

// Typed calls, each one message to the list.
int ListBox_AddString(HWND list, std::u16string_view text);
int ListBox_InsertString(HWND list, int index, std::u16string_view text);
int ListBox_SetCurSel(HWND list, int index);
int ListBox_GetCurSel(HWND list);
int ListBox_GetCount(HWND list);
std::u16string ListBox_GetText(HWND list, int index);  // empty for no item
int ListBox_FindStringExact(HWND list, int start, std::u16string_view text);
int ListBox_SetTopIndex(HWND list, int index);

}  // namespace qvk::ui
