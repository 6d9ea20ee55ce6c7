#pragma once
// The button control ("BUTTON") in its kinds: push buttons, check boxes and
// radio buttons (plain and automatic), group boxes and owner-drawn buttons.
//
// As on Windows: a click is the left button pressed and released over the
// button (BM_CLICK does both); on release an automatic check box toggles
// (three states for BS_AUTO3STATE), an automatic radio button checks itself
// and clears the other automatic radio buttons of its group (the siblings
// from the last one with WS_GROUP up to the next one with it), then
// BN_CLICKED goes to the parent. Plain check boxes and radios only notify.
// Space on the focused button is the pointer's button: held, it pushes the
// button; let go, it clicks, unless the focus left the button meanwhile.
// BM_SETCHECK sends nothing. A group box is a captioned frame that asks its
// parent for colours with WM_CTLCOLORSTATIC. An owner-drawn button asks its
// parent to draw it with WM_DRAWITEM at every paint (ODA_DRAWENTIRE), when
// pressed or released (ODA_SELECT, ODS_SELECTED while pressed) and when the
// focus comes or goes (ODA_FOCUS, ODS_FOCUS while it has it).
#include <cstdint>

#include "platform/ui/controls/shared.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

// Button styles, messages and notifications.
inline constexpr uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr uint16_t BN_CLICKED = 0;

inline constexpr uint32_t BS_CHECKBOX = 0x0002;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x0003;
inline constexpr uint32_t BS_RADIOBUTTON = 0x0004;
inline constexpr uint32_t BS_3STATE = 0x0005;
inline constexpr uint32_t BS_AUTO3STATE = 0x0006;
inline constexpr uint32_t BS_GROUPBOX = 0x0007;
inline constexpr uint32_t BS_AUTORADIOBUTTON = 0x0009;
inline constexpr uint32_t BS_OWNERDRAW = 0x000B;
inline constexpr uint32_t BS_TYPEMASK = 0x000F;
inline constexpr uint32_t BS_ICON = 0x0040;
inline constexpr uint32_t BS_BITMAP = 0x0080;
inline constexpr uint32_t BS_PUSHLIKE = 0x1000;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_GETIMAGE = 0x00F6;
inline constexpr UINT BM_SETIMAGE = 0x00F7;
inline constexpr uint32_t BST_UNCHECKED = 0x0000;
inline constexpr uint32_t BST_CHECKED = 0x0001;
inline constexpr uint32_t BST_INDETERMINATE = 0x0002;
inline constexpr uint32_t BST_PUSHED = 0x0004;
inline constexpr uint32_t BST_FOCUS = 0x0008;
inline constexpr WPARAM IMAGE_BITMAP = 0;
inline constexpr WPARAM IMAGE_ICON = 1;

// Owner drawing.
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr uint32_t ODT_BUTTON = 4;
inline constexpr uint32_t ODT_STATIC = 5;
inline constexpr uint32_t ODA_DRAWENTIRE = 0x0001;
inline constexpr uint32_t ODA_SELECT = 0x0002;
inline constexpr uint32_t ODA_FOCUS = 0x0004;
inline constexpr uint32_t ODS_SELECTED = 0x0001;
inline constexpr uint32_t ODS_GRAYED = 0x0002;
inline constexpr uint32_t ODS_DISABLED = 0x0004;
inline constexpr uint32_t ODS_CHECKED = 0x0008;
inline constexpr uint32_t ODS_FOCUS = 0x0010;

// WM_DRAWITEM's lParam (wParam: the control id). The DC is valid while the
// message is handled.
struct DRAWITEMSTRUCT {
  uint32_t CtlType = 0;
  uint32_t CtlID = 0;
  uint32_t itemID = 0;
  uint32_t itemAction = 0;
  uint32_t itemState = 0;
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;
  RECT rcItem;  // the control's client area
  uintptr_t itemData = 0;
};

// The kind of button a style names (its BS_TYPEMASK bits).
constexpr uint32_t ButtonKind(uint32_t style) { return style & BS_TYPEMASK; }
constexpr bool IsCheckKind(uint32_t kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
         kind == BS_AUTO3STATE;
}
constexpr bool IsRadioKind(uint32_t kind) {
  return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}
constexpr bool IsPushKind(uint32_t kind) {
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

// The enabled push button that has the focus of `window`'s thread in its
// top-level window, null when the focus is elsewhere. As the dialog manager gives it,
// that button is the one Enter presses and it wears the default frame in
// place of the default push button.
HWND FocusedPushButton(HWND window);

// CheckDlgButton, IsDlgButtonChecked, CheckRadioButton as on Windows.
bool CheckDlgButton(HWND dialog, int id, uint32_t check);
uint32_t IsDlgButtonChecked(HWND dialog, int id);
bool CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id);

// Sends the owner-draw request for `button` with this action, drawing into
// `dc` (a DC of the button when null); false when it is not an owner-drawn
// button or its parent did not draw.
bool RequestOwnerDraw(HWND button, uint32_t action, HDC dc = nullptr);
// The same for a static control of style SS_OWNERDRAW (ODT_STATIC, drawn whole).
bool RequestStaticOwnerDraw(HWND control);

}  // namespace qvk::ui
