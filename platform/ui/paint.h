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

#include "platform/ui/window.h"

namespace qvk::ui {

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

struct DeviceContext {
  COLORREF text_color = 0x000000;
  COLORREF bk_color = 0xFFFFFF;
  int bk_mode = OPAQUE;
};
using HDC = DeviceContext*;

struct BrushObject;
using HBRUSH = BrushObject*;

COLORREF SetTextColor(HDC dc, COLORREF color);  // the previous colour
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);  // 0 for a mode other than 1 or 2
COLORREF GetTextColor(HDC dc);
COLORREF GetBkColor(HDC dc);
int GetBkMode(HDC dc);

HBRUSH CreateSolidBrush(COLORREF color);
bool DeleteObject(HBRUSH brush);
COLORREF BrushColor(HBRUSH brush);
size_t LiveGdiObjects();

// System colours: one table for GetSysColor, GetSysColorBrush and the
// layer's own painting. An index out of the table gives 0 (and a null brush).
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_MENUBAR = 30;
inline constexpr int kSysColorCount = 31;
COLORREF GetSysColor(int index);
// A stock brush of the colour: never counted, DeleteObject leaves it.
HBRUSH GetSysColorBrush(int index);
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return COLORREF{r} | (COLORREF{g} << 8) | (COLORREF{b} << 16);
}

// A DC of a control with the colours its paint would use (the answer of its
// colour request applied); ReleaseDC frees it.
HDC GetDC(HWND window);
bool ReleaseDC(HWND window, HDC dc);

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

}  // namespace qvk::ui
