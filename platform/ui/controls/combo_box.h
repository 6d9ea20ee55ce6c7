#pragma once
// The combo box ("COMBOBOX"): a field with a list that drops down.
//
// As on Windows: CB_ADDSTRING keeps the list sorted (without regard to case)
// only with CBS_SORT, and appends otherwise; CB_INSERTSTRING puts an item at
// its index (-1: the end) in any combo; CB_FINDSTRING finds the first item
// that begins with the text (without regard to case) after the start index,
// wrapping (-1: from the top); CB_FINDSTRINGEXACT the same for the whole
// text. CB_SETCURSEL selects and sends nothing. A click on the field drops
// the list down (CBN_DROPDOWN) or closes it; a click on an item selects it
// and closes the list: CBN_SELCHANGE (only when another item than the one
// selected was picked), CBN_SELENDOK, CBN_CLOSEUP. Keys: closed, Up, Down,
// Home, End, PageUp and PageDown select another item (CBN_SELCHANGE), F4 and
// Alt+Down (or Alt+Up) open the list; open, the keys move the highlight,
// Enter, F4 and Alt+Down take the highlighted item as a click would and
// Escape closes the list unchanged (CBN_SELENDCANCEL), the dialog seeing
// neither Enter nor Escape (WM_GETDLGCODE).
// Focused, the field shows its text selected (the highlight colours) and the
// dotted focus rectangle once its window's UI state shows focus marks.
// Here: the dropped list lies inside the combo's own rectangle, below the
// field: the template's height when that holds the items, else the window
// grows while the list is open to show each item whole, up to 30 of them,
// its field keeping its height; closed, only the field takes the pointer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr uint32_t CBS_SIMPLE = 0x0001;
inline constexpr uint32_t CBS_DROPDOWN = 0x0002;
inline constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
inline constexpr uint32_t CBS_SORT = 0x0100;
inline constexpr uint32_t CBS_HASSTRINGS = 0x0200;

inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_FINDSTRING = 0x014C;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr LRESULT CB_ERR = -1;

inline constexpr uint16_t CBN_SELCHANGE = 1;
inline constexpr uint16_t CBN_DROPDOWN = 7;
inline constexpr uint16_t CBN_CLOSEUP = 8;
inline constexpr uint16_t CBN_SELENDOK = 9;
inline constexpr uint16_t CBN_SELENDCANCEL = 10;

// What a person sees of a combo box.
struct ComboView {
  std::vector<std::u16string> items;
  int selected = -1;
  int highlighted = -1;  // while open: the item the list shows highlighted
  bool dropped = false;
};
ComboView ComboBox_View(HWND combo);
// True while its list is open: the list lies over the combo's siblings.
bool ComboBox_IsDropped(HWND combo);
// The field and, below it, the rectangle of item `index` of the dropped
// list, in the combo's client coordinates.
RECT ComboBox_FieldRect(HWND combo);
RECT ComboBox_ItemRect(HWND combo, int index);
// The combo's part that takes the pointer: the field, and the list when dropped.
bool ComboBox_TakesPointerAt(HWND combo, POINT client);

// Typed calls, each one message to the combo.
int ComboBox_AddString(HWND combo, std::u16string_view text);
int ComboBox_InsertString(HWND combo, int index, std::u16string_view text);
int ComboBox_SetCurSel(HWND combo, int index);
int ComboBox_GetCurSel(HWND combo);
int ComboBox_GetCount(HWND combo);

}  // namespace qvk::ui
