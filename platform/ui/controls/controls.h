#pragma once
// The controls of the window layer: static text, edit, button, list view,
// and the popup menu. Each control's behaviour is what the package's dialogs
// rely on, no more.
//
// Notifications go to the parent as on Windows: WM_COMMAND with the control's
// id and a notification code in the high word (BN_CLICKED, EN_CHANGE) and the
// control in lParam; WM_NOTIFY with an NMHDR (list view clicks, NM_CLICK with
// the item and sub-item).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/controls/tooltip.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/controls/up_down.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr std::u16string_view kStaticClass = u"STATIC";
inline constexpr std::u16string_view kEditClass = u"EDIT";
inline constexpr std::u16string_view kButtonClass = u"BUTTON";
inline constexpr std::u16string_view kListViewClass = u"SysListView32";
inline constexpr std::u16string_view kComboBoxClass = u"COMBOBOX";           // combo_box.h
// kListBoxClass "LISTBOX": list_box.h
inline constexpr std::u16string_view kUpDownClass = u"msctls_updown32";      // up_down.h
inline constexpr std::u16string_view kTrackbarClass = u"msctls_trackbar32";  // trackbar.h
inline constexpr std::u16string_view kToolTipClass = u"tooltips_class32";    // tooltip.h

// Static styles.
inline constexpr uint32_t SS_LEFT = 0x0000;
inline constexpr uint32_t SS_CENTER = 0x0001;
inline constexpr uint32_t SS_RIGHT = 0x0002;
inline constexpr uint32_t SS_OWNERDRAW = 0x000D;  // its parent draws it (WM_DRAWITEM, ODT_STATIC)
// A picture: the bitmap STM_SETIMAGE gave it (IMAGE_BITMAP), at its top-left
// corner and at the bitmap's size. A property page's pictures get the bitmap
// their template text names ("#id") from the page's module when the page is
// made, and delete it with themselves; a bitmap set by STM_SETIMAGE stays
// the caller's.
inline constexpr uint32_t SS_BITMAP = 0x000E;
inline constexpr uint32_t SS_TYPEMASK = 0x001F;
inline constexpr UINT STM_SETIMAGE = 0x0172;  // wParam IMAGE_BITMAP, lParam the HBITMAP; the previous
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr uint32_t SS_NOPREFIX = 0x0080;

// Edit styles, messages and notifications.
inline constexpr uint32_t ES_MULTILINE = 0x0004;
inline constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr uint32_t ES_READONLY = 0x0800;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr uint16_t EN_CHANGE = 0x0300;

// Button styles, messages and notifications.
inline constexpr uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr uint16_t BN_CLICKED = 0;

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
inline constexpr uint32_t LVNI_SELECTED = 0x0002;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_DBLCLK = -3;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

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

// Popup menus. TrackPopupMenu runs no loop here: it records the menu and
// takes the answer a test set (PopupMenuStandIn, controls_testing.h);
// without one the menu is dismissed. The chosen command goes to `owner` as WM_COMMAND, or is the
// result with TPM_RETURNCMD.
struct MenuObject;
using HMENU = MenuObject*;
inline constexpr uint32_t MF_STRING = 0x0000;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;
inline constexpr uint32_t TPM_CENTERALIGN = 0x0004;
inline constexpr uint32_t TPM_RETURNCMD = 0x0100;
HMENU CreatePopupMenu();
bool AppendMenuW(HMENU menu, uint32_t flags, uintptr_t id, std::u16string_view text);
int TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner);
bool DestroyMenu(HMENU menu);

}  // namespace qvk::ui
