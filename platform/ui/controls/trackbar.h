#pragma once
// The trackbar ("msctls_trackbar32"): a thumb that a person slides along a
// channel to choose a position in a range.
//
// As on Windows: the range starts as 0 to 100 with the position 0; setting a
// range clamps the position into it, and a position set is clamped to the
// range (TBM_SETPOS sends nothing to the parent). TBM_SETRANGE takes the
// minimum in the low word and the maximum in the high word, each a signed
// 16-bit number; TBM_SETRANGEMIN / TBM_SETRANGEMAX take 32-bit ends. A
// person's move reaches the parent as WM_HSCROLL (WM_VSCROLL with TBS_VERT)
// with the trackbar in lParam: a slide of the thumb as TB_THUMBTRACK and
// TB_THUMBPOSITION with the new position in the high word, then TB_ENDTRACK;
// a click on the channel beside the thumb moves it one page towards the
// click (TB_PAGEUP / TB_PAGEDOWN, then TB_ENDTRACK). The tick frequency
// only draws; TBS_NOTICKS draws no ticks.
#include <cstdint>

#include "platform/ui/controls/up_down.h"  // WM_HSCROLL, WM_VSCROLL
#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr uint32_t TBS_AUTOTICKS = 0x0001;
inline constexpr uint32_t TBS_VERT = 0x0002;
inline constexpr uint32_t TBS_BOTH = 0x0008;
inline constexpr uint32_t TBS_NOTICKS = 0x0010;

inline constexpr UINT TBM_GETPOS = WM_USER;
inline constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
inline constexpr UINT TBM_SETPOS = WM_USER + 5;  // wParam: redraw; lParam: the position
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;
inline constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
inline constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
inline constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
inline constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;  // the previous page size
inline constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
inline constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
inline constexpr UINT TBM_GETLINESIZE = WM_USER + 24;

// The scroll codes of a trackbar's WM_HSCROLL / WM_VSCROLL.
inline constexpr uint16_t TB_LINEUP = 0;
inline constexpr uint16_t TB_LINEDOWN = 1;
inline constexpr uint16_t TB_PAGEUP = 2;
inline constexpr uint16_t TB_PAGEDOWN = 3;
inline constexpr uint16_t TB_THUMBPOSITION = 4;
inline constexpr uint16_t TB_THUMBTRACK = 5;
inline constexpr uint16_t TB_ENDTRACK = 8;

// What a person sees of a trackbar.
struct TrackbarView {
  int position = 0;
  int minimum = 0, maximum = 0;
  int tickFrequency = 1;
  int pageSize = 0;
};
TrackbarView Trackbar_View(HWND trackbar);
// A person slides the thumb to `position` (clamped to the range): posted to
// the trackbar's thread.
bool Trackbar_Slide(HWND trackbar, int position);

}  // namespace qvk::ui
