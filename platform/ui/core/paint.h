#pragma once
// Painting: device contexts, brushes, invalidation, and the snapshot of a
// window with its children as a PNG.
//
// As on Windows: a control that paints asks its parent for its colours with
// WM_CTLCOLOR* (wParam the HDC, lParam the control); the answer is a brush for
// the background, and the handler may set the DC's text colour, background
// colour and mode. Brushes made with CreateSolidBrush are GDI objects until
// DeleteObject; LiveGdiObjects counts them, so a test can see that a drawing
// released what it made.
// Here: painting happens when a snapshot is taken (or a DC is asked for);
// InvalidateRect only counts.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/image_io.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

// How a window's text is laid out when it is painted as text (a static
// control's styles, which a window of a class a program registered is
// painted by too): the alignment is a value under SS_TYPEMASK.
inline constexpr uint32_t SS_LEFT = 0x0000;
inline constexpr uint32_t SS_CENTER = 0x0001;
inline constexpr uint32_t SS_RIGHT = 0x0002;
inline constexpr uint32_t SS_TYPEMASK = 0x001F;
inline constexpr uint32_t SS_NOPREFIX = 0x0080;

// Device contexts and brushes are platform/gdi's (dc.h).
using gdi::BrushColor;
using gdi::CreateSolidBrush;
using gdi::DeleteObject;
using gdi::GetBkColor;
using gdi::GetBkMode;
using gdi::GetTextColor;
using gdi::HBRUSH;
using gdi::HDC;
using gdi::LiveGdiObjects;
using gdi::OPAQUE;
using gdi::SetBkColor;
using gdi::SetBkMode;
using gdi::SetTextColor;
using gdi::TRANSPARENT;

// System colours and their stock brushes (dc.h).
using gdi::COLOR_3DDKSHADOW;
using gdi::COLOR_3DLIGHT;
using gdi::COLOR_ACTIVECAPTION;
using gdi::COLOR_BACKGROUND;
using gdi::COLOR_BTNFACE;
using gdi::COLOR_BTNHIGHLIGHT;
using gdi::COLOR_BTNSHADOW;
using gdi::COLOR_BTNTEXT;
using gdi::COLOR_CAPTIONTEXT;
using gdi::COLOR_GRAYTEXT;
using gdi::COLOR_HIGHLIGHT;
using gdi::COLOR_HIGHLIGHTTEXT;
using gdi::COLOR_HOTLIGHT;
using gdi::COLOR_INACTIVECAPTION;
using gdi::COLOR_INFOBK;
using gdi::COLOR_INFOTEXT;
using gdi::COLOR_MENU;
using gdi::COLOR_MENUBAR;
using gdi::COLOR_MENUTEXT;
using gdi::COLOR_SCROLLBAR;
using gdi::COLOR_WINDOW;
using gdi::COLOR_WINDOWFRAME;
using gdi::COLOR_WINDOWTEXT;
using gdi::GetSysColor;
using gdi::GetSysColorBrush;
using gdi::kSysColorCount;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return COLORREF{r} | (COLORREF{g} << 8) | (COLORREF{b} << 16);
}

// Every window has a surface of its client area's size (a 32-bit bitmap).
// GetDC and BeginPaint hand out a DC that draws into it, with the colours the
// window's colour request answers; ReleaseDC and EndPaint free that DC. What a
// window drew into its surface while a snapshot painted it (its WM_PAINT, or
// a WM_DRAWITEM its parent handled for it) is what the snapshot shows of it;
// the surface starts each snapshot as the snapshot drew the window.
HDC GetDC(HWND window);
bool ReleaseDC(HWND window, HDC dc);
struct PAINTSTRUCT {
  HDC hdc = nullptr;
  bool fErase = false;
  RECT rcPaint;  // the whole client area
};
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
bool EndPaint(HWND window, const PAINTSTRUCT* paint);
// The font a window was given with WM_SETFONT (which DefWindowProcW keeps and
// WM_GETFONT answers); null when none was.
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
gdi::HFONT WindowFont(HWND window);

// Marks a window for repainting; the count of calls per window.
bool InvalidateRect(HWND window, bool erase);
uint64_t InvalidationCount(HWND window);

// What painting a control found out: its colours after the colour request.
struct ControlColors {
  COLORREF text = 0;
  COLORREF background = 0;
  bool transparent = false;
};
ControlColors ResolveControlColors(HWND control);

// The window (a top-level window or a control) with its children, as a
// person would see it: frames, caption, texts in their colours, list rows,
// buttons. False with `error` set when the window is not one or the file
// cannot be written.
bool SnapshotWindow(HWND window, const std::filesystem::path& png, std::string* error);
// The same picture in memory (24-bit, the window's size); empty for a dead window.
gdi::Image PaintWindowImage(HWND window);

}  // namespace qvk::ui
