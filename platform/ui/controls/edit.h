#pragma once
// The edit control ("EDIT"): one line or several of text that a person
// types into.
//
// As on Windows: a click puts the caret at the nearest place between two
// characters (with Shift, stretches the selection to it) and a drag with
// the button held selects; Left, Right, Home and End move the caret (Up and
// Down too, from line to line of a multi-line edit, whose Home and End are
// the line's; Ctrl+Home and Ctrl+End the text's), with Shift the selection's
// moving end; Left and Right first drop a selection at its near end; Delete
// removes the selection or the character after the caret, Backspace the
// selection or the one before it; Ctrl+A selects the whole text. A dialog
// selects the whole text when Tab or a mnemonic brings the edit the focus
// (WM_GETDLGCODE: DLGC_HASSETSEL). EM_SETSEL leaves the caret at the end it
// names second. A typed character (WM_CHAR) replaces the selection; an
// ES_NUMBER edit refuses a typed non-digit, but a text set by WM_SETTEXT is
// taken as it is; EM_LIMITTEXT bounds typing only (a set text may be longer);
// every change of the text, typed or set, sends EN_CHANGE to the parent, also
// one made while the parent handles an earlier EN_CHANGE; EN_SETFOCUS and
// EN_KILLFOCUS follow the focus, and while the parent handles EN_KILLFOCUS
// GetFocus names the window getting the focus. An ES_PASSWORD edit shows its
// password character in place of each character. While it has the focus, an
// edit shows its selection in the highlight colours (COLOR_HIGHLIGHT,
// COLOR_HIGHLIGHTTEXT) and, unless it is read-only, the thread's caret
// (caret.h) at the selection's moving end, one pixel wide and a line tall;
// without the focus it keeps its selection and shows none of it.
// A multi-line edit with WS_VSCROLL shows a vertical scroll bar along its
// right edge (its arrows greyed while the whole text is in view) and
// scrolls by lines: WM_VSCROLL (a line, a page of the lines that fit, the
// top, the bottom, SB_THUMBPOSITION to a line), a person's click on the bar
// (a line on an arrow, a page beside the thumb) and the wheel (three lines a
// notch); EM_GETFIRSTVISIBLELINE names the line at the top. A new text
// shows from its top.
// Here: the password edit's text never leaves the program in the clear:
// dumps and snapshots show only the mask (ShownText).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/controls/shared.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

// Edit styles, messages and notifications.
inline constexpr uint32_t ES_MULTILINE = 0x0004;
inline constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr uint32_t ES_READONLY = 0x0800;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr uint16_t EN_CHANGE = 0x0300;

inline constexpr uint32_t ES_PASSWORD = 0x0020;
inline constexpr uint32_t ES_NUMBER = 0x2000;

inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
inline constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
inline constexpr UINT ECM_FIRST = 0x1500;
inline constexpr UINT EM_SETCUEBANNER = ECM_FIRST + 1;
inline constexpr UINT EM_GETCUEBANNER = ECM_FIRST + 2;

inline constexpr uint16_t EN_SETFOCUS = 0x0100;
inline constexpr uint16_t EN_KILLFOCUS = 0x0200;
inline constexpr uint16_t EN_MAXTEXT = 0x0501;

// The most characters a person can type into an edit without EM_LIMITTEXT;
// EM_LIMITTEXT 0 sets the largest limit.
inline constexpr uint32_t kDefaultEditLimit = 30000;
inline constexpr uint32_t kLargestEditLimit = 0x7FFFFFFE;
inline constexpr char16_t kDefaultPasswordChar = u'\u25CF';

inline constexpr int32_t kWheelLines = 3;  // lines a wheel's notch scrolls

// Where an edit shows its text, from the top-left inside its frame: the
// text's rectangle, the vertical bar (empty without WS_VSCROLL), its thumb
// (empty while the whole text is in view) and the line shown at the top.
struct EditView {
  RECT text, bar, thumb;
  int32_t firstLine = 0;
};
EditView EditViewOf(HWND edit);

// The text a person sees of a window: a password edit's mask, else its text.
std::u16string ShownText(HWND window);
// The cue banner of an edit ("" without one).
std::u16string EditCueBanner(HWND edit);

// GetDlgItemInt: the control's text as a decimal number (leading and
// trailing blanks allowed, a '-' only when `is_signed`); 0 with
// `*translated` false for any other text or a value out of range.
uint32_t GetDlgItemInt(HWND dialog, int id, bool* translated, bool is_signed);
bool SetDlgItemInt(HWND dialog, int id, uint32_t value, bool is_signed);

}  // namespace qvk::ui
