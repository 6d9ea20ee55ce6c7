#pragma once
// The trackbar ("msctls_trackbar32"): a thumb that a person slides along a
// channel to choose a position in a range.
//
// As on Windows: the range starts as 0 to 100 with the position 0; setting a
// range clamps the position into it, and a position set is clamped to the
// range (TBM_SETPOS sends nothing to the parent). TBM_SETRANGE takes the
// minimum in the low word and the maximum in the high word, each a signed
// 16-bit number; TBM_SETRANGEMIN / TBM_SETRANGEMAX take 32-bit ends. The
// line size starts as 1; the page size is a fifth of the range (at least 1)
// until TBM_SETPAGESIZE sets one. The tick frequency only draws;
// TBS_NOTICKS draws no ticks.
//
// A person's move reaches the parent as WM_HSCROLL (WM_VSCROLL with
// TBS_VERT) with the trackbar in lParam and the code in the low word:
// - keys (WM_GETDLGCODE asks for the arrows): Right and Down a line towards
//   the maximum (TB_LINEDOWN), Left and Up back (TB_LINEUP); PageDown and
//   PageUp a page (TB_PAGEDOWN, TB_PAGEUP); End and Home to the ends
//   (TB_BOTTOM, TB_TOP). A press that finds the thumb where it would go
//   sends nothing; letting the key go sends TB_ENDTRACK.
// - a press takes the focus and the pointer until it is let go. On the thumb
//   it drags it: the thumb follows the pointer along the channel, each new
//   position as TB_THUMBTRACK, and the release sends TB_THUMBPOSITION, both
//   with the position in the high word. On the channel beside the thumb it
//   pages towards the press (TB_PAGEDOWN, TB_PAGEUP), again after a first
//   delay and then at each repeat while the pointer lies beyond the thumb.
//   The release sends TB_ENDTRACK last.
// The focused trackbar wears the dotted focus rectangle round its client
// area while its UI state shows focus marks.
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
inline constexpr uint16_t TB_TOP = 6;
inline constexpr uint16_t TB_BOTTOM = 7;
inline constexpr uint16_t TB_ENDTRACK = 8;

// What a person sees of a trackbar.
struct TrackbarView {
  int position = 0;
  int minimum = 0, maximum = 0;
  int tickFrequency = 1;
  int pageSize = 0;
};
TrackbarView Trackbar_View(HWND trackbar);
// A person slides the thumb to `position` (clamped to the range) at once, as
// the window directory's verb does: TB_THUMBTRACK, TB_THUMBPOSITION and
// TB_ENDTRACK, posted to the trackbar's thread.
bool Trackbar_Slide(HWND trackbar, int position);

}  // namespace qvk::ui
